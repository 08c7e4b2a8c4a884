// The service menu with the real qova.exe and the stand-in game under Wine:
// the service key (a real X key event) opens it; while it is open the game's
// InputBits stays 0 with the stick (the DirectInput double) pushed, and the
// stick and buttons move through it; free play turned on from it is in
// qova.cfg's line 30 and in force at once; it closes itself after 60 s
// without input; a PIN keeps it shut to the wrong moves; and its System page
// ends the run in order, the PC's shut-down asked for (harmlessly: the test
// sets QOVA_SHUTDOWN_DRY_RUN) and logged.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "control/service_layout.h"
#include "platform/win32/service_screen.h"
#include "settings/settings.h"
#include "standin/probe_client.h"
#include "tests/dinput8_double/script.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/controller_double.h"
#include "tests/e2e/game.h"
#include "tests/e2e/screenshot.h"

namespace qova::e2e {
namespace {

using dinput8_double::Controller;
namespace cell = standin::cell;

constexpr std::int16_t kLives = 5;  // written at attachment: the sign that it is over
constexpr std::uint32_t kJumpButton = 1u << 0, kFixButton = 1u << 1;  // the editor's defaults

// xdotool's words for a key pressed and let go, each held long enough for
// qova's tick to see it, one after the other in one command: Wine does not
// wait for a Unix program, so separate commands could overlap.
std::string Taps(const std::vector<std::string>& keys) {
  std::string command;
  for (const std::string& k : keys) command += "keydown " + k + " sleep 0.15 keyup " + k + " sleep 0.15 ";
  return command;
}

class ServiceMenu : public CabinetTest {
 protected:
  ~ServiceMenu() override {
    ::SetEnvironmentVariableA("QOVA_SHUTDOWN_DRY_RUN", nullptr);
    if (qova && ::WaitForSingleObject(qova, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(qova, 0);
      ::WaitForSingleObject(qova, 5000);
    }
  }
  // The cabinet with F2 as the service key and player 1's controller, once
  // qova has taken the game over and the game is in front.
  Game Start(const std::string& pin = "") {
    pads.Install({Controller{}});
    cfg.at(SettingsField::ExtraLives) = " 5 ";
    cfg.at(SettingsField::JoyId) = " 1 ";
    cfg.at(SettingsField::KeyService) = std::to_string(VK_F2);
    cfg.at(SettingsField::ServicePin) = pin;
    cfg.at(SettingsField::Lockdown) = "False";
    cab.Write("qova.cfg", cfg.Bytes());
    qova = cab.StartQova();
    Game g = WaitForAttachedGame(kLives);
    if (g && !WaitFor([&] { return ::GetForegroundWindow() == g.window; }, 10000)) g.window = nullptr;
    return g;
  }
  void Stick(std::int32_t x, std::int32_t y, std::uint32_t buttons = 0) {
    pads.script.controllers[0].x = x;
    pads.script.controllers[0].y = y;
    pads.script.controllers[0].buttons = buttons;
    pads.Change();
  }
  // A button of player 1's controller pressed and let go, each seen.
  void Button(std::uint32_t button) {
    Stick(5000, 5000, button);
    ::Sleep(150);
    Stick(5000, 5000);
    ::Sleep(150);
  }
  std::string CfgLine(SettingsField field) const {
    const std::string bytes = cab.Read("qova.cfg");
    const std::vector<std::string_view> lines = TextFileLines(bytes);
    const auto i = static_cast<std::size_t>(LineOf(field) - 1);
    return i < lines.size() ? std::string(lines[i]) : "<missing>";
  }
  bool LoggedWithin(const std::string& text, int ms) const {
    return WaitFor([&] { return cab.Read("qova.log").find(text) != std::string::npos; }, ms);
  }

  ControllerDouble pads{cab};
  HANDLE qova = nullptr;
};

TEST_F(ServiceMenu, TheServiceKeyOpensItTheGameGetsNothingAndFreePlayFromItIsInForce) {
  Game g = Start();
  ASSERT_TRUE(g) << cab.Read("qova.log");
  ASSERT_EQ(CfgLine(SettingsField::FreePlay), "False");
  // Before: the stick moves the game, and without free play the credits
  // stay as the game has them.
  ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 3));
  Stick(5000, 1000);
  ASSERT_TRUE(WaitFor([&] { return g.InputBits() == 1; }, 5000)) << "the stick up reaches the game";
  Stick(5000, 5000);
  ASSERT_TRUE(WaitFor([&] { return g.InputBits() == 0; }, 5000));
  EXPECT_EQ(g.client->cell<std::int16_t>(cell::kCredits), 3);

