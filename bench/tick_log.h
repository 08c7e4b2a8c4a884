// For the poll benchmark only: qova's own clock at each poll tick and at the
// start and end of each save, written beside qova.exe when the run ends, so
// that the benchmark sees the ticks themselves rather than what the game
// receives of them, and can tell whether a tick ever waits for the disk.
// Built into the benchmark's qova programs, never into the shipped qova.exe.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ports/ports.h"
#include "standin/probe.h"

namespace qova::bench {

// The file's name beside qova.exe. Its lines, in microseconds on the
// system-wide performance counter (the stand-in game's clock):
//   tick <from> <to>     one per poll tick, from its start to its end
//   save <from> <to>     one per save, from the tick that handed it to the
//                        writer to the end of its writes
inline constexpr char kTickLogFile[] = "bench-ticks.txt";

class TickLog {
 public:
  TickLog() {
    ticks_.reserve(kMaxTicks);
    saves_.reserve(kMaxSaves);
  }
  TickLog(const TickLog&) = delete;
  TickLog& operator=(const TickLog&) = delete;

  // From the loop's thread only; a full log keeps its first ticks.
  void TickBegan() {
    if (ticks_.size() < kMaxTicks) ticks_.push_back({Now(), 0});
  }
  void TickEnded() {
    if (!ticks_.empty() && ticks_.back().second == 0) ticks_.back().second = Now();
  }
  // From the loop's thread, as the tick hands a save to the writer.
  void SaveHanded() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (saves_.size() < kMaxSaves) saves_.push_back({Now(), 0});
  }
  // From the writer's thread, which takes the saves in the order handed.
  void SaveEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& save : saves_)
      if (save.second == 0) {
        save.second = Now();
        return;
      }
  }

  // A save still under way when the run ends is written as lasting to then.
  bool Write(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    for (const auto& [from, to] : ticks_)
      std::fprintf(f, "tick %lld %lld\n", static_cast<long long>(from), static_cast<long long>(to));
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [from, to] : saves_)
      std::fprintf(f, "save %lld %lld\n", static_cast<long long>(from), static_cast<long long>(to ? to : Now()));
    return std::fclose(f) == 0;
  }

 private:
  static constexpr std::size_t kMaxTicks = 600000;  // ten minutes of ticks
  static constexpr std::size_t kMaxSaves = 10000;
  static std::int64_t Now() {
    LARGE_INTEGER c, f;
    ::QueryPerformanceCounter(&c);
    ::QueryPerformanceFrequency(&f);
    return standin::qpc_to_us(c.QuadPart, f.QuadPart);
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> ticks_;
  std::mutex mutex_;
  std::vector<std::pair<std::int64_t, std::int64_t>> saves_;
};

// The loop's handlers with the start and end of every poll tick stamped;
// the log is written when the run is over.
class TimedLoop final : public LoopHandlers {
 public:
  TimedLoop(LoopHandlers& inner, TickLog& log, std::string path)
      : inner_(inner), log_(log), path_(std::move(path)) {}
  TimedLoop(const TimedLoop&) = delete;
  TimedLoop& operator=(const TimedLoop&) = delete;
  ~TimedLoop() override { log_.Write(path_); }

  bool OnQueryEndSession() override { return inner_.OnQueryEndSession(); }
  void OnEndSession(bool ending) override { inner_.OnEndSession(ending); }
  void OnDisplayChanged() override { inner_.OnDisplayChanged(); }
  void OnTimer(TimerId id) override {
    if (id != TimerId::kWFExit) return inner_.OnTimer(id);
    log_.TickBegan();
    inner_.OnTimer(id);
    log_.TickEnded();
  }
  void OnGameEnded(bool failed) override { inner_.OnGameEnded(failed); }
  void OnPass() override { inner_.OnPass(); }
  void OnQuit(int exit_code) override { inner_.OnQuit(exit_code); }
  bool EndRequested() const override { return inner_.EndRequested(); }
  std::optional<int> EndStep() override { return inner_.EndStep(); }

 private:
  LoopHandlers& inner_;
  TickLog& log_;
  std::string path_;
};

}  // namespace qova::bench
