#include "platform/win32/file_log.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/base.h"
#include "platform/win32/handles.h"
#include "settings/log_queue.h"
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

// Appends `lines` in their order, moving the file to its ".1" first
// whenever the next line would take it past `roll_over_at`.
void Append(const std::string& path, std::uint64_t roll_over_at, const std::vector<std::string>& lines) {
  UniqueFile f = OpenForAppending(path);
  for (const std::string& line : lines) {
    if (!f) return;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(f.get(), &size) && static_cast<std::uint64_t>(size.QuadPart) + line.size() > roll_over_at &&
        size.QuadPart > 0) {
      f.reset();
      ::MoveFileExW(Wide(path).c_str(), Wide(path + ".1").c_str(), MOVEFILE_REPLACE_EXISTING);
      f = OpenForAppending(path);
      if (!f) return;
    }
    DWORD put = 0;
    ::WriteFile(f.get(), line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
  }
}

}  // namespace

struct FileLog::Writer {
  std::string path;
  std::uint64_t roll_over_at;
  LogQueue queue;
  // Wakes the writer early (someone waits for the lines, or the end) and
  // tells a waiter that lines were written.
  std::mutex lock;
  std::condition_variable wake, wrote;
  bool hurry = false, stop = false;
  std::thread thread;

  void Run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock);
        wake.wait_for(hold, std::chrono::milliseconds(kTakeEveryMs), [this] { return hurry || stop; });
        hurry = false;
        if (stop && !queue.Waiting()) return;
      }
      const std::vector<std::string> lines = queue.Take();
      if (lines.empty()) continue;
      Append(path, roll_over_at, lines);
      queue.Written(lines.size());
      const std::lock_guard<std::mutex> hold(lock);
      wrote.notify_all();
    }
  }
  void Hurry() {
    {
      const std::lock_guard<std::mutex> hold(lock);
      hurry = true;
    }
    wake.notify_one();
  }
};

FileLog::FileLog(std::string path, std::uint64_t roll_over_at) : writer_(std::make_shared<Writer>()) {
  writer_->path = std::move(path);
  writer_->roll_over_at = roll_over_at;
  writer_->thread = std::thread([writer = writer_] { writer->Run(); });
}

FileLog::~FileLog() {
  WaitWritten(kLastLinesMs);
  {
    const std::lock_guard<std::mutex> hold(writer_->lock);
    writer_->stop = true;
  }
  writer_->wake.notify_one();
  // A writer stuck on the disk must not hold the process: it ends with it.
  writer_->thread.detach();
}

void FileLog::Write(std::string_view event) {
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  writer_->queue.Hand(runlog::FormatLine({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds},
                                         static_cast<unsigned long>(::GetCurrentProcessId()), event));
}

bool FileLog::Written() {
  if (writer_->queue.AllWritten()) return true;
  writer_->Hurry();
  return false;
}

bool FileLog::WaitWritten(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  writer_->Hurry();
  std::unique_lock<std::mutex> hold(writer_->lock);
  return writer_->wrote.wait_until(hold, until, [this] { return writer_->queue.AllWritten(); });
}

}  // namespace qova::win32
