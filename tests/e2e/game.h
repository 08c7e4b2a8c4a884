// The stand-in game that qova started in a test cabinet, as tests and the
// benchmark reach it: its window, its process and its memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"

namespace qova::e2e {

struct Game {
  HWND window = nullptr;
  DWORD pid = 0;
  std::unique_ptr<standin::ProbeClient> client;

  explicit operator bool() const { return window != nullptr; }
  std::int16_t InputBits() const { return client->cell<std::int16_t>(standin::cell::kInputBits); }
  std::string CommandLine() const {
    auto p = client->probe();
    return p ? std::string(p->command_line) : std::string();
  }
};

// The game once its window exists and its probe block is up; no window when
// it does not start within `ms`.
inline Game WaitForGame(int ms = 15000) {
  Game g;
  WaitFor([&] { return (g.window = standin::find_window()) != nullptr; }, ms);
  if (!g.window) return g;
  g.pid = standin::window_pid(g.window);
  g.client = std::make_unique<standin::ProbeClient>(g.pid);
  if (!WaitFor([&] { return g.client->probe() != nullptr; }, 5000)) g.window = nullptr;
  return g;
}

// Whether qova has placed the game's window: it keeps only WS_VISIBLE of
// its style (the system itself adds WS_CLIPSIBLINGS to every top-level
// window).
inline bool StyleStripped(HWND window) {
  return (static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE)) & ~static_cast<DWORD>(WS_CLIPSIBLINGS)) ==
         WS_VISIBLE;
}

// The game once qova has taken it over: attachment writes the configured
// lives, and places the window at once or, when it rescales the game, once
// the game has taken its new scale.
inline Game WaitForAttachedGame(std::int16_t lives) {
  Game g = WaitForGame();
  if (g && !WaitFor([&] {
        return g.client->cell<std::int16_t>(standin::cell::kLivesSetting) == lives && StyleStripped(g.window);
      }, 10000))
    g.window = nullptr;
  return g;
}

}  // namespace qova::e2e
