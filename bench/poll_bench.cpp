// The poll cycle measured from outside: the real qova.exe runs the stand-in
// game in a temporary cabinet, and everything is seen from the game's side
// (its key log and its InputBits poller) or from the system (qova's CPU
// times). Prints three ratios, all from the one run:
//   ticks per second / 1000      from the stream of C releases qova sends on
//                                every tick while the coin key is up
//   press (release) to InputBits / tick period
//                                from the game's WM_KEYDOWN (WM_KEYUP) of a
//                                real X key event to its poller seeing the bit
//   qova CPU / wall              during steady play with no key held
//   longest gap between two ticks while HIScore.dat is saved / tick period
//                                as the game receives them, from the same
//                                stream within a second of each new record;
//                                then from qova's own stamps of its ticks and
//                                saves, with qova_timed.exe and with
//                                qova_slow_save.exe, whose every save takes
//                                200 ms longer
// Throughout, a new top score every 2.5 s makes qova save HIScore.dat while
// it measures (the count of saves is printed), so the figures include what
// the saves cost the tick. QOVA_BENCH_FROM, when set, names a folder whose
// qova.exe, qova_timed.exe and qova_slow_save.exe are measured instead of
// this build's.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/tick_log.h"
#include "gamemem/high_scores.h"
#include "platform/win32/file_log.h"
#include "platform/win32/win32_system.h"
#include "settings/run_log.h"
#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace {

using namespace qova::e2e;
using standin::Probe;
using standin::ProbeClient;

constexpr double kTickUs = 1000.0;  // the poll timer's interval
constexpr int kSteadySeconds = 10;
constexpr int kOwnTicksSeconds = 30;  // a dozen saves
constexpr int kPresses = 200;
constexpr DWORD kNewRecordEveryMs = 2500;

// A player beats the top score every kNewRecordEveryMs: each new table
// settles for two seconds and qova saves it, while the figures are taken.
class RecordMaker {
 public:
  explicit RecordMaker(const ProbeClient& game) : game_(game) {}
  void Tick() {
    if (::GetTickCount() - last_ < kNewRecordEveryMs) return;
    last_ = ::GetTickCount();
    top_ += 1000;
    made_us.push_back(standin::qpc_now_us());
    game_.write(standin::cell::kHighScore, &top_, sizeof top_);
  }
  // When each record was made, on the game's clock.
  std::vector<std::int64_t> made_us;

 private:
  const ProbeClient& game_;
  DWORD last_ = ::GetTickCount();
  std::int32_t top_ = 100000;
};

