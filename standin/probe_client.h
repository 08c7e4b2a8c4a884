// Windows-side helpers for tests that drive the stand-in game from another
// process: find its window, read its probe block and game cells, write cells.
// Header-only so any e2e test can use it without another library.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "probe.h"

namespace standin {

inline constexpr char kWindowClass[] = "RAROD Test Shell";

namespace detail {
struct WindowSearch {
  DWORD pid;
  HWND found;
};
inline BOOL CALLBACK match_window(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  char cls[64];
  if (GetClassNameA(h, cls, sizeof cls) == 0 || std::string(cls) != kWindowClass) return TRUE;
  DWORD owner = 0;
  GetWindowThreadProcessId(h, &owner);
  if (s->pid != 0 && owner != s->pid) return TRUE;
  s->found = h;
  return FALSE;
}
} // namespace detail

// The first top-level window of the game's class owned by `pid`; any
// owner when pid is 0. Returns nullptr when there is none.
inline HWND find_window(DWORD pid = 0) {
  detail::WindowSearch s{pid, nullptr};
  EnumWindows(detail::match_window, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

inline DWORD window_pid(HWND h) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  return pid;
}

// This process's QueryPerformanceCounter in microseconds; the counter is
// system-wide, so it compares with the stand-in's qpc_us stamps.
inline std::int64_t qpc_now_us() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return qpc_to_us(c.QuadPart, f.QuadPart);
}

// Calls `done` every 5 ms until it returns true or `timeout_ms` passed;
// returns its last result.
template <class F> bool wait_until(F done, DWORD timeout_ms = 10000) {
  DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start > timeout_ms) return done();
    Sleep(5);
  }
}

// Memory access to a running stand-in. Addresses are the absolute ones of
// probe.h; this is the same access the front end has.
class ProbeClient {
public:
  explicit ProbeClient(DWORD pid)
      : process_(OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_VM_OPERATION |
                                 PROCESS_QUERY_INFORMATION | SYNCHRONIZE,
                             FALSE, pid)) {}
  ~ProbeClient() {
    if (process_) CloseHandle(process_);
  }
  ProbeClient(const ProbeClient&) = delete;
  ProbeClient& operator=(const ProbeClient&) = delete;

  bool ok() const { return process_ != nullptr; }
  HANDLE process() const { return process_; }

  bool read(std::uint32_t address, void* out, std::size_t n) const {
    SIZE_T got = 0;
    return process_ &&
           ReadProcessMemory(process_, reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)), out,
                             n, &got) &&
           got == n;
  }
  bool write(std::uint32_t address, const void* in, std::size_t n) const {
    SIZE_T put = 0;
    return process_ &&
           WriteProcessMemory(process_, reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(address)), in, n,
                              &put) &&
           put == n;
  }

  // A cell's value; T{} when it cannot be read.
  template <class T> T cell(std::uint32_t address) const {
    T v{};
    if (!read(address, &v, sizeof v)) return T{};
    return v;
  }
  template <class T> bool set_cell(std::uint32_t address, T v) const { return write(address, &v, sizeof v); }

  // `n` bytes at `address`, cut at the first NUL, like the front end reads
  // the high-score texts.
  std::string text(std::uint32_t address, std::size_t n) const {
    std::string s(n, '\0');
    if (!read(address, s.data(), n)) return {};
    return s.substr(0, s.find('\0'));
  }
  // Writes the text's bytes only, no terminator.
  bool set_text(std::uint32_t address, const std::string& s) const { return write(address, s.data(), s.size()); }

  // One probe field by offset, e.g. probe_field<std::uint32_t>(offsetof(Probe, rescale_count)).
  template <class T> T probe_field(std::size_t offset) const {
    return cell<T>(kProbeAddress + static_cast<std::uint32_t>(offset));
  }

  // A snapshot of the whole probe block (about 160 KB); nullptr when it
  // cannot be read or the stand-in has not finished starting.
  std::unique_ptr<Probe> probe() const {
    auto p = std::make_unique<Probe>();
    if (!read(kProbeAddress, p.get(), sizeof(Probe)) || p->magic != kProbeMagic || p->probe_size != sizeof(Probe))
      return nullptr;
    return p;
  }

private:
  HANDLE process_;
};

} // namespace standin
