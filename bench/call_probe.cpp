// For the poll benchmark only: a process of its own, beside qova and the
// game, that runs a 1 ms loop making the same kinds of calls a poll tick
// makes (the keys' states, the foreground window, a read of the game's
// cells), each timed on the performance counter. When one of qova's ticks
// stalls in a call to the Wine server, the probe's loop at that moment says
// whether the stall is qova's or every caller's.
//   qova_call_probe.exe <game pid> <from us> <to us> <output file>
// It loops until <to us> on the system-wide performance counter (the clock
// of bench-ticks.txt) and keeps the loops that begin at <from us> or later.
// Its lines, in microseconds on that counter:
//   loop <from> <to>                      each loop, from its start to the end of its calls
//   call <name> <longest> <over 5 ms>     per kind of call
//   slow <from> <work> <name> <its time>  a loop over 5 ms of work and the call that held it
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "standin/probe.h"

namespace {

std::int64_t NowUs() {
  static const LONGLONG freq = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER c;
  ::QueryPerformanceCounter(&c);
  return standin::qpc_to_us(c.QuadPart, freq);
}

// The kinds of call, in the order a loop makes them.
enum Kind { kGetKeyState, kGetKeyboardState, kGetAsyncKeyState, kGetForegroundWindow, kReadProcessMemory, kSleep, kKinds };
constexpr const char* kNames[kKinds] = {"GetKeyState", "GetKeyboardState", "GetAsyncKeyState_255_keys",
                                        "GetForegroundWindow", "ReadProcessMemory_cells", "sleep_to_next_ms"};
constexpr std::int64_t kSlowUs = 5000;

struct Slow {
  std::int64_t from, work;
  int kind;
  std::int64_t its;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qova_call_probe <game pid> <from us> <to us> <output file>\n");
    return 2;
  }
  const auto pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  const std::int64_t from_us = std::strtoll(argv[2], nullptr, 10), to_us = std::strtoll(argv[3], nullptr, 10);
  HANDLE game = ::OpenProcess(PROCESS_VM_READ, FALSE, pid);
  if (!game) {
    std::fprintf(stderr, "qova_call_probe: cannot open process %lu\n", pid);
    return 1;
  }
  // Timed as qova's tick's thread times itself: a sleep to the next
  // millisecond, to the microsecond, at the highest priority.
  ::timeBeginPeriod(1);
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  using DelayExecution = LONG(NTAPI*)(BOOLEAN, PLARGE_INTEGER);
  DelayExecution delay = nullptr;
  if (FARPROC f = ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtDelayExecution"))
    delay = reinterpret_cast<DelayExecution>(reinterpret_cast<void (*)()>(f));

  // The span of every cell a tick may read, ActivePlayer to Credits.
  static unsigned char cells[standin::cell::kCredits + 2 - standin::cell::kActivePlayer];
  std::vector<std::pair<std::int64_t, std::int64_t>> loops;
  loops.reserve(static_cast<std::size_t>((to_us - from_us) / 1000 + 1000));
  std::vector<Slow> slow;
  std::int64_t longest[kKinds] = {}, over[kKinds] = {};
  std::int64_t due = NowUs() + 1000;
  for (;;) {
    const std::int64_t start = NowUs();
    if (start >= to_us) break;
    std::int64_t at = start, took[kKinds] = {};
    auto timed = [&](Kind kind) {
      const std::int64_t now = NowUs();
      took[kind] = now - at;
      at = now;
    };
    ::GetKeyState(VK_SHIFT);
    timed(kGetKeyState);
    BYTE table[256];
    ::GetKeyboardState(table);
    timed(kGetKeyboardState);
    int held = 0;
    for (int vk = 1; vk < 256; ++vk) held += (::GetAsyncKeyState(vk) & 0x8000) != 0;
    timed(kGetAsyncKeyState);
    volatile HWND front = ::GetForegroundWindow();
    (void)front;
    timed(kGetForegroundWindow);
    SIZE_T got = 0;
    ::ReadProcessMemory(game, reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(standin::cell::kActivePlayer)),
                        cells, sizeof cells, &got);
    timed(kReadProcessMemory);
    const std::int64_t end = at;
    (void)held;

    due += 1000;
    if (due <= end) due = end + 1;  // a late loop starts the next at once, as the tick's timer does
    if (delay) {
      LARGE_INTEGER relative;
      relative.QuadPart = -(due - end) * 10;  // 100 ns units; negative: relative
      delay(FALSE, &relative);
    } else {
      ::Sleep(static_cast<DWORD>((due - end) / 1000));
    }
    at = end;
    timed(kSleep);
    if (start < from_us) continue;
    loops.emplace_back(start, end);
    int holder = 0;
    for (int k = 0; k < kKinds; ++k) {
      longest[k] = std::max(longest[k], took[k]);
      if (took[k] > kSlowUs) ++over[k];
      if (k != kSleep && took[k] > took[holder]) holder = k;
    }
    if (end - start > kSlowUs) slow.push_back({start, end - start, holder, took[holder]});
  }
  ::timeEndPeriod(1);
  ::CloseHandle(game);

  std::FILE* out = std::fopen(argv[4], "w");
  if (!out) return 1;
  for (const auto& [s, e] : loops) std::fprintf(out, "loop %lld %lld\n", static_cast<long long>(s), static_cast<long long>(e));
  for (int k = 0; k < kKinds; ++k)
    std::fprintf(out, "call %s %lld %lld\n", kNames[k], static_cast<long long>(longest[k]), static_cast<long long>(over[k]));
  for (const Slow& s : slow)
    std::fprintf(out, "slow %lld %lld %s %lld\n", static_cast<long long>(s.from), static_cast<long long>(s.work),
                 kNames[s.kind], static_cast<long long>(s.its));
  return std::fclose(out) == 0 ? 0 : 1;
}