std::string LoadAverage() {
  std::string s = ReadFileBytes("Z:\\proc\\loadavg");
  return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

// Wine answers GetProcessTimes for another process with the caller's own
// times, so the CPU time of a Wine process is read where Linux keeps it.
// Processes of this Wine prefix are told apart by their environment.
struct UnixProcess {
  std::string pid;
  std::string stat_path() const { return "Z:\\proc\\" + pid + "\\stat"; }
};

std::vector<UnixProcess> FindUnixProcesses(const char* comm) {
  char prefix[1024] = {};
  ::GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
  std::string wanted_env = std::string("WINEPREFIX=") + prefix + '\0';
  std::vector<UnixProcess> found;
  WIN32_FIND_DATAA fd;
  HANDLE f = ::FindFirstFileA("Z:\\proc\\*", &fd);
  if (f == INVALID_HANDLE_VALUE) return found;
  do {
    std::string pid = fd.cFileName;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadFileBytes("Z:\\proc\\" + pid + "\\stat");
    if (stat.find(std::string("(") + comm + ")") == std::string::npos) continue;
    if (ReadFileBytes("Z:\\proc\\" + pid + "\\environ").find(wanted_env) == std::string::npos) continue;
    // qova's watcher is a qova.exe too, waiting and idle.
    if (ReadFileBytes("Z:\\proc\\" + pid + "\\cmdline").find("-watch-desktop") != std::string::npos) continue;
    found.push_back({pid});
  } while (::FindNextFileA(f, &fd));
  ::FindClose(f);
  return found;
}

// User plus system time in seconds, from the clock ticks (1/100 s) in stat.
double CpuSeconds(const UnixProcess& p) {
  std::string stat = ReadFileBytes(p.stat_path());
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return -1;
  // Fields after the name: state is the 3rd field, utime the 14th, stime the 15th.
  const char* c = stat.c_str() + at + 2;
  unsigned long long utime = 0, stime = 0;
  for (int field = 3; field < 14; ++field) c = std::strchr(c, ' ') + 1;
  std::sscanf(c, "%llu %llu", &utime, &stime);
  return static_cast<double>(utime + stime) / 100.0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Keeps every entry of the game's two logs, reading them faster than the
// rings wrap (the C stream alone fills the key ring in about four seconds).
struct LogCollector {
  std::map<std::uint32_t, standin::KeyEvent> keys;           // by sequence number
  std::map<std::uint32_t, standin::InputChange> inputs;
  bool Collect(const ProbeClient& game) {
    auto p = game.probe();
    if (!p) return false;
    for (std::uint32_t i = p->key_log_count > standin::kKeyLogSize ? p->key_log_count - standin::kKeyLogSize : 0;
         i < p->key_log_count; ++i)
      keys.emplace(i, p->key_log[i % standin::kKeyLogSize]);
    for (std::uint32_t i = p->input_log_count > standin::kInputLogSize ? p->input_log_count - standin::kInputLogSize : 0;
         i < p->input_log_count; ++i)
      inputs.emplace(i, p->input_log[i % standin::kInputLogSize]);
    return true;
  }
};

// Delays from each key event of `vk` (down or up) to the first InputBits
// change after it that turns `bit` on (off). A change may come a little
// before the game's own key message: qova reads the keyboard directly.
std::vector<double> Delays(const LogCollector& log, unsigned vk, bool down, int bit, int* unmatched) {
  std::vector<std::pair<std::int64_t, bool>> edges;  // time, bit now set
  int last = 0;
  for (const auto& [seq, change] : log.inputs) {
    bool was = (last & bit) != 0, is = (change.value & bit) != 0;
    if (was != is) edges.emplace_back(change.qpc_us, is);
    last = change.value;
  }
  std::vector<double> delays;
  for (const auto& [seq, e] : log.keys) {
    if (e.vk != vk || (e.down != 0) != down) continue;
    if (down && (e.lparam & (1u << 30))) continue;  // auto-repeat, not a press
    const std::int64_t window_before = 20000, window_after = 50000;
    bool found = false;
    for (const auto& [t, set] : edges)
      if (set == down && t >= e.qpc_us - window_before && t <= e.qpc_us + window_after) {
        delays.push_back(static_cast<double>(t - e.qpc_us));
        found = true;
        break;
      }
    if (!found) ++*unmatched;
  }
  return delays;
}

// The longest gap between two ticks (two C releases the game received)
// that ends within kSaveWindowUs after a new record, when qova saves it,
// and the longest over the whole of [from_us, to_us].
constexpr std::int64_t kSaveWindowUs = 1000000;
struct TickGaps {
  double while_saving_us = 0;
  double anywhere_us = 0;
};
TickGaps LongestTickGaps(const LogCollector& log, const std::vector<std::int64_t>& records_us, std::int64_t from_us,
                         std::int64_t to_us) {
  TickGaps gaps;
  std::int64_t last = -1;
  for (const auto& [seq, e] : log.keys) {
    if (e.vk != 'C' || e.down != 0 || e.qpc_us < from_us || e.qpc_us > to_us) continue;
    if (last >= 0) {
      const auto gap = static_cast<double>(e.qpc_us - last);
      gaps.anywhere_us = std::max(gaps.anywhere_us, gap);
      for (std::int64_t made : records_us)
        if (e.qpc_us >= made && e.qpc_us <= made + kSaveWindowUs) gaps.while_saving_us = std::max(gaps.while_saving_us, gap);
    }
    last = e.qpc_us;
  }
  return gaps;
}

// Puts the qova.exe to measure (`program`, of this build or of
// QOVA_BENCH_FROM) into the cabinet as qova.exe.
bool InstallQova(Cabinet& cab, const char* program) {
  char from[1024] = {};
  const std::string folder =
      ::GetEnvironmentVariableA("QOVA_BENCH_FROM", from, sizeof from) ? std::string(from) : BinFolder();
  return ::CopyFileW(Wide(folder + "\\" + program).c_str(), Wide(cab.Path("qova.exe")).c_str(), FALSE) != 0;
}

// The cabinet as shipped, with free play and cocktail mode on so that every
// tick reads every cell it may read; `coin_stream`: the coin key on Q, so
// that qova sends a C release on every tick, which the game counts.
Config BenchConfig(bool coin_stream = true) {
  Config cfg;
  if (coin_stream) {
    cfg.at(qova::SettingsField::KeyC1) = "81";
    cfg.at(qova::SettingsField::KeyC2) = "0";
  }
  cfg.at(qova::SettingsField::FreePlay) = "True";
  cfg.at(qova::SettingsField::ExtraLives) = " 5 ";
  cfg.at(qova::SettingsField::Cocktail) = "True";
  return cfg;
}

// Ten seconds of steady play with a new record every 2.5 s, the game's key
// log kept throughout; the tick gaps over it.
TickGaps SteadyPlay(ProbeClient& game, RecordMaker& records, LogCollector& log, std::int64_t* from_us = nullptr,
                    std::int64_t* to_us = nullptr) {
  const std::int64_t t0 = standin::qpc_now_us();
  for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < kSteadySeconds * 1000;) {
    records.Tick();
    log.Collect(game);
    ::Sleep(20);
  }
  log.Collect(game);
  const std::int64_t t1 = standin::qpc_now_us();
  if (from_us) *from_us = t0;
  if (to_us) *to_us = t1;
  return LongestTickGaps(log, records.made_us, t0, t1);
}

// qova's own stamps of a run (written by the benchmark's qova builds at
// their end, on the game's clock): the start and end of every poll tick and
// of each save.
struct OwnStamps {
  std::vector<std::pair<std::int64_t, std::int64_t>> ticks_us, saves_us;
};
OwnStamps ReadOwnStamps(const std::string& text) {
  OwnStamps stamps;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    long long a = 0, b = 0;
    if (std::sscanf(line.c_str(), "tick %lld %lld", &a, &b) == 2) stamps.ticks_us.emplace_back(a, b);
    else if (std::sscanf(line.c_str(), "save %lld %lld", &a, &b) == 2) stamps.saves_us.emplace_back(a, b);
    at = end + 1;
  }
  return stamps;
}