  ASSERT_TRUE(XCommandTo(g.window, Taps({"F2"})));
  ASSERT_TRUE(LoggedWithin("service: the menu is open", 10000)) << cab.Read("qova.log");

  // Jump opens the dip switches, the stick right turns free play on: the
  // game's word stays 0 all along, the stick held or not.
  std::int16_t seen = 0;
  auto watch = [&] { seen = static_cast<std::int16_t>(seen | g.InputBits()); };
  Stick(5000, 1000);
  ::Sleep(200);
  Stick(5000, 5000);
  Button(kJumpButton);
  Stick(9000, 5000);
  ASSERT_TRUE(WaitFor([&] {
    watch();
    return CfgLine(SettingsField::FreePlay) == "True";
  }, 10000)) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("service: free play changed from False to True")) << cab.Read("qova.log");
  // In force at once: the credits held.
  EXPECT_TRUE(WaitFor([&] {
    watch();
    return g.client->cell<std::int16_t>(cell::kCredits) == 99;
  }, 5000));
  ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 2));
  EXPECT_TRUE(WaitFor([&] {
    watch();
    return g.client->cell<std::int16_t>(cell::kCredits) == 99;
  }, 5000)) << "free play puts a spent credit back";
  watch();
  EXPECT_EQ(seen, 0) << "the game saw the stick while the menu was open";
  // Every other line as it was.
  const std::string written = cfg.Bytes();
  for (SettingsField f : kSettingsFields) {
    if (f == SettingsField::FreePlay) continue;
    EXPECT_EQ(CfgLine(f), std::string(TextFileLines(written)[static_cast<std::size_t>(LineOf(f) - 1)])) << NameOf(f);
  }

  // Fix It twice: back to the list, and closed; the stick moves the game again.
  Stick(5000, 5000);
  Button(kFixButton);
  Button(kFixButton);
  ASSERT_TRUE(LoggedWithin("service: the menu is closed", 10000)) << cab.Read("qova.log");
  Stick(9000, 5000);
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 8; }, 5000)) << g.InputBits();
  Stick(5000, 5000);
  EXPECT_EQ(::WaitForSingleObject(qova, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(ServiceMenu, AScreenshotShowsItOverTheGameAndItsCursorMoves) {
  using win32::ServiceScreen;
  constexpr int kTolerance = 24;
  auto of = [](COLORREF c) { return Colour{GetRValue(c), GetGValue(c), GetBValue(c)}; };
  Game g = Start();
  ASSERT_TRUE(g) << cab.Read("qova.log");
  // The page list of four, its hint, on the cabinet's monitor.
  const Rect screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  const ServiceLayout layout = LayOutService(screen, 4, false, true);
  auto band = [&](std::size_t line) {
    const Rect& r = layout.lines.at(line);
    return POINT{layout.panel.left + r.left + 2, layout.panel.top + (r.top + r.bottom) / 2};
  };
  auto is = [&](POINT at, COLORREF c) { return Near(Screenshot().At(at.x, at.y), of(c), kTolerance); };
  ASSERT_FALSE(is(band(1), ServiceScreen::kPanel)) << "the panel is there before the menu";

  ASSERT_TRUE(XCommandTo(g.window, Taps({"F2"})));
  ASSERT_TRUE(LoggedWithin("service: the menu is open", 10000)) << cab.Read("qova.log");
  EXPECT_TRUE(WaitFor([&] { return is(band(0), ServiceScreen::kChosenBand) && is(band(1), ServiceScreen::kPanel); },
                      5000))
      << "the menu is not over the game, the cursor on its first page";
  EXPECT_EQ(::GetForegroundWindow(), g.window) << "the menu took the front from the game";
  ASSERT_TRUE(XCommandTo(g.window, Taps({"Down"})));
  EXPECT_TRUE(WaitFor([&] { return is(band(1), ServiceScreen::kChosenBand) && is(band(0), ServiceScreen::kPanel); },
                      5000))
      << "the cursor did not move to Audits";
  ASSERT_TRUE(XCommandTo(g.window, Taps({"x"})));
  ASSERT_TRUE(LoggedWithin("service: the menu is closed", 10000)) << cab.Read("qova.log");
  EXPECT_TRUE(WaitFor([&] { return !is(band(1), ServiceScreen::kPanel) && !is(band(0), ServiceScreen::kChosenBand); },
                      5000))
      << "the menu stayed on the screen";
}

TEST_F(ServiceMenu, ItClosesItselfAfterAMinuteWithoutInput) {
  Game g = Start();
  ASSERT_TRUE(g) << cab.Read("qova.log");
  ASSERT_TRUE(XCommandTo(g.window, Taps({"F2"})));
  ASSERT_TRUE(LoggedWithin("service: the menu is open", 10000)) << cab.Read("qova.log");
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_TRUE(LoggedWithin("service: the menu closed after 60 s without input", 80000)) << cab.Read("qova.log");
  const auto after = std::chrono::steady_clock::now() - opened;
  EXPECT_GE(after, std::chrono::seconds(59));
  // The game has its input back.
  Stick(5000, 1000);
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 1; }, 5000)) << g.InputBits();
  Stick(5000, 5000);
}

