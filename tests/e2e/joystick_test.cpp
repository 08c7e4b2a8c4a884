// The real qova.exe with a game controller: under plain Wine there is none;
// with the DirectInput 8 test double beside qova.exe there are scripted ones,
// and the stand-in game shows what reached it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "joystick/presence.h"
#include "standin/probe_client.h"
#include "tests/dinput8_double/script.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/controller_double.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

using dinput8_double::Controller;
using standin::ProbeClient;
namespace cell = standin::cell;

// Presses (or releases) of `vk` the game has seen.
std::uint32_t KeyCount(const Game& g, unsigned vk, bool down) {
  auto p = g.client->probe();
  if (!p) return 0;
  return down ? p->key_down_count[vk] : p->key_up_count[vk];
}

// Real X key events, as a person at the keyboard gives them.
bool X(const std::string& xdotool_arguments) { return RunUnix("/usr/bin/xdotool " + xdotool_arguments); }

// A tick has run since the call: free play (on in the tests that ask) puts
// back the credits the game spent.
bool ATickRan(const Game& g) {
  return g.client->set_cell<std::int16_t>(cell::kCredits, 3) &&
         WaitFor([&] { return g.client->cell<std::int16_t>(cell::kCredits) == 99; }, 3000);
}

// The game's window in front, where the keys go.
bool Focus(const Game& g) {
  ::SetForegroundWindow(g.window);
  return WaitFor([&] { return ::GetForegroundWindow() == g.window; }, 3000);
}

std::uint32_t Buttons(std::initializer_list<int> held) {
  std::uint32_t bits = 0;
  for (int b : held) bits |= 1u << b;
  return bits;
}

class JoystickRun : public CabinetTest {
 protected:
  static constexpr std::int16_t kLives = 5;

  void SetUp() override {
    CabinetTest::SetUp();
    cfg.at(SettingsField::ExtraLives) = " 5 ";  // lives, the sign that attachment is over
  }
  void TearDown() override {
    X("keyup Left");
    CabinetTest::TearDown();
  }

  HANDLE Start(int joy_id) {
    cfg.at(SettingsField::JoyId) = " " + std::to_string(joy_id) + " ";
    cab.Write("qova.cfg", cfg.Bytes());
    return cab.StartQova();
  }

  // Sets controller `n`'s state and waits for InputBits to show `bits`.
  // Gives how long after the double signalled the change the game first saw
  // it (qova's own part: the wait loop waking, the read, the write), and
  // after the test made it, in ms; -1 when not measured.
  struct Delay {
    double from_signal = -1, from_change = -1;
  };
  Delay Expect(Game& g, int n, std::int32_t x, std::int32_t y, std::uint32_t hat, std::uint32_t buttons,
               std::int16_t bits, const char* what) {
    Controller& c = pads.script.controllers.at(static_cast<std::size_t>(n - 1));
    c.x = x;
    c.y = y;
    c.hat = hat;
    c.buttons = buttons;
    auto before = g.client->probe();
    std::uint32_t changes = before ? before->input_log_count : 0;
    std::size_t reported = pads.Report().size();
    std::int64_t at = pads.Change();
    EXPECT_TRUE(WaitFor([&] { return g.InputBits() == bits; }, 5000))
        << what << ": InputBits " << g.InputBits() << ", expected " << bits;
    Delay d;
    auto after = g.client->probe();
    if (!after || after->input_log_count == changes) return d;
    std::int64_t seen = after->input_log[changes % standin::kInputLogSize].qpc_us;
    d.from_change = static_cast<double>(seen - at) / 1000.0;
    auto signals = pads.Signals(n, reported);
    if (!signals.empty()) d.from_signal = static_cast<double>(seen - signals.front()) / 1000.0;
    return d;
  }

  ControllerDouble pads{cab};
};

constexpr std::uint32_t kCentred = dinput8_double::kHatCentred;