// The gaps between the starts of two of qova's ticks in [from_us, to_us],
// and each tick's own work, told apart by whether a save was under way.
struct OwnGaps {
  int saves = 0;
  double saving_ms = 0;  // the saves' time in all
  double longest_while_saving_us = 0, longest_elsewhere_us = 0;
  int over_2_while_saving = 0, over_2_elsewhere = 0;  // gaps longer than two ticks
  int gaps_while_saving = 0, gaps_elsewhere = 0;
  double longest_tick_while_saving_us = 0, longest_tick_elsewhere_us = 0;
  double longest_handing_tick_us = 0;  // a tick that handed a save to the writer
  // Gaps over kLongGapTicks outside the saves: when each began (on the
  // performance counter, so that a beat of the machine's shows) and its length.
  std::vector<std::pair<std::int64_t, double>> long_gaps_elsewhere_us;
};
constexpr double kLongGapTicks = 5;
OwnGaps GapsOf(const OwnStamps& stamps, std::int64_t from_us, std::int64_t to_us) {
  OwnGaps g;
  for (const auto& [s, e] : stamps.saves_us)
    if (e > from_us && s < to_us) {
      ++g.saves;
      g.saving_ms += static_cast<double>(e - s) / 1000.0;
    }
  auto saving_during = [&stamps](std::int64_t from, std::int64_t to) {
    return std::any_of(stamps.saves_us.begin(), stamps.saves_us.end(),
                       [&](const auto& save) { return from < save.second && to > save.first; });
  };
  std::int64_t last = -1;
  for (const auto& [t, done] : stamps.ticks_us) {
    if (t < from_us || t > to_us) continue;
    double& longest_tick = saving_during(t, done) ? g.longest_tick_while_saving_us : g.longest_tick_elsewhere_us;
    longest_tick = std::max(longest_tick, static_cast<double>(done - t));
    for (const auto& save : stamps.saves_us)
      if (save.first >= t && save.first <= done)
        g.longest_handing_tick_us = std::max(g.longest_handing_tick_us, static_cast<double>(done - t));
    if (last >= 0) {
      const auto gap = static_cast<double>(t - last);
      const bool saving = saving_during(last, t);
      double& longest = saving ? g.longest_while_saving_us : g.longest_elsewhere_us;
      longest = std::max(longest, gap);
      ++(saving ? g.gaps_while_saving : g.gaps_elsewhere);
      if (gap > 2 * kTickUs) ++(saving ? g.over_2_while_saving : g.over_2_elsewhere);
      if (!saving && gap > kLongGapTicks * kTickUs) g.long_gaps_elsewhere_us.emplace_back(last, gap);
    }
    last = t;
  }
  return g;
}

// The same cabinet with one of the benchmark's own qova builds, which
// stamp their ticks and saves: half a minute of steady play with a new
// record every 2.5 s, then the gaps between qova's ticks while the saves
// ran and elsewhere. False when it could not run.
bool OwnTicksRun(const char* program, bool coin_stream, OwnGaps* gaps) {
  Cabinet cab;
  cab.Install("brambleton.exe");
  if (!InstallQova(cab, program)) {
    std::printf("no %s to measure\n", program);
    return false;
  }
  cab.Write("qova.cfg", BenchConfig(coin_stream).Bytes());
  HANDLE qova = cab.StartQova();
  Game started = WaitForAttachedGame(5);
  if (!started) {
    std::printf("%s did not start and attach the game\n", program);
    return false;
  }
  ::SetForegroundWindow(started.window);
  ::Sleep(3000);  // past the start-up work of the game and the desktop
  // Only the records are made meanwhile: reading the game's logs would add
  // calls to the Wine server that qova's ticks share.
  RecordMaker records(*started.client);
  const std::int64_t t0 = standin::qpc_now_us();
  for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < kOwnTicksSeconds * 1000;) {
    records.Tick();
    ::Sleep(20);
  }
  const std::int64_t t1 = standin::qpc_now_us();
  RunUnix("/usr/bin/xdotool key Escape");
  if (!Ends(qova, 10000)) {
    std::printf("%s did not end on the exit key\n", program);
    return false;
  }
  const OwnStamps stamps = ReadOwnStamps(cab.Read(qova::bench::kTickLogFile));
  if (stamps.ticks_us.empty()) {
    std::printf("%s wrote no %s\n", program, qova::bench::kTickLogFile);
    return false;
  }
  *gaps = GapsOf(stamps, t0, t1);
  return true;
}

void PrintOwnGaps(const OwnGaps& g) {
  std::printf("  %d saves, %.0f ms of saving in all\n", g.saves, g.saving_ms);
  std::printf("  longest gap between two ticks / tick: while saving %.2f   elsewhere %.2f\n",
              g.longest_while_saving_us / kTickUs, g.longest_elsewhere_us / kTickUs);
  std::printf("  gaps over 2 ticks: while saving %d of %d   elsewhere %d of %d\n", g.over_2_while_saving,
              g.gaps_while_saving, g.over_2_elsewhere, g.gaps_elsewhere);
  std::printf("  longest tick's own work / tick: while saving %.2f   elsewhere %.2f\n",
              g.longest_tick_while_saving_us / kTickUs, g.longest_tick_elsewhere_us / kTickUs);
  std::printf("  longest tick that hands a save over / tick: %.2f\n", g.longest_handing_tick_us / kTickUs);
  std::printf("  gaps over %.0f ticks elsewhere, from (s on the performance counter) / ticks:", kLongGapTicks);
  if (g.long_gaps_elsewhere_us.empty()) std::printf(" none");
  for (const auto& [from, gap] : g.long_gaps_elsewhere_us)
    std::printf(" %.3f / %.1f", static_cast<double>(from) / 1e6, gap / kTickUs);
  std::printf("\n");
}