TEST_F(ServiceMenu, WithAPinTheServiceKeyAndTheWrongMovesDoNotOpenItTheRightOnesDo) {
  Game g = Start("UDLR");
  ASSERT_TRUE(g) << cab.Read("qova.log");
  // The service key alone: the PIN's time runs out.
  ASSERT_TRUE(XCommandTo(g.window, Taps({"F2"})));
  ASSERT_TRUE(LoggedWithin("service: the PIN was not entered within 5 s; the menu stays closed", 15000))
      << cab.Read("qova.log");
  // The wrong moves.
  ASSERT_TRUE(XCommandTo(g.window, Taps({"F2", "Up", "Down", "Left", "Left"})));
  ASSERT_TRUE(LoggedWithin("service: a wrong PIN was entered; the menu stays closed", 15000)) << cab.Read("qova.log");
  EXPECT_FALSE(Logged("service: the menu is open")) << cab.Read("qova.log");
  // The game has its input back at once.
  Stick(5000, 1000);
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 1; }, 5000)) << g.InputBits();
  Stick(5000, 5000);
  // The right ones.
  ASSERT_TRUE(XCommandTo(g.window, Taps({"F2", "Up", "Down", "Left", "Right"})));
  EXPECT_TRUE(LoggedWithin("service: the menu is open", 15000)) << cab.Read("qova.log");
}

TEST_F(ServiceMenu, ExitToTheDesktopFromItEndsTheRunInOrder) {
  Game g = Start();
  ASSERT_TRUE(g) << cab.Read("qova.log");
  ASSERT_FALSE(TaskbarVisible());
  // System, Exit to the desktop, asked once more.
  ASSERT_TRUE(XCommandTo(g.window, Taps({"F2", "Down", "Down", "Down", "space", "Down", "Down", "space", "space"})));
  ASSERT_TRUE(Ends(qova, 20000)) << cab.Read("qova.log");
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  const std::string log = cab.Read("qova.log");
  const std::size_t confirmed = log.find("service: exit to the desktop: confirmed");
  const std::size_t saved = log.find("saved ", confirmed);
  const std::size_t end = log.find("end: the service menu's exit to the desktop");
  ASSERT_NE(confirmed, std::string::npos) << log;
  EXPECT_NE(saved, std::string::npos) << "the scores saved: " << log;
  EXPECT_NE(end, std::string::npos) << log;
  EXPECT_LT(saved, end);
  EXPECT_NE(cab.Read("HIScore.dat"), "");
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_FALSE(::IsWindow(g.window)) << "the game closed";
}