// Under plain Wine there is no game controller: the box, then the keyboard.
TEST_F(JoystickRun, NoControllerIsReportedAndTheKeyboardDrivesTheGame) {
  cfg.at(SettingsField::JoyId) = " 3 ";
  cab.Write("qova.cfg", cfg.Bytes());
  HANDLE qova = cab.StartQova();
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = ::FindWindowA("#32770", "Dolmerin")) != nullptr; }, 20000));
  EXPECT_EQ(MessageBoxText(box), "No joystick attached.");
  // Time enough for the start timer (half a second) to start the game, were
  // start-up not waiting for the box.
  ::Sleep(700);
  FILETIME box_closed;
  ::GetSystemTimeAsFileTime(&box_closed);
  ::PostMessageA(box, WM_COMMAND, IDOK, 0);

  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  // Start-up waited for the box: the game was started after it was closed.
  HANDLE game = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, g.pid);
  ASSERT_NE(game, nullptr);
  FILETIME created{}, exited{}, kernel{}, user{};
  ASSERT_TRUE(::GetProcessTimes(game, &created, &exited, &kernel, &user));
  ::CloseHandle(game);
  EXPECT_GE(::CompareFileTime(&created, &box_closed), 0) << "start-up waits for the box";
  EXPECT_EQ(::FindWindowA("#32770", "Dolmerin"), nullptr) << "shown once";

  // The keyboard drives the game: Left (the default KeyL) held and let go.
  ASSERT_TRUE(Focus(g));
  ASSERT_TRUE(X("keydown Left"));
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 4; }, 3000)) << g.InputBits();
  ASSERT_TRUE(X("keyup Left"));
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 0; }, 3000)) << g.InputBits();
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

TEST_F(JoystickRun, SecondOfTwoControllersIsPreparedAndDrivesInputBits) {
  Controller first;
  Controller second;
  second.slider = true;
  pads.Install({first, second});
  cfg.at(SettingsField::FreePlay) = "True";  // free play: the credits it puts back tell of the ticks
  HANDLE qova = Start(5);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);

  // The listing asks each for its device path; then the second is opened
  // by its instance GUID and prepared step by step, and the first is never
  // prepared.
  std::vector<std::string> setup = {"directinput version=0x800",
                                    "enum class=4 flags=1",
                                    "create 1",
                                    "get 1 path",
                                    "release 1",
                                    "create 2",
                                    "get 2 path",
                                    "release 2",
                                    "create 2",
                                    "format 2 joystick",
                                    "cooperate 2 flags=10 window=QovaMain",
                                    "objects 2 flags=3",
                                    "notify 2 on",
                                    "property 2 deadzone obj=0 how=1 value=2000",
                                    "property 2 deadzone obj=4 how=1 value=2000",
                                    "property 2 saturation obj=0 how=1 value=9500",
                                    "property 2 saturation obj=4 how=1 value=9500",
                                    "property 2 range obj=0 how=0 min=0 max=10000",
                                    "get 2 range obj=0 min=0 max=10000",
                                    "get 2 range obj=4 min=0 max=10000",
                                    "acquire 2"};
  auto report = pads.Report();
  ASSERT_GE(report.size(), setup.size());
  EXPECT_EQ(std::vector<std::string>(report.begin(), report.begin() + static_cast<long>(setup.size())), setup);
  EXPECT_EQ(pads.Reported("create 1"), 1);
  EXPECT_EQ(pads.Reported("format 1 joystick"), 0);
  EXPECT_EQ(pads.Reported("acquire 1"), 0);

  struct Step {
    std::int32_t x, y;
    std::uint32_t hat;
    std::initializer_list<int> held;
    std::int16_t bits;
    const char* what;
  } steps[] = {
      {7000, 5000, kCentred, {}, 8, "stick right"},
      {5000, 5000, kCentred, {}, 0, "centred"},
      {5000, 3000, kCentred, {}, 1, "stick up"},
      {3000, 3000, kCentred, {}, 5, "stick up-left"},
      {5000, 9000, kCentred, {}, 2, "stick down"},
      {6000, 4000, kCentred, {}, 0, "on the thresholds"},
      {5000, 5000, 27000, {}, 4, "hat left"},
      {5000, 5000, 4500, {}, 0, "hat up-right"},
      {9000, 5000, 9000, {}, 8, "stick and hat right"},
      {5000, 5000, kCentred, {0, 1}, 96, "jump and fix"},
      {5000, 5000, 0, {0}, 33, "hat up and jump"},
      {5000, 5000, kCentred, {}, 0, "released"},
  };
  std::vector<double> from_signal, from_change;
  for (const Step& s : steps) {
    Delay d = Expect(g, 2, s.x, s.y, s.hat, Buttons(s.held), s.bits, s.what);
    if (d.from_signal >= 0) from_signal.push_back(d.from_signal);
    if (d.from_change >= 0) from_change.push_back(d.from_change);
  }
  // The controller qova did not open changes nothing: the change of the one
  // it did open, made after it, arrives alone.
  pads.script.controllers[0].x = 9000;
  pads.Change();
  Expect(g, 2, 5000, 5000, kCentred, Buttons({0}), 32, "jump, after the other controller moved");

  // While a controller is in use the keyboard poll leaves InputBits alone,
  // whether a control key is held or not.
  Expect(g, 2, 9000, 5000, kCentred, 0, 8, "stick right again");
  ASSERT_TRUE(Focus(g));
  ASSERT_TRUE(X("keydown Left"));
  ASSERT_TRUE(WaitFor([&] { return KeyCount(g, VK_LEFT, true) > 0; }, 3000)) << "Left reached the game";
  ASSERT_TRUE(ATickRan(g));
  EXPECT_EQ(g.InputBits(), 8) << "Left held on the keyboard";
  ASSERT_TRUE(X("keyup Left"));
  ASSERT_TRUE(WaitFor([&] { return KeyCount(g, VK_LEFT, false) > 0; }, 3000)) << "Left let go";
  ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kInputBits, 0x40));
  ASSERT_TRUE(ATickRan(g));
  EXPECT_EQ(g.InputBits(), 0x40) << "no key held";

  for (auto* v : {&from_signal, &from_change}) std::sort(v->begin(), v->end());
  if (!from_signal.empty() && !from_change.empty())
    std::printf("controller change to InputBits over %zu changes: from the device's signal median %.2f ms, "
                "max %.2f ms; from the test's change median %.2f ms, max %.2f ms\n",
                from_signal.size(), from_signal[from_signal.size() / 2], from_signal.back(),
                from_change[from_change.size() / 2], from_change.back());
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