// What a cabinet does during play, each on qova's own clock
// (qova_timed.exe): a run of kCabinetSeconds in which something happens
// every second, beside one in which nothing does.
constexpr int kCabinetSeconds = 20;
struct CabinetRun {
  const char* what;
  std::function<void(Config&)> settings;
  bool bezel;  // the 1600x1200 JPEG bezel of the tests
  // Called at each second of the run (1, 2, ...), with the game.
  std::function<void(Game&, int)> each_second;
  // Called once the run is over, before the exit; the last lines of the
  // log to count ("" none).
  std::function<void()> after;
  const char* counted_lines;
  // qova tells in a box at start that the controller is missing: closed.
  bool start_box = false;
  // qova_call_probe.exe runs its loop of a tick's calls beside qova's ticks.
  bool probe = false;
};
// What qova_call_probe.exe saw over the run, beside qova's own ticks.
struct ProbeFigures {
  int loops = 0, gaps_over_5 = 0;
  double longest_loop_us = 0, longest_gap_us = 0;
  std::vector<std::pair<std::string, long long>> longest_calls_us;  // per kind, in the loop's order
  std::map<std::string, int> slow_held_by;                          // loops over 5 ms, by the call that held each
  int slow_loops = 0;
  // qova's ticks over 5 ms of work, and those of them during which a loop
  // of the probe's was over 5 ms too.
  int qova_slow_ticks = 0, qova_slow_ticks_with_probe_slow = 0;
};
struct CabinetFigures {
  double ticks_per_s = 0, longest_tick_us = 0, longest_gap_us = 0;
  int gaps_over_5 = 0, lines = 0;
  bool probed = false;
  ProbeFigures probe;
  // The Wine server saved its registry during the run: when that ended
  // (qova's clock), the file's size, and the figures of the ticks that did
  // not meet it.
  std::optional<std::int64_t> registry_saved_us;
  std::int64_t t0_us = 0;
  long long registry_bytes = 0;
  double apart_longest_tick_us = 0, apart_longest_gap_us = 0;
  int apart_gaps_over_5 = 0;
};

// Every 30 s, when a key of HKEY_LOCAL_MACHINE changed (the display
// driver's cache at each process start and display change does), the Wine
// server writes the whole of system.reg on its one thread; every server
// call of every Wine process waits until it is done. The file is written
// beside and moved over, so its time is when the save ended. On qova's
// clock (`now_us`, taken with `now_file` of the same moment), or none
// without a prefix to look at.
std::optional<std::int64_t> LastRegistrySave(std::int64_t now_us, std::int64_t now_file, long long* bytes) {
  char prefix[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
  if (n == 0 || n >= sizeof prefix) return std::nullopt;
  std::string path = std::string("Z:") + prefix + "/system.reg";
  for (char& c : path)
    if (c == '/') c = '\\';
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  *bytes = static_cast<long long>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  const auto written = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                                 data.ftLastWriteTime.dwLowDateTime);
  return now_us - (now_file - written) / 10;
}
std::int64_t FileTimeNow() {
  FILETIME ft;
  ::GetSystemTimePreciseAsFileTime(&ft);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
// A save of this prefix's registry takes 9 to 17 ms here; what fell in the
// 30 ms before its end is counted as the save's.
constexpr std::int64_t kRegistrySaveUs = 30000;

// Starts the probe on the game's cells from `from_us` to `to_us`; its
// process, or null.
HANDLE StartProbe(DWORD game_pid, std::int64_t from_us, std::int64_t to_us, const std::string& out) {
  std::string command = "\"" + BinFolder() + "\\qova_call_probe.exe\" " + std::to_string(game_pid) + " " +
                        std::to_string(from_us) + " " + std::to_string(to_us) + " \"" + out + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  ::CloseHandle(pi.hThread);
  return pi.hProcess;
}

// The probe's loops from its file, each from its start to the end of its calls.
std::vector<std::pair<std::int64_t, std::int64_t>> ProbeLoops(const std::string& text) {
  std::vector<std::pair<std::int64_t, std::int64_t>> loops;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    long long a = 0, b = 0;
    if (std::sscanf(text.substr(at, end - at).c_str(), "loop %lld %lld", &a, &b) == 2) loops.emplace_back(a, b);
    at = end + 1;
  }
  return loops;
}

// The probe's figures from its file, and qova's slow ticks matched to its
// slow loops by overlap on the one counter.
ProbeFigures ProbeFiguresOf(const std::string& text, const std::vector<std::pair<std::int64_t, std::int64_t>>& qova_ticks) {
  ProbeFigures f;
  std::vector<std::pair<std::int64_t, std::int64_t>> slow;
  std::int64_t last = -1;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    long long a = 0, b = 0, c = 0;
    char name[64] = {};
    if (std::sscanf(line.c_str(), "loop %lld %lld", &a, &b) == 2) {
      ++f.loops;
      f.longest_loop_us = std::max(f.longest_loop_us, static_cast<double>(b - a));
      if (last >= 0) {
        const auto gap = static_cast<double>(a - last);
        f.longest_gap_us = std::max(f.longest_gap_us, gap);
        if (gap > kLongGapTicks * kTickUs) ++f.gaps_over_5;
      }
      last = a;
    } else if (std::sscanf(line.c_str(), "call %63s %lld %lld", name, &a, &b) == 3) {
      f.longest_calls_us.emplace_back(name, a);
    } else if (std::sscanf(line.c_str(), "slow %lld %lld %63s %lld", &a, &b, name, &c) == 4) {
      ++f.slow_loops;
      ++f.slow_held_by[name];
      slow.emplace_back(a, a + b);
    }
  }
  for (const auto& [t, done] : qova_ticks) {
    if (static_cast<double>(done - t) <= kLongGapTicks * kTickUs) continue;
    ++f.qova_slow_ticks;
    if (std::any_of(slow.begin(), slow.end(), [&](const auto& s) { return s.first < done && s.second > t; }))
      ++f.qova_slow_ticks_with_probe_slow;
  }
  return f;
}

