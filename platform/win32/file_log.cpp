/*
 * Appends one stamped line to the log for an event, opening the file for that write and closing it
 * on return. A line that would push the file past its bound first turns it into the older copy.
 */
#include "platform/win32/file_log.h"

#include <windows.h>

#include "platform/win32/base.h"
#include "platform/win32/handles.h"
#include "settings/run_log.h"

namespace qova::win32 {

namespace {

// Appends only, so that lines from two processes never overwrite each
// other; shared, so that an operator can read the log while qova runs.
UniqueFile OpenForAppending(const std::string& path) {
  return UniqueFile(::CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

void FileLog::Write(std::string_view event) {
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  const std::string line = runlog::FormatLine({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds},
                                              static_cast<unsigned long>(::GetCurrentProcessId()), event);

  UniqueFile f = OpenForAppending(path_);
  if (!f) return;
  LARGE_INTEGER size{};
  // With the default bound, 1,048,500 bytes plus an 80-byte line exceed 1,048,576 and roll over;
  // an empty file never does.
  if (::GetFileSizeEx(f.get(), &size) && static_cast<std::uint64_t>(size.QuadPart) + line.size() > roll_over_at_ &&
      size.QuadPart > 0) {
    // Closed before the move. If the move fails, the reopen finds the old file and the line still
    // lands there.
    f.reset();
    const std::string older = path_ + ".1";
    ::MoveFileExW(Wide(path_).c_str(), Wide(older).c_str(), MOVEFILE_REPLACE_EXISTING);
    f = OpenForAppending(path_);
    if (!f) return;
  }
  DWORD put = 0;
  ::WriteFile(f.get(), line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
}

}  // namespace qova::win32
