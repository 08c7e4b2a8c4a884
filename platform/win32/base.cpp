#include "platform/win32/base.h"

#include <algorithm>

#include "platform/win32/handles.h"

namespace qova::win32 {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), 0x7FFFFFFF));
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(wide.size(), 0x7FFFFFFF));
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string LastErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string s = n ? Utf8(std::wstring_view(text, n)) : "error " + std::to_string(error);
  if (text) ::LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

namespace {

// The long form of a path to something that exists; the path itself
// otherwise.
std::wstring LongPath(const std::wstring& path) {
  const DWORD n = ::GetLongPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetLongPathNameW(path.c_str(), full.data(), n);
  if (got == 0 || got >= n) return path;
  full.resize(got);
  return full;
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

}  // namespace

std::string ProgramFolder() {
  // Paths may be longer than MAX_PATH; the buffer grows until the whole
  // path fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size() || path.size() >= 32768) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Started by a short (8.3) form of its path, as a shortcut may name it,
  // the program still names its folder by its long name: in the log, and
  // in the claim that keeps one run per folder.
  path = LongPath(path);
  return Utf8(path.substr(0, path.find_last_of(L"\\/")));
}

bool SamePath(const std::string& a, const std::string& b) {
  const std::wstring wa = Wide(a), wb = Wide(b);
  if (SameNoCase(wa, wb)) return true;
  // A name lost to a code page reads back as question marks, which a
  // search for the long form would take as wildcards matching anything.
  if (wa.find_first_of(L"*?") != std::wstring::npos || wb.find_first_of(L"*?") != std::wstring::npos) return false;
  return SameNoCase(LongPath(wa), LongPath(wb));
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::uint64_t largest, std::string* reason,
                                         DWORD* error) {
  auto fail = [reason, error](std::string why, DWORD code = ::GetLastError()) -> std::optional<std::string> {
    if (reason) *reason = std::move(why);
    if (error) *error = code;
    return std::nullopt;
  };
  // Shared for deleting too: a reader must never stop a writer's move over
  // the file (the run replaces Audits.csv every second while the editor
  // reads it).
  UniqueFile f(::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  if (!f || !::GetFileSizeEx(f.get(), &size)) {
    const DWORD code = ::GetLastError();
    return fail(LastErrorText(code), code);
  }
  if (static_cast<std::uint64_t>(size.QuadPart) > largest) return fail("the file is too large", 0);
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!::ReadFile(f.get(), bytes.data() + done, want, &got, nullptr)) {
      const DWORD code = ::GetLastError();
      return fail(LastErrorText(code), code);
    }
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

int ShowMessage(HWND owner, const std::string& text, const std::string& title, UINT type) {
  return ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), type);
}

std::optional<StartedProcess> StartProcess(const ProcessStart& start, std::string* reason) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (start.show_normal) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
  }
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line; the copy is ours.
  std::wstring line = Wide(start.command_line);
  const std::wstring folder = Wide(start.directory);
  if (!::CreateProcessW(Wide(start.executable).c_str(), line.data(), nullptr, nullptr, start.inherit_handles,
                        start.flags, nullptr, folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
    if (reason) *reason = LastErrorText();
    return std::nullopt;
  }
  const UniqueHandle thread(pi.hThread);
  return StartedProcess{UniqueHandle(pi.hProcess), pi.dwProcessId};
}

}  // namespace qova::win32
