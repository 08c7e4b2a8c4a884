// The cabinet the unit tests of whole runs share: a folder with the game,
// its free-play copy and a taskbar, a game that maps every cell when it is
// started and shows its window, and App driven by the fake's loop as the
// shell drives it in the program.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/app.h"
#include "gamemem/game_map.h"
#include "gamemem/high_scores.h"
#include "platform/fake/fake_platform.h"
#include "settings/run_log.h"
#include "tests/common/default_config.h"

namespace qova::cabinet {

inline const std::string kFolder = "C:\\cab";
inline constexpr Hwnd kGame = 700;
inline constexpr Hwnd kTaskbar = 500;

// What the loop does after each handler: once the end is asked for, it runs
// its steps. The exit code, or nothing while the run goes on.
inline std::optional<int> EndsAfter(fake::FakeSystem& sys, App& app, const std::function<void()>& handler) {
  handler();
  if (!app.EndRequested()) return std::nullopt;
  return sys.RunEnd(app);
}

// The game's window shown by process `pid`, in front and taken over: qova's
// keys go to it from now on, as they go only to the game.
inline void GameInFront(fake::FakeSystem& sys, App& app, ProcessId pid, Hwnd window = kGame) {
  sys.windows[window] = {"RAROD Test Shell", "Brambleton", pid, 0x14CF0000, true, true, {0, 0, 488, 648}};
  sys.active = window;
  app.game().SetWindow(window);
}

class FakeCabinet {
 public:
  explicit FakeCabinet(std::string game_bytes = "MZ") {
    sys.PutFile(kFolder + "\\brambleton.exe", std::move(game_bytes));
    sys.PutFile(kFolder + "\\brambletonfp.exe", "MZ");
    sys.windows[kTaskbar] = {"Shell_TrayWnd", "", 9, 0, false, true, {0, 1040, 1920, 1080}};
    sys.on_start = [this](ProcessId pid) {
      game = pid;
      auto& memory = sys.processes[pid].memory;
      // The game's data from the first cell the poll reads to the last, in
      // one piece; the rest of the cells where they are.
      for (const Cell& c : cells::kAll) memory.Map(c.address, c.type == CellType::kText ? 20 : 4);
      memory.Map(cells::ActivePlayer.address, kTableEnd - cells::ActivePlayer.address);
      if (on_game_start) on_game_start(memory);
      // A new program's window takes the front as it opens.
      if (shows_window) {
        sys.windows[kGame] = {"RAROD Test Shell", "Brambleton", pid, 0x14CF0000, true, true, window};
        if (takes_front) sys.active = kGame;
      }
    };
  }

  void Config(const std::string& bytes) { sys.PutFile(kFolder + "\\qova.cfg", bytes); }
  // The load handler; its exit code when it ended the run.
  std::optional<int> Load(std::string_view arguments = "") {
    return EndsAfter(sys, app, [&] { app.Load(arguments); });
  }
  std::optional<int> Ends(const std::function<void()>& handler) { return EndsAfter(sys, app, handler); }
  // Start-up, then the loop until the run ends; `during(n)` runs at the n-th
  // wait on the game. The exit code.
  std::optional<int> Run(const std::function<void(int)>& during = {}) {
    if (auto code = Load()) return code;
    int waits = 0;
    sys.on_wait = [&, during] {
      if (during) during(++waits);
    };
    return sys.Run(app);
  }
  // The loop, after start-up, until `done` holds; false when the run ended
  // or `passes` went by first.
  bool RunUntil(const std::function<bool()>& done, int passes = 100000) {
    for (int i = 0; i < passes && !app.EndRequested(); ++i) {
      if (done()) return true;
      sys.Pass(app);
    }
    return !app.EndRequested() && done();
  }
  // Start-up and the loop until the game is attached.
  bool StartAndAttach() {
    if (Load()) return false;
    return RunUntil([this] { return app.phase() == Phase::kAttached; });
  }

  fake::FakeMemory& mem() { return sys.processes[game].memory; }
  // The events of the log so far that begin with none of the log's names.
  std::vector<std::string> Unnamed() const {
    std::vector<std::string> unnamed;
    for (const std::string& event : sys.journal)
      if (!runlog::Named(event)) unnamed.push_back(event);
    return unnamed;
  }
  bool TaskbarVisible() { return sys.windows[kTaskbar].visible; }
  bool GameRunning() { return sys.processes[game].running && sys.windows.count(kGame); }
  std::string Scores() {
    const std::string* file = sys.File(kFolder + kHighScoreFile);
    return file ? *file : "<none>";
  }
  int Writes(const std::string& path) {
    return static_cast<int>(std::count(sys.log.begin(), sys.log.end(), "WriteAtomic " + path));
  }

  fake::FakeSystem sys;
  App app{sys.platform(), kFolder, "9.9.9"};
  ProcessId game = 0;
  bool shows_window = true;
  // Its window takes the front as it opens.
  bool takes_front = true;
  Rect window{0, 0, 488, 648};
  // Runs when the game starts, once its memory is mapped.
  std::function<void(fake::FakeMemory&)> on_game_start;
};

}  // namespace qova::cabinet