bool SetScreen(int width, int height) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  return ::ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

// A Unix program started and left to run beside the benchmark.
bool StartUnix(const std::string& command_line) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  // Wine runs a Unix program outside any Windows process: `pi` then holds
  // no handles of ours.
  if (pi.hProcess) {
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
  }
  return true;
}

bool RunCabinet(const CabinetRun& run, CabinetFigures* figures) {
  Cabinet::KillGames();
  Cabinet cab;
  cab.Install("brambleton.exe");
  if (!InstallQova(cab, "qova_timed.exe")) {
    std::printf("no qova_timed.exe to measure\n");
    return false;
  }
  if (run.bezel &&
      !::CopyFileA((BinFolder() + "\\bezel-pictures\\quad-baseline.jpg").c_str(), cab.Path("bezel.jpg").c_str(), FALSE)) {
    std::printf("no bezel picture (bin\\bezel-pictures, made with the end-to-end tests)\n");
    return false;
  }
  Config cfg = BenchConfig(false);
  if (run.settings) run.settings(cfg);
  cab.Write("qova.cfg", cfg.Bytes());
  HANDLE qova = cab.StartQova();
  if (run.start_box) {
    const HWND box = WaitForWindowOf(qova, "#32770");
    if (!box) {
      std::printf("%s: no box at start\n", run.what);
      return false;
    }
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  Game started = WaitForAttachedGame(5);
  if (!started) {
    std::printf("%s: qova_timed.exe did not start and attach the game\n", run.what);
    return false;
  }
  ::SetForegroundWindow(started.window);
  ::Sleep(3000);  // past the start-up work of the game and the desktop
  std::int64_t t0 = standin::qpc_now_us();
  HANDLE probe = nullptr;
  if (run.probe) {
    t0 += 1500000;  // past the probe's own start
    probe = StartProbe(::GetProcessId(started.client->process()), t0,
                       t0 + static_cast<std::int64_t>(kCabinetSeconds) * 1000000, cab.Path("probe-loops.txt"));
    if (!probe) {
      std::printf("%s: could not start qova_call_probe.exe: %lu\n", run.what, ::GetLastError());
      return false;
    }
    while (standin::qpc_now_us() < t0) ::Sleep(10);
  }
  for (int second = 1; second <= kCabinetSeconds; ++second) {
    if (run.each_second) run.each_second(started, second);
    const std::int64_t until = t0 + static_cast<std::int64_t>(second) * 1000000;
    while (standin::qpc_now_us() < until) ::Sleep(10);
  }
  const std::int64_t t1 = standin::qpc_now_us();
  // At most one save falls in a run shorter than the saves' 30 s.
  if (const auto saved = LastRegistrySave(standin::qpc_now_us(), FileTimeNow(), &figures->registry_bytes);
      saved && *saved >= t0 && *saved - kRegistrySaveUs <= t1)
    figures->registry_saved_us = saved;
  if (probe) {
    const bool ended = ::WaitForSingleObject(probe, 10000) == WAIT_OBJECT_0;
    ::CloseHandle(probe);
    if (!ended) {
      std::printf("%s: qova_call_probe.exe did not end\n", run.what);
      return false;
    }
  }
  if (run.after) run.after();
  RunUnix("/usr/bin/xdotool keydown Escape sleep 1.5 keyup Escape");
  if (!Ends(qova, 10000)) {
    std::printf("%s: qova_timed.exe did not end on the exit key\n", run.what);
    return false;
  }
  ::Sleep(2000);  // xdotool, which Wine does not wait for, lets the key go
  const OwnStamps stamps = ReadOwnStamps(cab.Read(qova::bench::kTickLogFile));
  std::int64_t last = -1;
  int ticks = 0;
  // Whether [from, to] meets the registry's save.
  auto meets_save = [&](std::int64_t from, std::int64_t to) {
    return figures->registry_saved_us && from <= *figures->registry_saved_us &&
           to >= *figures->registry_saved_us - kRegistrySaveUs;
  };
  for (const auto& [t, done] : stamps.ticks_us) {
    if (t < t0 || t > t1) continue;
    ++ticks;
    const auto work = static_cast<double>(done - t);
    figures->longest_tick_us = std::max(figures->longest_tick_us, work);
    if (!meets_save(t, done)) figures->apart_longest_tick_us = std::max(figures->apart_longest_tick_us, work);
    if (last >= 0) {
      const auto gap = static_cast<double>(t - last);
      figures->longest_gap_us = std::max(figures->longest_gap_us, gap);
      if (gap > kLongGapTicks * kTickUs) ++figures->gaps_over_5;
      if (!meets_save(last, t)) {
        figures->apart_longest_gap_us = std::max(figures->apart_longest_gap_us, gap);
        if (gap > kLongGapTicks * kTickUs) ++figures->apart_gaps_over_5;
      }
    }
    last = t;
  }
  figures->ticks_per_s = ticks / (static_cast<double>(t1 - t0) / 1e6);
  figures->t0_us = t0;
  // For matching a slow tick with a trace of another process taken on the
  // same clock (the counter is CLOCK_MONOTONIC_RAW under Wine): the ticks of
  // more work than the milliseconds it gives.
  // Beside each, with the probe, the longest of its loops that met the tick:
  // a stall of every caller's shows in both, one of qova's own in the tick.
  if (const char* slow = std::getenv("QOVA_BENCH_SLOW_TICKS")) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> loops =
        run.probe ? ProbeLoops(cab.Read("probe-loops.txt")) : std::vector<std::pair<std::int64_t, std::int64_t>>{};
    for (const auto& [t, done] : stamps.ticks_us) {
      if (t < t0 || t > t1 || static_cast<double>(done - t) <= std::atof(slow) * kTickUs) continue;
      std::printf("    slow tick at %lld us, %lld us of work", static_cast<long long>(t), static_cast<long long>(done - t));
      if (run.probe) {
        std::int64_t met = 0;
        for (const auto& [from, to] : loops)
          if (from < done && to > t) met = std::max(met, to - from);
        std::printf("; the probe's longest loop meeting it: %lld us", static_cast<long long>(met));
      }
      std::printf("\n");
    }
  }
  if (run.probe) {
    std::vector<std::pair<std::int64_t, std::int64_t>> in_run;
    for (const auto& tick : stamps.ticks_us)
      if (tick.first >= t0 && tick.first <= t1) in_run.push_back(tick);
    figures->probed = true;
    figures->probe = ProbeFiguresOf(cab.Read("probe-loops.txt"), in_run);
  }
  if (*run.counted_lines) {
    const std::string journal = cab.Read("qova.log");
    for (std::size_t at = 0; (at = journal.find(run.counted_lines, at)) != std::string::npos; ++at) ++figures->lines;
  }
  return true;
}