TEST_F(JoystickRun, ControllerWithoutYAxisLeavesUpAndDownToTheHat) {
  Controller pad;
  pad.y_axis = false;  // reads as 0, which would be Up if it counted
  pads.Install({pad});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  Expect(g, 1, 5000, 9000, 18000, 0, 2, "hat down");
  Expect(g, 1, 2000, 9000, kCentred, 0, 4, "stick left, y ignored");
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

TEST_F(JoystickRun, LostControllerIsAcquiredAgainAndKeepsDriving) {
  pads.Install({Controller{}});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  Expect(g, 1, 9000, 5000, kCentred, 0, 8, "stick right");

  pads.script.controllers[0].lose = 1;
  pads.Change();
  ASSERT_TRUE(WaitFor([&] { return pads.Reported("lost 1") == 1 && pads.Reported("acquire 1") == 2; }, 5000))
      << "lost " << pads.Reported("lost 1") << ", acquired " << pads.Reported("acquire 1");
  EXPECT_EQ(g.InputBits(), 8) << "the lost reading is dropped";
  Expect(g, 1, 5000, 1000, kCentred, 0, 1, "stick up after the loss");
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// A pad that keeps its own range (0..255) whatever is set drives the game by
// that range: qova reads the range back and builds the stick's thresholds
// on it, so its centre is neutral and each end a direction.
TEST_F(JoystickRun, PadKeepingItsOwnRangeDrivesTheGameByIt) {
  Controller pad;
  pad.range_min = 0;
  pad.range_max = 255;
  pad.keep_range = true;
  pad.x = pad.y = 127;
  pads.Install({pad});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  EXPECT_EQ(pads.Reported("property 1 range obj=0 how=0 min=0 max=10000 kept"), 1);
  EXPECT_EQ(pads.Reported("get 1 range obj=0 min=0 max=255"), 1) << "the range read back";
  struct Step {
    std::int32_t x, y;
    std::int16_t bits;
    const char* what;
  } steps[] = {{255, 127, 8, "right"},       {127, 127, 0, "centred"},        {0, 127, 4, "left"},
               {127, 0, 1, "up"},            {127, 255, 2, "down"},           {150, 110, 0, "inside the band"},
               {200, 40, 9, "up and right"}, {128, 128, 0, "centred again"}};
  for (const Step& s : steps) Expect(g, 1, s.x, s.y, kCentred, 0, s.bits, s.what);
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// A DirectInput call that fails is named in qova.log with its HRESULT: a
// refused cooperative level, a device path and a range that cannot be read
// back, after which the pad drives by the range set; then an acquisition
// refused at every look, told once while the keyboard drives.
TEST_F(JoystickRun, FailingDirectInputCallsAreNamedWithTheirHresult) {
  Controller pad;
  pad.fails = {{"SetCooperativeLevel", 0x80070006},  // E_HANDLE
               {"GetProperty", 0x80004001}};         // DIERR_UNSUPPORTED
  pads.Install({pad});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  Expect(g, 1, 9000, 5000, kCentred, 0, 8, "stick right, cooperation refused");
  Expect(g, 1, 5000, 5000, kCentred, 0, 0, "centred in the range set");
  Expect(g, 1, 5000, 3900, kCentred, 0, 1, "up past the range set's threshold");
  for (const char* line : {"controller: DirectInput SetCooperativeLevel on joystick 1 failed: 0x80070006 (E_HANDLE)",
                           "controller: DirectInput GetProperty(DIPROP_RANGE, X) on joystick 1 failed: 0x80004001 "
                           "(DIERR_UNSUPPORTED); its X axis is taken to report the range set, 0..10000",
                           "controller: DirectInput GetProperty(DIPROP_GUIDANDPATH) on joystick 1 failed: 0x80004001 "
                           "(DIERR_UNSUPPORTED); its device path is not known"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << cab.Read("qova.log");
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Ends(qova, 10000));
}

TEST_F(JoystickRun, AnAcquisitionRefusedAtEveryLookIsLoggedOnce) {
  Controller pad;
  pad.fails = {{"Acquire", 0x80070005}};  // DIERR_OTHERAPPHASPRIO
  pads.Install({pad});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  // Looked for again and again while it is refused.
  ASSERT_TRUE(WaitFor([&] { return pads.Reported("acquire 1 failed") >= 5; }, 10000))
      << pads.Reported("acquire 1 failed");
  const std::string log = cab.Read("qova.log");
  const std::string line = "controller: DirectInput Acquire on joystick 1 failed: 0x80070005 (DIERR_OTHERAPPHASPRIO)";
  std::size_t count = 0;
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << log;
  // Meanwhile the keyboard drives the game.
  ASSERT_TRUE(Focus(g));
  ASSERT_TRUE(X("keydown Left"));
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 4; }, 3000)) << g.InputBits();
  ASSERT_TRUE(X("keyup Left"));
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// Pulled out while pushed right with the coin held: nothing stays held, the
// keyboard drives the game, and plugged back in it drives the game again.
TEST_F(JoystickRun, PulledOutControllerHoldsNothingAndIsTakenUpWhenPluggedBack) {
  pads.Install({Controller{}});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  Expect(g, 1, 9000, 5000, kCentred, Buttons({6}), 8, "pushed right, coin held");
  ASSERT_TRUE(WaitFor([&] { return KeyCount(g, 'C', true) > 0; }, 5000));
  const std::uint32_t coin_ups = KeyCount(g, 'C', false);

  Controller& pad = pads.script.controllers[0];
  pad.plugged = false;
  pads.Change();
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 0; }, 1000)) << "InputBits " << g.InputBits();
  EXPECT_TRUE(WaitFor([&] { return KeyCount(g, 'C', false) > coin_ups; }, 1000)) << "the coin key let go";
  EXPECT_TRUE(WaitFor([&] { return pads.Reported("acquire 1 unplugged") >= 2; }, 3000))
      << "looked for again while it is out";

  // The keyboard drives the game meanwhile: Left (the default KeyL).
  ASSERT_TRUE(Focus(g));
  ASSERT_TRUE(X("keydown Left"));
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 4; }, 3000)) << g.InputBits();
  ASSERT_TRUE(X("keyup Left"));
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 0; }, 3000)) << g.InputBits();

  // Plugged back still pushed right.
  pad.plugged = true;
  pad.buttons = 0;
  pads.Change();
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 8; }, 2000)) << "InputBits " << g.InputBits();
  Expect(g, 1, 5000, 1000, kCentred, 0, 1, "stick up once it is back");

  EXPECT_TRUE(Logged("controller: joystick 1 lost")) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("controller: joystick 1 is back")) << cab.Read("qova.log");
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// Plugged back in, with the system's news of it as Windows broadcasts it:
// qova looks at once, from its next tick, not at its look every half a
// second. The proof is in the double's time stamps: the look that found
// the pad came sooner after the look before it than a look at the interval
// can. Should the test itself be so slow that a look at the interval comes
// between the plug and the news, it pulls the pad out and tries again.
TEST_F(JoystickRun, APadPluggedBackIsTakenUpAtOnceWhenTheSystemTellsOfIt) {
  pads.Install({Controller{}});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  Expect(g, 1, 5000, 5000, kCentred, 0, 0, "centred");
  Controller& pad = pads.script.controllers[0];
  auto losses_logged = [&] {
    const std::string log = cab.Read("qova.log"), line = "controller: joystick 1 lost";
    int n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  const double interval_look_ms = static_cast<double>(kJoyLookIntervalMs);
  std::optional<double> gap;
  for (int attempt = 1; attempt <= 3 && !(gap && *gap < 0.8 * interval_look_ms); ++attempt) {
    const int losses = losses_logged();
    pad.plugged = false;
    pad.x = 5000;
    pads.Change();
    ASSERT_TRUE(WaitFor([&] { return losses_logged() > losses; }, 5000))
        << "pulled out, attempt " << attempt;
    const int plugs = pads.Reported("plugged 1");
    pad.plugged = true;
    pad.x = 9000;  // right
    pads.Change();
    ASSERT_TRUE(WaitFor([&] { return pads.Reported("plugged 1") > plugs; }, 5000));
    EXPECT_GE(ControllerDouble::TellDeviceChange(::GetProcessId(qova)), 1) << "qova's main window took the news";
    ASSERT_TRUE(WaitFor([&] { return g.InputBits() == 8; }, 5000)) << "taken up, attempt " << attempt;
    gap = pads.GapBeforeLookAfterPlug(1, true);
    ASSERT_TRUE(gap) << "no look found it";
    std::printf("attempt %d: the look that found the pad came %.1f ms after the look before it\n", attempt, *gap);
  }
  EXPECT_LT(*gap, 0.8 * interval_look_ms) << "every time the pad was found by the look at the interval";
  EXPECT_TRUE(Logged("controller: joystick 1 is back (the system told of a device change)")) << cab.Read("qova.log");
  Expect(g, 1, 5000, 1000, kCentred, 0, 1, "stick up once it is back");
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// A cabinet whose controller is missing looks for it twice a second for the
// whole run, and none of those looks runs on the thread of qova's main
// window, which runs the poll tick: the listings and the device's creation
// are all made on one thread of the joystick port's own. Meanwhile the
// keyboard drives the game and the ticks run; once the pad is plugged in
// it is taken up.
TEST_F(JoystickRun, TheLooksForAMissingControllerRunOffTheTicksThread) {
  cfg.at(SettingsField::FreePlay) = "True";  // the credits it puts back tell of the ticks
  Controller pad;
  pad.plugged = false;
  pads.Install({pad});
  HANDLE qova = Start(1);
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = ::FindWindowA("#32770", "Dolmerin")) != nullptr; }, 20000));
  ::PostMessageA(box, WM_COMMAND, IDOK, 0);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  HWND main = ::FindWindowA("QovaMain", nullptr);
  ASSERT_NE(main, nullptr);
  const DWORD tick_thread = ::GetWindowThreadProcessId(main, nullptr);
  // The listings and creations since attachment.
  const std::size_t enums_before = pads.Threads("enum").size(), creations_before = pads.Threads("create").size();
  auto threads = [&](const std::string& what) {
    return pads.Threads(what, what == "enum" ? enums_before : creations_before);
  };
  ASSERT_TRUE(WaitFor([&] { return threads("enum").size() >= 4; }, 10000)) << "looked for again and again";

  // The keyboard drives the game and the ticks run meanwhile.
  ASSERT_TRUE(Focus(g));
  ASSERT_TRUE(X("keydown Left"));
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 4; }, 3000)) << g.InputBits();
  ASSERT_TRUE(X("keyup Left"));
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 0; }, 3000)) << g.InputBits();
  EXPECT_TRUE(ATickRan(g));

  pads.script.controllers[0].plugged = true;
  pads.script.controllers[0].x = 9000;
  pads.Change();
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 8; }, 5000)) << "taken up: " << g.InputBits();
  EXPECT_TRUE(Logged("controller: joystick 1 is back")) << cab.Read("qova.log");

  const std::vector<unsigned long> enums = threads("enum"), creations = threads("create");
  ASSERT_FALSE(creations.empty()) << "its device was made";
  for (const std::vector<unsigned long>* calls : {&enums, &creations})
    for (unsigned long thread : *calls) {
      EXPECT_NE(thread, tick_thread) << "a listing or a creation on the tick's thread";
      EXPECT_EQ(thread, enums.front()) << "all on the port's one thread";
    }
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// A pad Windows lists but DirectInput cannot create is missing, not
// driving: the keyboard moves the game, and the pad is looked for again
// until it can be created; then it drives.
TEST_F(JoystickRun, APadThatCannotBeCreatedLeavesTheGameToTheKeysUntilItCanBe) {
  Controller pad;
  pad.x = 9000;  // right
  pad.fails = {{"CreateDevice", 0x80040154}};  // DIERR_DEVICENOTREG
  pads.Install({pad});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  EXPECT_TRUE(WaitFor([&] { return Logged("controller: joystick 1 could not be opened; the keyboard drives the game"); },
                      5000))
      << cab.Read("qova.log");
  ASSERT_TRUE(Focus(g));
  ASSERT_TRUE(X("keydown Left"));
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 4; }, 3000)) << "the keys move the game: " << g.InputBits();
  ASSERT_TRUE(X("keyup Left"));
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 0; }, 3000)) << g.InputBits();
  const int refusals = pads.Reported("create 1 refused");
  EXPECT_TRUE(WaitFor([&] { return pads.Reported("create 1 refused") > refusals; }, 3000)) << "looked for again";

  pads.script.controllers[0].fails.clear();
  pads.Change();
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 8; }, 5000)) << "the pad drives once created: " << g.InputBits();
  EXPECT_TRUE(Logged("controller: joystick 1 is back")) << cab.Read("qova.log");
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// Two pads of one make report the same name, and the system may list them
// in the other order after a restart; the device path stays with the port.
// With player 1's path stored, player 1 keeps their pad in both orders: it
// moves the game, and its twin, held right all the while, does nothing.
TEST_F(JoystickRun, TwinPadsListedInTheOtherOrderKeepTheirPlayer) {
  const std::string kPort3 = "\\\\?\\hid#vid_16c0&pid_05e1#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  const std::string kPort4 = "\\\\?\\hid#vid_16c0&pid_05e1#7&3c4d5e&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  Controller mine, twin;
  mine.name = twin.name = "Arcade Stick";
  mine.path = kPort3;
  twin.path = kPort4;
  // A cocktail table: player 1's stick on port 3, player 2's on port 4,
  // stored with the numbers they had then.
  cfg.at(SettingsField::Cocktail) = "True";
  cfg.at(SettingsField::JoyPath) = kPort3;
  cfg.at(SettingsField::JoyId2) = " 2 ";
  cfg.at(SettingsField::JoyPath2) = kPort4;
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "listed in the other order" : "listed as when it was stored");
    pads.Install(swapped ? std::vector<Controller>{twin, mine} : std::vector<Controller>{mine, twin});
    HANDLE qova = Start(1);
    Game g = WaitForAttachedGame(kLives);
    ASSERT_NE(g.window, nullptr);
    const int p1 = swapped ? 2 : 1, p2 = swapped ? 1 : 2;
    // Player 1 up: their pad moves the game while player 2's twin is held right.
    pads.script.controllers.at(static_cast<std::size_t>(p2 - 1)).x = 9000;
    Expect(g, p1, 5000, 1000, kCentred, 0, 1, "player 1's pad up, its twin right");
    Expect(g, p1, 5000, 5000, kCentred, Buttons({0}), 32, "player 1's pad jumps");
    Expect(g, p1, 5000, 5000, kCentred, 0, 0, "player 1's pad let go");
    // Player 2 up: the twin on port 4 moves it while player 1's is held down.
    pads.script.controllers.at(static_cast<std::size_t>(p1 - 1)).y = 9000;
    ASSERT_TRUE(g.client->set_cell<std::uint8_t>(standin::cell::kActivePlayer, 1));
    Expect(g, p2, 1000, 5000, kCentred, 0, 4, "player 2's pad left, the other one down");
    Expect(g, p2, 5000, 5000, kCentred, 0, 0, "player 2's pad let go");
    // Only the swapped run says that the paths chose other numbers.
    EXPECT_EQ(Logged("controller: player 1: joystick 2 has the device path stored with JoyId 1 and is used in its "
                     "place"),
              swapped)
        << cab.Read("qova.log");
    EXPECT_EQ(Logged("controller: player 2: joystick 1 has the device path stored with JoyId2 2 and is used in its "
                     "place"),
              swapped)
        << cab.Read("qova.log");
    ::PostMessageA(g.window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Ends(qova, 10000));
  }
}

