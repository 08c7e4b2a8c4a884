#include "platform/win32/base.h"

#include <algorithm>

#include "platform/win32/handles.h"

namespace qova::win32 {

std::string LastErrorText(DWORD error) {
  char* text = nullptr;
  const DWORD n =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = n ? std::string(text, n) : "error " + std::to_string(error);
  if (text) ::LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

std::string ProgramFolder() {
  char path[MAX_PATH * 2];
  const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  const std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/"));
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::uint64_t largest, std::string* reason) {
  auto fail = [reason](std::string why) -> std::optional<std::string> {
    if (reason) *reason = std::move(why);
    return std::nullopt;
  };
  UniqueFile f(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size;
  if (!f || !::GetFileSizeEx(f.get(), &size)) return fail(LastErrorText());
  if (static_cast<std::uint64_t>(size.QuadPart) > largest) return fail("the file is too large");
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!::ReadFile(f.get(), bytes.data() + done, want, &got, nullptr)) return fail(LastErrorText());
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace qova::win32