// The probe's line under qova's in the table, the same measures over the
// tick period, then its longest call of each kind and what held its slow
// loops.
void PrintProbe(const ProbeFigures& p) {
  std::printf("    %-56s %9.3f %13.2f %12.2f %11d\n", "beside it, the probe's own 1 ms loop (qova_call_probe.exe)",
              p.loops / (kCabinetSeconds * 1000.0), p.longest_loop_us / kTickUs, p.longest_gap_us / kTickUs,
              p.gaps_over_5);
  std::printf("      the probe's longest call of each kind / tick:");
  for (const auto& [name, us] : p.longest_calls_us) std::printf(" %s %.2f", name.c_str(), static_cast<double>(us) / kTickUs);
  std::printf("\n      its loops over %.0f ms of work: %d, held by:", kLongGapTicks, p.slow_loops);
  if (p.slow_held_by.empty()) std::printf(" none");
  for (const auto& [name, n] : p.slow_held_by) std::printf(" %s %d", name.c_str(), n);
  std::printf("\n      qova's ticks over %.0f ms of work: %d, of which %d while a loop of the probe's was over %.0f ms too\n",
              kLongGapTicks, p.qova_slow_ticks, p.qova_slow_ticks_with_probe_slow, kLongGapTicks);
}

// The runs of a cabinet at work, one after the other; false when one
// could not run.
bool CabinetRuns(double* idle_ticks_per_s) {
  const CabinetRun runs[] = {
      {"nothing happens (the bezel, no controller configured)", nullptr, true, nullptr, nullptr, "", false, true},
      {"cocktail mode, the player up changes every second", nullptr, true,
       [](Game& game, int second) { game.client->set_cell<std::uint8_t>(standin::cell::kActivePlayer, static_cast<std::uint8_t>(second % 2)); },
       nullptr, ""},
      {"the display changes to 1280x720 and back every second", nullptr, true,
       [](Game&, int second) {
         if (second % 2) SetScreen(1280, 720);
         else ::ChangeDisplaySettingsA(nullptr, 0);
       },
       [] { ::ChangeDisplaySettingsA(nullptr, 0); }, "display: the screen changed", false, true},
      {"JoyId 1 with no controller attached", [](Config& cfg) { cfg.at(qova::SettingsField::JoyId) = " 1 "; }, true,
       nullptr, nullptr, "", true},
      // Each tap of the exit key that is let go before ExitHoldMs is a line
      // of the log, written on the tick that sees it let go (the exit bar
      // shows meanwhile).
      {"a burst of log lines: the exit key tapped 20 times a second", [](Config& cfg) {
         cfg.at(qova::SettingsField::ExitHoldMs) = " 1000 ";
       }, true,
       [](Game&, int second) {
         if (second == 1) StartUnix("/usr/bin/xdotool key --repeat " + std::to_string(20 * (kCabinetSeconds - 2)) +
                                    " --delay 30 Escape");
       },
       nullptr, "exit hold: the exit control was let go"},
  };
  std::printf("a cabinet at work, each run %d s on qova's own clock (qova_timed.exe, the 1600x1200 bezel):\n",
              kCabinetSeconds);
  std::printf("  %-58s %9s %13s %12s %11s %6s\n", "", "ticks/s/1000", "longest tick", "longest gap", "gaps > 5", "lines");
  for (const CabinetRun& run : runs) {
    CabinetFigures f;
    if (!RunCabinet(run, &f)) return false;
    if (&run == &runs[0]) *idle_ticks_per_s = f.ticks_per_s;
    std::printf("  %-58s %9.3f %13.2f %12.2f %11d %6d\n", run.what, f.ticks_per_s / 1000.0, f.longest_tick_us / kTickUs,
                f.longest_gap_us / kTickUs, f.gaps_over_5, f.lines);
    if (f.probed) PrintProbe(f.probe);
    if (f.registry_saved_us)
      std::printf("    the Wine server saved its registry (system.reg, %.1f MB) %.3f s into the run; apart from its %.0f ms:"
                  " longest tick %.2f, longest gap %.2f, gaps > 5 %d\n",
                  static_cast<double>(f.registry_bytes) / 1e6,
                  static_cast<double>(*f.registry_saved_us - f.t0_us) / 1e6, kRegistrySaveUs / 1000.0,
                  f.apart_longest_tick_us / kTickUs, f.apart_longest_gap_us / kTickUs, f.apart_gaps_over_5);
  }
  std::printf("\n");
  return true;
}