// Configured, nothing attached at start: told once, then the controller
// plugged in later drives the game.
TEST_F(JoystickRun, ControllerPluggedInAfterStartUpDrivesTheGame) {
  Controller pad;
  pad.plugged = false;
  pads.Install({pad});
  HANDLE qova = Start(1);
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = ::FindWindowA("#32770", "Dolmerin")) != nullptr; }, 20000));
  EXPECT_EQ(MessageBoxText(box), "No joystick attached.");
  ::PostMessageA(box, WM_COMMAND, IDOK, 0);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  EXPECT_EQ(pads.Reported("create 1"), 0);

  pads.script.controllers[0].plugged = true;
  pads.script.controllers[0].x = 9000;
  pads.Change();
  EXPECT_TRUE(WaitFor([&] { return g.InputBits() == 8; }, 2000)) << "InputBits " << g.InputBits();
  Expect(g, 1, 5000, 5000, 18000, 0, 2, "hat down");
  EXPECT_EQ(::FindWindowA("#32770", "Dolmerin"), nullptr) << "told once";
  EXPECT_EQ(pads.Reported("cooperate 1 flags=10 window=QovaMain"), 1) << "prepared as at start-up";

  EXPECT_TRUE(Logged("controller: none attached")) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("controller: joystick 1 is back")) << cab.Read("qova.log");
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// Both coin buttons bound and coin 1 held: the game sees C go down and no C
// up until the button is let go, whatever the poll's ticks do meanwhile.
TEST_F(JoystickRun, TwoCoinButtonsHoldCDownUntilTheButtonIsLetGo) {
  cfg.at(SettingsField::JoyC2) = " 3 ";  // JoyC1 is 6
  cfg.at(SettingsField::FreePlay) = "True";  // free play: the credits it puts back tell of the ticks
  pads.Install({Controller{}});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  const std::uint32_t downs = KeyCount(g, 'C', true), ups = KeyCount(g, 'C', false);
  pads.script.controllers[0].buttons = Buttons({6});
  pads.Change();
  ASSERT_TRUE(WaitFor([&] { return KeyCount(g, 'C', true) > downs; }, 5000)) << "C down";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ATickRan(g)) << "ticks run while coin 1 is held";
  EXPECT_EQ(KeyCount(g, 'C', false), ups) << "no C up while coin 1 is held";

  pads.script.controllers[0].buttons = 0;
  const std::int64_t let_go = pads.Change();
  ASSERT_TRUE(WaitFor([&] { return KeyCount(g, 'C', false) > ups; }, 5000)) << "C up once it is let go";
  auto p = g.client->probe();
  ASSERT_NE(p, nullptr);
  std::int64_t first_down = -1, first_up = -1;
  for (std::uint32_t i = 0; i < p->key_log_count && i < standin::kKeyLogSize; ++i) {
    const auto& e = p->key_log[i];
    if (e.vk != 'C') continue;
    if (e.down && first_down < 0) first_down = e.qpc_us;
    if (!e.down && first_down >= 0 && first_up < 0) first_up = e.qpc_us;
  }
  ASSERT_GE(first_down, 0);
  EXPECT_GE(first_up, let_go) << "the first C up after the press came "
                              << (first_up - first_down) / 1000 << " ms after it, before the button was let go";
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// Coin, start 1 and start 2 (buttons 6, 7 and 5 by default) reach the game
// as C, 1 and 2; then the exit button (4) ends the run in order.
TEST_F(JoystickRun, ButtonsSendCoinAndStartKeysAndTheExitButtonEndsTheRun) {
  pads.Install({Controller{}});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  ASSERT_TRUE(g.client->set_cell<std::int32_t>(cell::kHighScore, 4242));

  struct Press {
    int button;
    unsigned vk;
  } presses[] = {{6, 'C'}, {7, '1'}, {5, '2'}};
  for (const Press& p : presses) {
    auto before = g.client->probe();
    ASSERT_NE(before, nullptr);
    std::uint32_t downs = before->key_down_count[p.vk], ups = before->key_up_count[p.vk];
    pads.script.controllers[0].buttons = Buttons({p.button});
    pads.Change();
    EXPECT_TRUE(WaitFor([&] { return KeyCount(g, p.vk, true) > downs; }, 5000)) << p.vk;
    pads.script.controllers[0].buttons = 0;
    pads.Change();
    EXPECT_TRUE(WaitFor([&] { return KeyCount(g, p.vk, false) > ups; }, 5000)) << p.vk;
  }
  auto p = g.client->probe();
  std::vector<unsigned> order;
  for (std::uint32_t i = 0; i < p->key_log_count && i < standin::kKeyLogSize; ++i) {
    unsigned vk = p->key_log[i].vk;
    if (p->key_log[i].down && (vk == 'C' || vk == '1' || vk == '2') && (order.empty() || order.back() != vk))
      order.push_back(vk);
  }
  EXPECT_EQ(order, (std::vector<unsigned>{'C', '1', '2'}));

  HANDLE game = ::OpenProcess(SYNCHRONIZE, FALSE, g.pid);
  pads.script.controllers[0].buttons = Buttons({4});
  pads.Change();
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(::WaitForSingleObject(game, 10000), WAIT_OBJECT_0) << "the game closed on Alt+F4";
  ::CloseHandle(game);
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_EQ(cab.Read("HIScore.dat").substr(0, 8), " 4242 \r\n");
}

