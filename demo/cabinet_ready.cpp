// cabinet_ready.exe <seconds> <lives>: waits until qova has taken over the
// stand-in game of the demo cabinet and the game has drawn itself since, so
// that the demo shows the cabinet only once it is complete. Then prints
//   attached x=<left> y=<top> w=<width> h=<height> xwindow=<id>
// (the game's client area on the screen, and the X window of the foreground
// window, which must have the X keyboard focus for keys to reach the
// cabinet) and exits 0. When the time runs out it names the step that did not
// happen and exits 1.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "standin/probe_client.h"

namespace {

DWORD g_deadline = 0;

bool Until(const std::function<bool()>& done) {
  for (;;) {
    if (done()) return true;
    if (static_cast<LONG>(::GetTickCount() - g_deadline) >= 0) return done();
    ::Sleep(20);
  }
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "cabinet_ready: %s\n", what.c_str());
  return 1;
}

// The style qova leaves on the game window: only WS_VISIBLE (the system
// itself adds WS_CLIPSIBLINGS to every top-level window).
bool Stripped(HWND w) {
  auto style = static_cast<DWORD>(::GetWindowLongA(w, GWL_STYLE));
  return (style & ~static_cast<DWORD>(WS_CLIPSIBLINGS)) == WS_VISIBLE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: cabinet_ready <seconds> <lives>");
  const int seconds = std::atoi(argv[1]);
  const auto lives = static_cast<std::int16_t>(std::atoi(argv[2]));
  g_deadline = ::GetTickCount() + static_cast<DWORD>(seconds) * 1000u;
  const std::string after = "after " + std::to_string(seconds) + " s ";

  HWND game = nullptr;
  if (!Until([&] { return (game = standin::find_window()) != nullptr; }))
    return Fail(after + "there is no game window (class \"" + std::string(standin::kWindowClass) + "\")");

  standin::ProbeClient client(standin::window_pid(game));
  if (!client.ok()) return Fail("cannot open the game's process: error " + std::to_string(::GetLastError()));
  if (!Until([&] { return client.probe() != nullptr; })) return Fail(after + "the game has not finished starting");

  if (!Until([&] { return Stripped(game); })) {
    char style[16];
    std::snprintf(style, sizeof style, "%08lx", static_cast<unsigned long>(::GetWindowLongA(game, GWL_STYLE)));
    return Fail(after + "qova has not taken over the game window (its style is " + style + ")");
  }

  // Attachment writes the configured lives last but one: once the game
  // itself has read them, the window is placed and the scores are loaded.
  if (!Until([&] {
        auto p = client.probe();
        return p && p->cells_seen.lives_setting == lives;
      }))
    return Fail(after + "the game has not got the configured lives (" + std::to_string(lives) + "), it has " +
                std::to_string(client.cell<std::int16_t>(standin::cell::kLivesSetting)));

  // A picture drawn after all of that is the one the demo shows.
  const auto paints = client.probe_field<std::uint32_t>(offsetof(standin::Probe, paint_count));
  ::RedrawWindow(game, nullptr, nullptr, RDW_INVALIDATE);
  if (!Until([&] { return client.probe_field<std::uint32_t>(offsetof(standin::Probe, paint_count)) != paints; }))
    return Fail(after + "the game has not drawn itself since it was taken over");

  RECT client_area{};
  ::GetClientRect(game, &client_area);
  POINT origin{0, 0};
  ::ClientToScreen(game, &origin);
  HWND front = ::GetForegroundWindow();
  const auto x_window = reinterpret_cast<std::uintptr_t>(::GetPropA(front ? front : game, "__wine_x11_whole_window"));
  std::printf("attached x=%ld y=%ld w=%ld h=%ld xwindow=%llu\n", static_cast<long>(origin.x),
              static_cast<long>(origin.y), static_cast<long>(client_area.right), static_cast<long>(client_area.bottom),
              static_cast<unsigned long long>(x_window));
  std::fflush(stdout);
  return 0;
}