// What each kind of call a tick makes costs here, made from this process to
// the running game: wall time and this process's CPU time per call.
void PrintCallCosts(const ProbeClient& game, const std::string& folder) {
  struct Cost {
    const char* what;
    double wall_us, cpu_us;
  };
  auto own_cpu_us = [] {
    FILETIME created, ended, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto us = [](FILETIME f) {
      return static_cast<double>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10.0;
    };
    return us(kernel) + us(user);
  };
  auto measure = [&](const char* what, auto call, int kCalls = 2000) {
    double cpu0 = own_cpu_us();
    std::int64_t t0 = standin::qpc_now_us();
    for (int i = 0; i < kCalls; ++i) call();
    std::int64_t t1 = standin::qpc_now_us();
    return Cost{what, static_cast<double>(t1 - t0) / kCalls, (own_cpu_us() - cpu0) / kCalls};
  };
  // The span of every cell a tick may read, ActivePlayer to Credits.
  static unsigned char block[standin::cell::kCredits + 2 - standin::cell::kActivePlayer];
  HANDLE process = game.process();
  MSG m;
  Cost costs[] = {
      measure("MsgWaitForMultipleObjectsEx, no wait", [&] {
        ::MsgWaitForMultipleObjectsEx(1, &process, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      }),
      measure("PeekMessage, empty queue", [&] { ::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); }),
      measure("GetKeyState", [] { ::GetKeyState(VK_SHIFT); }),
      measure("GetKeyboardState", [] {
        BYTE keys[256];
        ::GetKeyboardState(keys);
      }),
      measure("GetAsyncKeyState", [] { ::GetAsyncKeyState(VK_LEFT); }),
      measure("ReadProcessMemory, 2 bytes", [&] { game.read(standin::cell::kCredits, block, 2); }),
      measure("ReadProcessMemory, the tick's 41 KB", [&] { game.read(standin::cell::kActivePlayer, block, sizeof block); }),
      measure("WriteProcessMemory, 2 bytes", [&] {
        const std::int16_t none = 0;  // what qova keeps there while no key is held
        game.write(standin::cell::kInputBits, &none, 2);
      }),
      // A key the tick counter below does not count.
      measure("SendInput, one key", [] {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_F24;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(1, &input, sizeof input);
      }),
      // What a tick that saves the table adds: the old file kept as the
      // backup, the new one written, flushed and moved over it.
      measure("HIScore.dat save", [&] {
        static qova::win32::Win32Files files;
        static std::int32_t top = 0;
        qova::HighScoreTable table;
        table.high_score = ++top;
        qova::WriteTable(files, folder, table, false);
      }, 200),
      // A line of qova.log, as the tick writes one for a save, a lost
      // controller or the front taken: what the tick pays, handing it to
      // the log's writer; and the same waited for until the writer has
      // opened the file, appended it and closed it.
      measure("qova.log line, handed to its writer", [&] {
        static qova::win32::FileLog log(folder + "\\qova.log");
        log.Write(qova::runlog::SavedEvent(folder + qova::kHighScoreFile, "while playing (top score 101000)"));
      }, 200),
      measure("qova.log line, until in the file", [&] {
        static qova::win32::FileLog log(folder + "\\qova.log");
        log.Write(qova::runlog::SavedEvent(folder + qova::kHighScoreFile, "while playing (top score 101000)"));
        log.WaitWritten(1000);
      }, 200),
  };
  std::printf("cost per call here (wall, CPU of the caller):\n");
  for (const Cost& c : costs) std::printf("  %-38s %7.1f us  %6.1f us\n", c.what, c.wall_us, c.cpu_us);
  std::printf("\n");
}