TEST_F(ServiceMenu, StartTheCabinetAgainEndsTheRunInOrderAndQovaStartsAgain) {
  Game g = Start();
  ASSERT_TRUE(g) << cab.Read("qova.log");
  const DWORD first_game = g.pid;
  ASSERT_TRUE(XCommandTo(g.window, Taps({"F2", "Down", "Down", "Down", "space", "Down", "space", "space"})));
  ASSERT_TRUE(Ends(qova, 20000)) << cab.Read("qova.log");
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kCabinetRestart));
  auto starts = [&] {
    const std::string log = cab.Read("qova.log");
    int n = 0;
    for (std::size_t at = log.find("start: game mode"); at != std::string::npos; at = log.find("start: game mode", at + 1))
      ++n;
    return n;
  };
  // The new run: its start in the log, after the old one's end, and the
  // game taken over again.
  ASSERT_TRUE(WaitFor([&] { return starts() == 2; }, 15000)) << cab.Read("qova.log");
  Game again = WaitForAttachedGame(kLives);
  ASSERT_TRUE(again) << cab.Read("qova.log");
  EXPECT_NE(again.pid, first_game);
  const std::string log = cab.Read("qova.log");
  const std::size_t asked = log.find("service: qova starts again once this run has gone");
  const std::size_t end = log.find("end: the service menu's start of the cabinet again");
  const std::size_t second = log.find("start: game mode", log.find("start: game mode") + 1);
  ASSERT_NE(asked, std::string::npos) << log;
  EXPECT_LT(asked, end);
  EXPECT_LT(log.find("exit code 11 (the cabinet starts again, as the service menu asked)"), second) << log;
  // The new run ends in order as its main window is asked to close.
  HWND main = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (main = ::FindWindowA("QovaMain", nullptr)) != nullptr; }, 5000));
  DWORD pid = 0;
  ::GetWindowThreadProcessId(main, &pid);
  HANDLE next = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  ASSERT_NE(next, nullptr);
  ::PostMessageA(main, WM_CLOSE, 0, 0);
  if (!Ends(next, 20000)) {
    ADD_FAILURE() << "the new run did not end: " << cab.Read("qova.log");
    ::TerminateProcess(next, 1);
    ::WaitForSingleObject(next, 5000);
  }
  ::CloseHandle(next);
  EXPECT_TRUE(Logged("end: the close command (Alt+F4) on the backdrop")) << cab.Read("qova.log");
  EXPECT_TRUE(TaskbarVisible());
}

TEST_F(ServiceMenu, ShutTheComputerDownIsAskedForOnceTheRunHasEndedInOrder) {
  // Nothing is shut down: the adapter only says it asked.
  ::SetEnvironmentVariableA("QOVA_SHUTDOWN_DRY_RUN", "1");
  Game g = Start();
  ASSERT_TRUE(g) << cab.Read("qova.log");
  // Asked once more: a press of Down cancels.
  ASSERT_TRUE(XCommandTo(g.window, Taps({"F2", "Down", "Down", "Down", "space", "Down", "Down", "Down", "space",
                                         "Down"})));
  ASSERT_TRUE(LoggedWithin("service: shut the PC down: cancelled", 10000)) << cab.Read("qova.log");
  EXPECT_EQ(::WaitForSingleObject(qova, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Up to it again, Jump twice.
  ASSERT_TRUE(XCommandTo(g.window, Taps({"space", "space"})));
  ASSERT_TRUE(Ends(qova, 20000)) << cab.Read("qova.log");
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kPcShutDown));
  const std::string log = cab.Read("qova.log");
  const std::size_t saved = log.find("saved ", log.find("service: shut the PC down: confirmed"));
  const std::size_t asked = log.find("service: the PC is asked to shut down");
  const std::size_t end = log.find("end: the service menu's shut-down of the PC");
  ASSERT_NE(asked, std::string::npos) << log;
  EXPECT_LT(saved, asked) << "the scores first";
  EXPECT_LT(asked, end);
  EXPECT_NE(log.find("exit code 12 (the PC shuts down, as the service menu asked)"), std::string::npos) << log;
  EXPECT_TRUE(TaskbarVisible());
}

}  // namespace
}  // namespace qova::e2e
