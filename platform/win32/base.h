// What both programs ask of Windows: the system's words for an error, the
// program's own folder, a whole file's bytes, message boxes, and the
// conversions between our texts and the system's.
//
// Paths and messages are UTF-8 in std::string everywhere above this layer;
// every system call that takes or gives a path or a message uses the wide
// (UTF-16) function, converting at the call, so that any folder name works
// whatever the system's ANSI code page.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/handles.h"

namespace qova::win32 {

// UTF-8 to UTF-16 and back. Bytes that are not UTF-8 become U+FFFD, as do
// unpaired surrogates the other way.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The system's message for `error`, without the full stop and line end it
// usually carries; "error N" when the system has none.
std::string LastErrorText(DWORD error = ::GetLastError());

// Whether two paths name the same file as the system compares paths: letter
// case ignored as the file system ignores it, a short (8.3) form the same as
// its long form. Paths are compared as given where they cannot be resolved.
bool SamePath(const std::string& a, const std::string& b);

// The folder that holds the running program's executable, without a
// separator at the end.
std::string ProgramFolder();

// Every byte of the file at `path`, or nullopt with the system's reason (or
// that the file is larger than `largest` bytes) in `reason` and the system's
// error code in `error` (0 for a file too large).
std::optional<std::string> ReadWholeFile(const std::string& path, std::uint64_t largest, std::string* reason = nullptr,
                                         DWORD* error = nullptr);

// How StartProcess starts a program.
struct ProcessStart {
  std::string executable;    // full path
  std::string command_line;  // exactly as the program is to see it
  std::string directory;     // empty: ours
  DWORD flags = 0;           // CreateProcess's creation flags
  bool inherit_handles = false;
  bool show_normal = true;   // shown normally, as a program started by a person is
};

// The one place a process is started (CreateProcessW); the new process,
// owned from here on by its handle, and its id, or nullopt with the
// system's reason in `reason`.
struct StartedProcess {
  UniqueHandle process;
  DWORD id = 0;
};
std::optional<StartedProcess> StartProcess(const ProcessStart& start, std::string* reason = nullptr);

// MessageBoxW with our texts; returns what MessageBoxW returns.
int ShowMessage(HWND owner, const std::string& text, const std::string& title, UINT type);

}  // namespace qova::win32