int Run(bool cabinet_only) {
  std::printf("load average at start: %s\n", LoadAverage().c_str());
  double own_ticks_per_s = 0;
  if (!CabinetRuns(&own_ticks_per_s)) return 1;
  if (cabinet_only) {
    std::printf("load average at end:   %s\n", LoadAverage().c_str());
    return 0;
  }
  Cabinet cab;
  cab.Install("brambleton.exe");
  if (!InstallQova(cab, "qova.exe")) {
    std::printf("no qova.exe to measure\n");
    return 1;
  }
  cab.Write("qova.cfg", BenchConfig().Bytes());
  HANDLE qova = cab.StartQova();

  Game started = WaitForAttachedGame(5);
  if (!started) {
    std::printf("qova did not start and attach the game\n");
    return 1;
  }
  HWND window = started.window;
  ProbeClient& game = *started.client;
  ::SetForegroundWindow(window);
  WaitFor([&] { return ::GetForegroundWindow() == window; }, 3000);
  ::Sleep(3000);  // past the start-up work of the game and the desktop
  ::CreateDirectoryA((cab.folder() + "\\bench").c_str(), nullptr);
  PrintCallCosts(game, cab.folder() + "\\bench");
  ::Sleep(2000);  // until the game has taken the key events sent just now
  std::vector<UnixProcess> qova_unix = FindUnixProcesses("qova.exe");
  std::vector<UnixProcess> server = FindUnixProcesses("wineserver");
  if (server.empty()) server = FindUnixProcesses("wineserver64");
  if (qova_unix.size() != 1) {
    std::printf("found %zu qova processes of this prefix, not 1\n", qova_unix.size());
    return 1;
  }

  // Steady play, no key held.
  auto c_ups = [&] { return game.probe_field<std::uint32_t>(offsetof(Probe, key_up_count) + 4 * 'C'); };
  std::uint32_t ups0 = c_ups();
  double cpu0 = CpuSeconds(qova_unix[0]);
  double server0 = server.empty() ? 0 : CpuSeconds(server[0]);
  RecordMaker records(game);
  LogCollector steady_log;
  std::int64_t t0 = 0, t1 = 0;
  const TickGaps gaps = SteadyPlay(game, records, steady_log, &t0, &t1);
  std::uint32_t ups1 = c_ups();
  double cpu1 = CpuSeconds(qova_unix[0]);
  double server1 = server.empty() ? 0 : CpuSeconds(server[0]);
  double wall = static_cast<double>(t1 - t0) / 1e6;
  double ticks_per_second = (ups1 - ups0) / wall;

  // Real X key presses of an arrow key, held and released at uneven
  // moments so that they fall on every phase of the tick.
  std::string script = "/usr/bin/xdotool";
  std::uint32_t seed = 12345;
  int script_ms = 0;
  auto next_ms = [&seed, &script_ms] {
    seed = seed * 1664525u + 1013904223u;
    int ms = 25 + static_cast<int>((seed >> 16) % 36);
    script_ms += ms;
    return ms;
  };
  for (int i = 0; i < kPresses; ++i) {
    char step[96];
    std::snprintf(step, sizeof step, " keydown Left sleep 0.%03d keyup Left sleep 0.%03d", next_ms(), next_ms());
    script += step;
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<char> line(script.begin(), script.end());
  line.push_back('\0');
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("could not start xdotool: %lu\n", ::GetLastError());
    return 1;
  }
  // Wine runs a Unix program outside any Windows process: `pi` then holds
  // no handles of ours (hProcess null, the rest whatever Wine left there).
  if (pi.hProcess) {
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
  }
  LogCollector log;
  auto releases = [&log] {
    return std::count_if(log.keys.begin(), log.keys.end(),
                         [](const auto& k) { return k.second.vk == VK_LEFT && k.second.down == 0; });
  };
  for (DWORD start = ::GetTickCount();
       releases() < kPresses && ::GetTickCount() - start < static_cast<DWORD>(2 * script_ms + 5000);) {
    log.Collect(game);
    records.Tick();
    ::Sleep(50);
  }
  ::Sleep(100);
  log.Collect(game);

  int unmatched_down = 0, unmatched_up = 0;
  std::vector<double> press = Delays(log, VK_LEFT, true, 4, &unmatched_down);
  std::vector<double> release = Delays(log, VK_LEFT, false, 4, &unmatched_up);

  std::printf("load average at end:   %s\n\n", LoadAverage().c_str());
  std::printf("poll ticks per second / 1000:              %.3f   (qova's own clock, the run above where nothing happens)\n",
              own_ticks_per_s / 1000.0);
  std::printf("  as the game receives them:               %.3f   (%u C releases in %.2f s)\n",
              ticks_per_second / 1000.0, ups1 - ups0, wall);
  std::printf("key press to InputBits / tick:   median %.2f   p99 %.2f   max %.2f   (%zu presses, %d unmatched)\n",
              Percentile(press, 0.5) / kTickUs, Percentile(press, 0.99) / kTickUs, Percentile(press, 1.0) / kTickUs,
              press.size(), unmatched_down);
  std::printf("key release to InputBits / tick: median %.2f   p99 %.2f   max %.2f   (%zu releases, %d unmatched)\n",
              Percentile(release, 0.5) / kTickUs, Percentile(release, 0.99) / kTickUs,
              Percentile(release, 1.0) / kTickUs, release.size(), unmatched_up);
  std::printf("qova CPU / wall, steady play, no key held: %.3f   (%.2f s of CPU in %.2f s)\n", (cpu1 - cpu0) / wall,
              cpu1 - cpu0, wall);
  std::printf("  the Wine server meanwhile, for qova and the game: %.3f\n", (server1 - server0) / wall);
  const std::string journal = cab.Read("qova.log");
  int saves = 0;
  for (std::size_t at = 0; (at = journal.find("while playing", at)) != std::string::npos; ++at) ++saves;
  std::printf("HIScore.dat saves while measuring:         %d\n", saves);
  std::printf("longest gap between two ticks / tick as the game receives them: while saving %.2f   anywhere %.2f\n",
              gaps.while_saving_us / kTickUs, gaps.anywhere_us / kTickUs);

  // The orderly end, on the exit key.
  RunUnix("/usr/bin/xdotool key Escape");
  Ends(qova, 5000);

  // The same from qova's own clock: the gaps between its ticks while a save
  // runs, at normal speed and 200 ms slower; with the tick above, and with
  // the bindings as shipped, whose tick sends no key.
  for (bool coin_stream : {true, false}) {
    OwnGaps timed, slow;
    if (!OwnTicksRun("qova_timed.exe", coin_stream, &timed) ||
        !OwnTicksRun("qova_slow_save.exe", coin_stream, &slow))
      return 1;
    const char* tick = coin_stream ? "a C release every tick, as above" : "the bindings as shipped, no key sent";
    std::printf("qova's own ticks (qova_timed.exe), %s:\n", tick);
    PrintOwnGaps(timed);
    std::printf("the same with every save 200 ms slower (qova_slow_save.exe):\n");
    PrintOwnGaps(slow);
  }
  std::printf("load average at end:   %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace

// --cabinet: only the runs of a cabinet at work.
int main(int argc, char** argv) { return Run(argc > 1 && std::strcmp(argv[1], "--cabinet") == 0); }
