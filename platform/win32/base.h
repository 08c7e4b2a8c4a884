// What both programs ask of Windows: the system's words for an error, the
// program's own folder, and a whole file's bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qova::win32 {

// The system's message for `error`, without the full stop and line end it
// usually carries; "error N" when the system has none.
std::string LastErrorText(DWORD error = ::GetLastError());

// The folder that holds the running program's executable, without a
// separator at the end.
std::string ProgramFolder();

// Every byte of the file at `path`, or nullopt with the system's reason (or
// that the file is larger than `largest` bytes) in `reason`.
std::optional<std::string> ReadWholeFile(const std::string& path, std::uint64_t largest, std::string* reason = nullptr);

}  // namespace qova::win32
