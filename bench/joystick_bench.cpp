// The game controller measured from outside: the real qova.exe with the
// stand-in game and the DirectInput 8 test double in a temporary cabinet.
// Prints, over the tick period:
//   controller change to InputBits   from the double signalling the change
//                                    event to the game's poller seeing the
//                                    new InputBits (qova's part)
//   script change to InputBits       from the benchmark's rename of the
//                                    script, the double's pickup included
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"
#include "tests/e2e/controller_double.h"

namespace {

using namespace qova::e2e;
using standin::ProbeClient;

constexpr double kTickUs = 1000.0;  // the poll timer's interval, the loop's beat
constexpr int kChanges = 200;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

std::string LoadAverage() {
  std::string s = ReadFileBytes("Z:\\proc\\loadavg");
  return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

// Delay from each moment to the first InputBits change at or after it.
std::vector<double> Delays(const std::vector<std::int64_t>& moments, const std::vector<standin::InputChange>& changes,
                           int* unmatched) {
  std::vector<double> delays;
  for (std::int64_t at : moments) {
    auto it = std::find_if(changes.begin(), changes.end(), [at](const auto& c) { return c.qpc_us >= at; });
    if (it == changes.end() || it->qpc_us - at > 50000) {
      ++*unmatched;
      continue;
    }
    delays.push_back(static_cast<double>(it->qpc_us - at));
  }
  return delays;
}

void Print(const char* what, const std::vector<double>& d, int unmatched) {
  std::printf("%s / tick: median %.2f   p99 %.2f   max %.2f   (%zu changes, %d unmatched)\n", what,
              Percentile(d, 0.5) / kTickUs, Percentile(d, 0.99) / kTickUs, Percentile(d, 1.0) / kTickUs, d.size(),
              unmatched);
}

int Run() {
  std::printf("load average at start: %s\n", LoadAverage().c_str());
  Cabinet cab;
  cab.InstallGameAndFrontEnd();
  ControllerDouble pads(cab);
  pads.Install({dinput8_double::Controller{}});
  Config cfg;
  cfg.at(qova::SettingsField::JoyId) = " 1 ";
  cfg.at(qova::SettingsField::ExtraLives) = " 5 ";
  cab.Write("qova.cfg", cfg.Bytes());
  HANDLE qova = cab.StartQova();

  Game started = WaitForAttachedGame(5);
  if (!started) {
    std::printf("qova did not start and attach the game\n");
    return 1;
  }
  ProbeClient& game = *started.client;
  ::Sleep(3000);  // past the start-up work of the game and the desktop

  // The stick between right and centre, at uneven moments so the changes
  // fall on every phase of the tick.
  auto first = game.probe();
  if (!first) return 1;
  std::uint32_t changes_before = first->input_log_count;
  std::size_t reported = pads.Report().size();
  std::vector<std::int64_t> renamed;
  std::uint32_t seed = 12345;
  for (int i = 0; i < kChanges; ++i) {
    pads.script.controllers[0].x = i % 2 == 0 ? 9000 : 5000;
    renamed.push_back(pads.Change());
    seed = seed * 1664525u + 1013904223u;
    ::Sleep(25 + (seed >> 16) % 36);
  }
  ::Sleep(200);

  auto last = game.probe();
  if (!last) return 1;
  std::vector<standin::InputChange> changes;
  for (std::uint32_t i = changes_before; i < last->input_log_count; ++i)
    changes.push_back(last->input_log[i % standin::kInputLogSize]);
  std::vector<std::int64_t> signalled = pads.Signals(1, reported);

  int unmatched_signal = 0, unmatched_rename = 0;
  std::vector<double> from_signal = Delays(signalled, changes, &unmatched_signal);
  std::vector<double> from_rename = Delays(renamed, changes, &unmatched_rename);
  std::printf("load average at end:   %s\n\n", LoadAverage().c_str());
  Print("controller change to InputBits", from_signal, unmatched_signal);
  Print("script change to InputBits    ", from_rename, unmatched_rename);

  // The orderly end, on the exit button.
  pads.script.controllers[0].buttons = 1u << 4;
  pads.Change();
  Ends(qova, 5000);
  return 0;
}

}  // namespace

int main() { return Run(); }