TEST_F(JoystickRun, ExitPairNeedsBothButtons) {
  cfg.at(SettingsField::JoyExit2) = " 3 ";    // second exit button
  cfg.at(SettingsField::ExitButtonsAnd) = "True";   // both needed
  pads.Install({Controller{}});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  Expect(g, 1, 9000, 5000, kCentred, Buttons({4}), 8, "one of the pair");
  ::Sleep(300);
  EXPECT_EQ(::WaitForSingleObject(qova, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "one button is not enough";
  HANDLE game = ::OpenProcess(SYNCHRONIZE, FALSE, g.pid);
  pads.script.controllers[0].buttons = Buttons({3, 4});
  pads.Change();
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(::WaitForSingleObject(game, 10000), WAIT_OBJECT_0);
  ::CloseHandle(game);
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_TRUE(FileExists(cab.Path("HIScore.dat")));
}

// An exit button stuck down as qova starts, with no hold time: the game
// starts and runs on, the log names the button, and only a press after it
// has been let go ends the run.
TEST_F(JoystickRun, AnExitButtonHeldAsQovaStartsEndsTheRunOnlyOncePressedAgain) {
  cfg.at(SettingsField::ExitHoldMs) = "0";
  Controller stuck;
  stuck.buttons = Buttons({4});
  pads.Install({stuck});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("exit hold: the exit control is held as the run starts (the exit button): it counts once it "
                     "is let go and pressed again"))
      << cab.Read("qova.log");
  Expect(g, 1, 5000, 5000, kCentred, Buttons({4, 0}), 32, "a jump beside the stuck button");
  EXPECT_EQ(::WaitForSingleObject(qova, 300), static_cast<DWORD>(WAIT_TIMEOUT)) << "held on, it does not count";
  Expect(g, 1, 5000, 5000, kCentred, 0, 0, "let go");
  EXPECT_EQ(::WaitForSingleObject(qova, 300), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(Logged("end: "));

  pads.script.controllers[0].buttons = Buttons({4});
  pads.Change();
  ASSERT_TRUE(Ends(qova, 10000)) << "pressed again";
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(Logged("end: the exit control"));
  EXPECT_TRUE(TaskbarVisible());
}

// With a hold time the exit button must be held that long: a tap is told
// and the run goes on; held, it ends the run in order.
TEST_F(JoystickRun, WithAHoldTimeTheExitButtonCountsOnlyOnceHeldForIt) {
  cfg.at(SettingsField::ExitHoldMs) = "1500";
  pads.Install({Controller{}});
  HANDLE qova = Start(1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_NE(g.window, nullptr);
  Expect(g, 1, 5000, 5000, kCentred, Buttons({4, 0}), 32, "the exit button, with a jump to show it was read");
  Expect(g, 1, 5000, 5000, kCentred, 0, 0, "let go at once");
  ASSERT_TRUE(WaitFor([&] { return Logged("exit hold: the exit control was let go after"); }, 5000))
      << cab.Read("qova.log");
  EXPECT_EQ(::WaitForSingleObject(qova, 300), static_cast<DWORD>(WAIT_TIMEOUT)) << "a tap does not end it";

  Expect(g, 1, 5000, 5000, kCentred, Buttons({4, 0}), 32, "held");
  EXPECT_EQ(::WaitForSingleObject(qova, 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "not yet held long enough";
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(Logged("end: the exit control"));
}

}  // namespace
}  // namespace qova::e2e
