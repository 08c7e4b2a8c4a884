// The editor's input test: what the game would see held, from the settings,
// the keys and the controller, by the cabinet's own rules; the controller
// pulled out and plugged back; and the editor's lines for the last run and
// the controller list.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "editor/input_test.h"
#include "editor/last_run.h"
#include "editor/setup_design.h"
#include "editor/settings_form.h"
#include "joystick/setup.h"
#include "platform/fake/fake_editor_system.h"
#include "platform/fake/fake_platform.h"
#include "settings/run_log.h"
#include "settings/settings.h"

namespace qova::editor {
namespace {

// Builds the held-key set by Windows virtual-key code: Keys({37, 40}) holds Left and Down, and an
// empty list holds nothing. The cast is there because the index is unsigned, so a negative code
// would turn into a huge index instead of being ignored.
KeyStates Keys(std::initializer_list<int> held) {
  KeyStates k;
  for (int vk : held) k.set(static_cast<std::size_t>(vk));
  return k;
}

// The defaults put the stick at 5000, the centre of the 0..10000 range the tests set, so Pad()
// alone asks for nothing. Arguments are positional: a case that wants only buttons still has to
// spell out the centre and kHatCentred first.
JoystickState Pad(std::int32_t x = 5000, std::int32_t y = 5000, std::uint32_t hat = kHatCentred,
                  std::initializer_list<int> buttons = {}) {
  JoystickState s;
  s.lX = x;
  s.lY = y;
  // Every hat is set to centred before the first one takes its value, because 0 is a real hat
  // position (up), not a neutral one. Without the fill, the remaining hats would read as pushed
  // up.
  s.rgdwPOV.fill(kHatCentred);
  s.rgdwPOV[0] = hat;
  // DirectInput marks a held button with the high bit of its byte, hence 0x80 and not 1. Button
  // numbers must stay within 0..31.
  for (int b : buttons) s.rgbButtons[static_cast<std::size_t>(b)] = 0x80;
  return s;
}

// Every function's text that says "pressed", joined.
std::string Pressed(const FunctionStates& states) {
  // The text follows the order of kGameFunctions, not the order in which keys or buttons were
  // given, so an expected string must list functions in that order: {27, 32} gives Jump before
  // Exit. With nothing pressed it stays empty.
  std::string out;
  for (GameFunction f : kGameFunctions)
    if (StateOf(states, f).Pressed()) out += (out.empty() ? "" : "; ") + FunctionText(f, StateOf(states, f));
  return out;
}

// The editor's defaults: Esc exits; C, C, 1, 2, Space, X and the arrows;
// buttons 0 jump, 1 fix, 6 coin 1, 7 start 1, 5 start 2, 4 exit.
TEST(SeenByGameTest, EachFunctionFromTheKeysAndTheControllerByTheCabinetsRules) {
  // kXY reports both axes and kXOnly reports X alone. Both keep a valid Y range, so the case with
  // Y at 1000 proves that the missing axis flag, not an unusable range, is what silences Y.
  constexpr JoyLayout kXY = kJoyLayoutXY;
  constexpr JoyLayout kXOnly{{true, false}, kJoySetRange, kJoySetRange};
  // A case is a change to the default settings, the keys held, the controller's reading and the
  // exact text expected. The change is a plain function pointer, so the lambdas given for it must
  // capture nothing. A pad of nullopt means no controller drives the game, which is different from
  // a centred Pad().
  struct Case {
    const char* what;
    void (*settings)(SettingsRecord&);
    KeyStates keys;
    std::optional<PadReading> pad;
    const char* expected;
  };
  auto none = [](SettingsRecord&) {};
  auto pad_1 = [](SettingsRecord& s) { s.JoyId = 1; };
  // The numbers are virtual-key codes: 37, 38 and 40 are arrows, 67 is C, 90 Z, 88 X, 13 Enter, 49
  // the digit 1, 27 Esc, 32 Space and 81 Q. A driving controller silences the arrows only: key 49
  // still gives Start 1 beside a pad. The stick limits are exclusive, so X at 6000 and Y at 4000
  // give nothing while 7000 gives Right.
  const std::vector<Case> cases = {
      {"nothing held", none, {}, std::nullopt, ""},
      {"an arrow without a controller", none, Keys({37}), std::nullopt, "Left: pressed (keyboard)"},
      {"up and down together", none, Keys({38, 40}), std::nullopt,
       "Up: pressed (keyboard); Down: pressed (keyboard)"},
      {"an arrow while a controller drives", pad_1, Keys({37}), PadReading{Pad(), kXY}, ""},
      {"C for both coins reaches the game as itself", none, Keys({67}), std::nullopt,
       "Coin 1: pressed (keyboard); Coin 2: pressed (keyboard)"},
      {"a coin key of its own", [](SettingsRecord& s) { s.KeyC1 = 90; s.KeyC2 = 88; }, Keys({90}), std::nullopt,
       "Coin 1: pressed (keyboard)"},
      {"coin 2 on C leaves the poll's coin step out, so coin 1's own key does nothing",
       [](SettingsRecord& s) { s.KeyC1 = 90; }, Keys({90}), std::nullopt, ""},
      {"start 1 on Enter", [](SettingsRecord& s) { s.KeyS1 = 13; }, Keys({13}), std::nullopt,
       "Start 1: pressed (keyboard)"},
      {"the game's own 1 while start 1 is elsewhere", [](SettingsRecord& s) { s.KeyS1 = 13; }, Keys({49}),
       std::nullopt, ""},
      {"exit and a key held with it", none, Keys({27, 32}), std::nullopt,
       "Jump: pressed (keyboard); Exit: pressed (keyboard)"},
      {"exit pair with AND, one key", [](SettingsRecord& s) { s.ExitKeysAnd = true; s.KeyExit2 = 81; }, Keys({27}),
       std::nullopt, ""},
      {"exit pair with AND, both keys", [](SettingsRecord& s) { s.ExitKeysAnd = true; s.KeyExit2 = 81; },
       Keys({27, 81}), std::nullopt, "Exit: pressed (keyboard)"},
      {"exit pair with OR: the second key alone does nothing", [](SettingsRecord& s) { s.KeyExit2 = 81; },
       Keys({81}), std::nullopt, ""},
      {"stick right", pad_1, {}, PadReading{Pad(7000), kXY}, "Right: pressed (controller)"},
      {"stick at the edge of the dead band", pad_1, {}, PadReading{Pad(6000, 4000), kXY}, ""},
      {"stick up-left", pad_1, {}, PadReading{Pad(3000, 3000), kXY},
       "Up: pressed (controller); Left: pressed (controller)"},
      {"no Y axis: Y is not looked at", pad_1, {}, PadReading{Pad(5000, 1000), kXOnly}, ""},
      {"hat right", pad_1, {}, PadReading{Pad(5000, 5000, 9000), kXY}, "Right: pressed (controller)"},
      {"hat on a diagonal", pad_1, {}, PadReading{Pad(5000, 5000, 4500), kXY}, ""},
      {"jump and coin 1 buttons", pad_1, {}, PadReading{Pad(5000, 5000, kHatCentred, {0, 6}), kXY},
       "Jump: pressed (controller); Coin 1: pressed (controller)"},
      {"exit button alone", pad_1, {}, PadReading{Pad(5000, 5000, kHatCentred, {4}), kXY},
       "Exit: pressed (controller)"},
      {"exit buttons with AND, one held", [](SettingsRecord& s) { s.JoyId = 1; s.ExitButtonsAnd = "True"; s.JoyExit2 = 3; },
       {}, PadReading{Pad(5000, 5000, kHatCentred, {4}), kXY}, ""},
      {"exit buttons with AND, both held",
       [](SettingsRecord& s) { s.JoyId = 1; s.ExitButtonsAnd = "True"; s.JoyExit2 = 3; }, {},
       PadReading{Pad(5000, 5000, kHatCentred, {3, 4}), kXY}, "Exit: pressed (controller)"},
      {"start 1 from both", pad_1, Keys({49}), PadReading{Pad(5000, 5000, kHatCentred, {7}), kXY},
       "Start 1: pressed (keyboard and controller)"},
      // The one key rule: the game's key is down while any control bound to
      // it is held, so each held control shows, whichever else is bound.
      {"two coin buttons, coin 1 held", [](SettingsRecord& s) { s.JoyId = 1; s.JoyC2 = 3; }, {},
       PadReading{Pad(5000, 5000, kHatCentred, {6}), kXY}, "Coin 1: pressed (controller)"},
      {"two coin buttons, coin 2 held", [](SettingsRecord& s) { s.JoyId = 1; s.JoyC2 = 3; }, {},
       PadReading{Pad(5000, 5000, kHatCentred, {3}), kXY}, "Coin 2: pressed (controller)"},
      {"two coin buttons on keys of their own, coin 1 held",
       [](SettingsRecord& s) { s.JoyId = 1; s.JoyC2 = 3; s.KeyC1 = 90; s.KeyC2 = 88; }, {},
       PadReading{Pad(5000, 5000, kHatCentred, {6}), kXY}, "Coin 1: pressed (controller)"},
      {"coin 1's key and coin 2's button", [](SettingsRecord& s) { s.JoyId = 1; s.JoyC2 = 3; s.KeyC1 = 90; s.KeyC2 = 88; },
       Keys({90}), PadReading{Pad(5000, 5000, kHatCentred, {3}), kXY},
       "Coin 1: pressed (keyboard); Coin 2: pressed (controller)"},
      {"start 1's own key and its button", [](SettingsRecord& s) { s.JoyId = 1; s.KeyS1 = 13; }, Keys({13}),
       PadReading{Pad(5000, 5000, kHatCentred, {7}), kXY}, "Start 1: pressed (keyboard and controller)"},
      {"an unbound button does nothing", [](SettingsRecord& s) { s.JoyId = 1; s.JoyS2 = -1; }, {},
       PadReading{Pad(5000, 5000, kHatCentred, {5}), kXY}, ""},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh defaults, so a key or button rebound by one case can't leak into
    // the next.
    SettingsRecord s = DefaultSettings();
    c.settings(s);
    // The whole joined text is compared, so a function that shows as pressed without being
    // expected fails the case just as a missing one does.
    EXPECT_EQ(Pressed(SeenByGame(s, c.keys, c.pad)), c.expected) << c.what;
  }
}

TEST(InputTestTextTest, RawStateAndControllerItems) {
  // A function with an empty state yields its bare name, not an empty string. That is why
  // Pressed() above asks the state first instead of testing the text.
  EXPECT_EQ(FunctionText(GameFunction::kStart1, {}), "Start 1");
  // Button 31 is the last one a reading holds, so this covers both ends of the range as well as
  // the separator.
  EXPECT_EQ(ButtonsText(Pad(5000, 5000, kHatCentred, {0, 7, 31})), "Buttons held: 0, 7, 31");
  EXPECT_EQ(ButtonsText(Pad()), "Buttons held: none");
  // The centre and thresholds are those of the range in force.
  const struct {
    // The limits lie a tenth of the travel on either side of the centre. For 0..10000 that is 5000
    // less and plus 1000, so 4000 and 6000; for 0..255 it is 127.5 less and plus 25.5, so 102 and
    // 153, with the centre shown rounded down as 127. A range such as 5..5 has no travel and
    // therefore no limits to show.
    JoyLayout layout;
    const char* text;
  } sticks[] = {
      {kJoyLayoutXY, "Stick: X 7000, Y 3000 (centre 5000, counts below 4000 or above 6000)"},
      {{{true, false}, kJoySetRange, kJoySetRange}, "Stick: X 7000 (centre 5000, counts below 4000 or above 6000)"},
      {{{true, true}, {0, 255}, {0, 255}}, "Stick: X 7000, Y 3000 (centre 127, counts below 102 or above 153)"},
      {{{true, true}, {5, 5}, {0, 255}}, "Stick: X 7000, Y 3000 (X reports 5..5: no direction)"},
      {{{}, kJoySetRange, kJoySetRange}, "Stick: none"},
  };
  // One reading serves all the layouts, so only the layout can change the text. The raw 7000 and
  // 3000 are printed even where the layout says 0..255: the text reports what was read and doesn't
  // clip it to the range.
  for (const auto& s : sticks) EXPECT_EQ(StickText(Pad(7000, 3000), s.layout), s.text);
  EXPECT_EQ(HatText(kHatCentred), "Hat: centred");
  // Hat positions are hundredths of a degree clockwise from up, so 27000 is 270 degrees, which is
  // left, and 4500 is 45 degrees, between up and right.
  EXPECT_EQ(HatText(27000), "Hat: 27000 (left)");
  EXPECT_EQ(HatText(4500), "Hat: 4500 (a diagonal: the game takes none)");
  EXPECT_EQ(JoyIdItem(1, "Test Pad"), "1: Test Pad");
  // A missing name still gives an item with its number, so a controller that is away can stay
  // selectable in the list.
  EXPECT_EQ(JoyIdItem(2, std::nullopt), "2: nothing attached");

  fake::FakeEditorSystem sys;
  // Only two names are known to the fake. That makes 200 a valid code without a name, which must
  // fall back to its number.
  sys.names = {{27, "Esc"}, {101, "Num 5"}};
  // The labels come from the text as typed. Blanks around a number are accepted, 0 means that no
  // key is bound, and 256 is the first number past the valid codes. Words and an empty box are
  // told apart from 0: they are not a key code at all.
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"27", "Esc"}, {" 101 ", "Num 5"}, {"0", "no key"}, {"200", "key 200"}, {"256", "not a key code"},
      {"-1", "not a key code"}, {"Esc", "not a key code"}, {"", "not a key code"}};
  for (const auto& [text, label] : labels) EXPECT_EQ(KeyLabel(text, sys), label) << text;
}

// The test follows the controls as they are, saved or not, and leaves them
// as they are.
TEST(InputTestTextTest, SettingsOnScreenAreTheUnsavedControls) {
  // The form is loaded with the defaults and then changed without saving, so any value found below
  // that differs from the defaults can only have come from the controls.
  SettingsForm form;
  form.Load(DefaultSettings());
  form.SetText(Ctl::txtJ, "65");
  // The list position is the JoyId itself: index 2 is read back as 2, which leaves index 0 for
  // using no controller.
  form.SetListIndex(Ctl::cmbJoyId, 2);
  form.SetValue(Ctl::chkExJAnd, 1);
  // Fullscreen is ticked together with a zoom choice so that the last check has something to
  // catch: collecting the settings must not write an adjusted zoom back into the form.
  form.SetValue(Ctl::chkFullscreen, 1);
  form.SetListIndex(Ctl::cmbZoom, 0);
  const SettingsRecord s = SettingsOnScreen(form);
  // The box holds the text 65, and the record must hold the number, so the conversion is covered
  // along with the reading.
  EXPECT_EQ(s.KeyJ, 65);
  EXPECT_EQ(s.JoyId, 2);
  EXPECT_TRUE(s.ExitButtonsAndSet());
  EXPECT_EQ(form.ListIndex(Ctl::cmbZoom), 0) << "the window's zoom stays as chosen";
}

// The live test on the cabinet's own fake controllers and clock.
class LiveInputTest : public ::testing::Test {
 protected:
  // The body runs after the members are initialised, so this overrides the JoyId of the default
  // settings. A test that needs another number changes the settings before its first Tick.
  LiveInputTest() { settings.JoyId = 1; }
  // Adds a slot to the fake system. PlugController, UnplugController and LoseController count
  // slots from 1, while sys.controllers counts from 0. The number in the view's text is neither:
  // it is the place among the controllers plugged in, so a slot added with plugged false takes no
  // number until it is plugged.
  void Attach(const char* product, bool plugged = true) {
    sys.controllers.emplace_back();
    sys.controllers.back().product = product;
    sys.controllers.back().state = Pad();
    sys.controllers.back().plugged = plugged;
  }
  // Moves the fake clock first and then ticks, so the tick sees the new time. The settings are
  // handed over each time, so a change made between two ticks takes effect at the next. The result
  // refers to the view inside the test object: a reference kept from one Tick shows the state
  // after later ones too, and the tests below rely on that.
  const InputTestView& Tick(std::int64_t ms) {
    sys.now_ms += ms;
    return test.Tick(settings);
  }

  // The order of these members matters: the input test is constructed from sys, so sys has to be
  // declared before it and outlive it. The same fake fills all three system parameters, and 0x1234
  // is an arbitrary window handle that a later check looks for on the controller.
  fake::FakeSystem sys;
  InputTest test{sys, sys, sys, 0x1234};
  SettingsRecord settings = DefaultSettings();
};

TEST_F(LiveInputTest, FollowsTheChosenControllerPulledOutAndPluggedBack) {
  Attach("Arcade Stick");
  sys.controllers[0].state = Pad(5000, 5000, kHatCentred, {7});
  const InputTestView& v = Tick(20);
  EXPECT_EQ(v.controller, "Controller 1: Arcade Stick");
  EXPECT_EQ(v.buttons, "Buttons held: 7");
  EXPECT_TRUE(StateOf(v.functions, GameFunction::kStart1).controller);
  EXPECT_EQ(sys.controllers[0].window, Hwnd{0x1234}) << "prepared for the test's window";
  // The count so far is kept so that later checks are relative to it and don't depend on how many
  // listings the first tick needed.
  const int listings = sys.listings;
  Tick(20);
  EXPECT_EQ(sys.listings, listings) << "a controller that is there is only read";

  // From here v is not assigned again; each Tick refreshes the view it refers to.
  sys.UnplugController(1);
  Tick(20);
  EXPECT_EQ(v.controller, "Controller 1 was pulled out: the keyboard drives the game until it is plugged back in.");
  EXPECT_EQ(v.buttons, "");
  EXPECT_FALSE(StateOf(v.functions, GameFunction::kStart1).Pressed()) << "nothing stays held from a controller gone";
  // Left is held only after the loss was shown, so the check proves that the arrows, silent while
  // a controller drives, count again once it is gone.
  sys.held = {37};
  EXPECT_TRUE(StateOf(Tick(20).functions, GameFunction::kLeft).keyboard) << "the keyboard drives meanwhile";

  // Looked for twice a second by the cabinet's rules: acquired again twice,
  // then the controllers listed afresh.
  for (int look = 1; look <= 3; ++look) {
    // Each round has one tick too early for a look and one that is due. Counting from the start of
    // the test, the loss shows at 60 ms; the ticks then come at 100 and 580, 600 and 1080, 1100
    // and 1580. Only the second of each pair is at least 500 ms after the loss or the previous
    // look.
    Tick(20);
    Tick(480);
    // The first two looks leave the count alone because they only try to acquire the device
    // already held. The third lists, which adds exactly one.
    EXPECT_EQ(sys.listings, listings + (look == 3 ? 1 : 0)) << "look " << look;
    EXPECT_EQ(v.controller, "Controller 1 was pulled out: the keyboard drives the game until it is plugged back in.");
  }

  // The stick is already pushed right when the controller returns. The next look is due after 500
  // ms, and the same tick must both name the controller and show its direction, without waiting
  // for a further change.
  sys.PlugController(1, Pad(7000));
  Tick(500);
  EXPECT_EQ(v.controller, "Controller 1: Arcade Stick");
  EXPECT_EQ(Pressed(v.functions), "Right: pressed (controller)");
}

// A lost reading is dropped, as the cabinet drops it: the state shown is
// the last one read until a fresh read.
TEST_F(LiveInputTest, AReadingLostAndAcquiredAgainIsDropped) {
  Attach("Arcade Stick");
  sys.controllers[0].state = Pad(7000);
  EXPECT_EQ(Pressed(Tick(20).functions), "Right: pressed (controller)");
  // The stick moves to the left before the loss, so a test that showed the reading taken after
  // acquiring again would say Left here. The expected Right can only be the reading from the tick
  // before.
  sys.controllers[0].state = Pad(3000);
  sys.LoseController(1);
  const InputTestView& v = Tick(20);
  EXPECT_EQ(v.controller, "Controller 1: Arcade Stick") << "acquired again at once";
  EXPECT_EQ(Pressed(v.functions), "Right: pressed (controller)") << "the reading after the loss is dropped";
  // No time beyond an ordinary tick is needed: the controller was acquired again at the loss, so
  // the next read is a normal one and brings the new position.
  EXPECT_EQ(Pressed(Tick(20).functions), "Left: pressed (controller)");
}

// The same controller is taken up when it is back, wherever it is listed
// now, as the cabinet takes it; not whichever now has its old number.
TEST_F(LiveInputTest, TheSameControllerIsTakenUpWhereverItIsListedNow) {
  Attach("Pad A");
  Attach("Pad B");
  Attach("Pad C");
  // The number picks the pad only for the first take-up. After that the device itself is
  // remembered, which the rest of the test depends on.
  settings.JoyId = 2;
  EXPECT_EQ(Tick(20).controller, "Controller 2: Pad B");
  // With slots 1 and 2 out, Pad C is the only one left. It must not be taken at the loss, although
  // a choice by number would lower 2 to the count of 1 and pick it.
  sys.UnplugController(1);
  sys.UnplugController(2);
  EXPECT_EQ(Tick(20).controller, "Controller 2 was pulled out: the keyboard drives the game until it is plugged back in.");
  // Two looks ask it to acquire again while it is out; the third lists.
  Tick(500);
  Tick(500);
  // Pad B returns before the look that lists, so the list is Pad B, Pad C. JoyId 2 would now mean
  // Pad C; the remembered device wins and is shown under its new number, 1.
  sys.PlugController(2, Pad(7000));
  Tick(500);
  EXPECT_EQ(test.view().controller, "Controller 1: Pad B");
  EXPECT_EQ(Pressed(test.view().functions), "Right: pressed (controller)");
  // One more interval passes with JoyId still 2 and Pad C listed as 2, to show that a controller
  // that is there is not chosen afresh.
  Tick(500);
  EXPECT_EQ(test.view().controller, "Controller 1: Pad B") << "kept, not traded for Pad C";
}

// As the cabinet starts: the pad with the stored path, wherever it is
// listed, before the one JoyId numbers; the number when it is not there.
TEST_F(LiveInputTest, ThePadWithTheStoredPathIsTestedBeforeTheNumber) {
  Attach("Arcade Stick");
  Attach("Arcade Stick");
  // Both pads carry the same product name, so only the path and the stick can tell them apart: the
  // first is pushed left, the second right. The stored path belongs to the second while JoyId is
  // 1, so path and number disagree on purpose.
  sys.controllers[0].path = "\\\\?\\hid#port4";
  sys.controllers[1].path = "\\\\?\\hid#port3";
  sys.controllers[0].state = Pad(3000);
  sys.controllers[1].state = Pad(7000);
  settings.JoyPath = "\\\\?\\hid#port3";
  const InputTestView& v = Tick(20);
  EXPECT_EQ(v.controller, "Controller 2: Arcade Stick") << "not standing in: it is the one stored";
  EXPECT_EQ(Pressed(v.functions), "Right: pressed (controller)");
  // A path that no attached pad has makes the choice fall back to JoyId 1. The new choice is made
  // on the very next tick, 20 ms later, because the settings changed; it doesn't wait for the look
  // at the interval.
  settings.JoyPath = "\\\\?\\hid#elsewhere";
  EXPECT_EQ(Tick(20).controller, "Controller 1: Arcade Stick");
  EXPECT_EQ(Pressed(v.functions), "Left: pressed (controller)");
}

// As the cabinet: a number past the last attached takes the last, which
// stands in until the chosen one is there; the system's news of it makes
// the next tick take it up.
TEST_F(LiveInputTest, ANumberPastTheLastAttachedTakesTheLastUntilTheChosenIsThere) {
  Attach("Arcade Stick");
  Attach("Pad Two", false);
  settings.JoyId = 2;
  EXPECT_EQ(Tick(20).controller, "Controller 1: Arcade Stick (the last one attached; none is attached as 2)");
  sys.PlugController(2, Pad());
  EXPECT_EQ(Tick(20).controller, "Controller 1: Arcade Stick (the last one attached; none is attached as 2)");
  sys.TellDeviceChange();
  EXPECT_EQ(Tick(20).controller, "Controller 2: Pad Two");

  // JoyId 0 gives up the controller in use, which has to be shown differently from a controller
  // that is missing. The fake's list is then emptied while none is in use, so the return to JoyId
  // 1 finds nothing and doesn't count as a pull-out.
  settings.JoyId = 0;
  EXPECT_EQ(Tick(20).controller, "Joystick# None: no controller is used; the keyboard drives the game.");
  sys.controllers.clear();
  settings.JoyId = 1;
  EXPECT_EQ(Tick(20).controller, "No controller 1 is attached: the keyboard drives the game until one is plugged in.");
}

// The system's news of a device change makes the next tick look, as in the
// cabinet: for the chosen controller pulled out, and for the chosen one
// while the last attached stands in for it. Without news the same tick does
// not look yet.
TEST_F(LiveInputTest, TheSystemsNewsOfADeviceChangeMakesTheNextTickLook) {
  Attach("Arcade Stick");
  Attach("Pad Two", false);
  settings.JoyId = 2;
  EXPECT_EQ(Tick(20).controller, "Controller 1: Arcade Stick (the last one attached; none is attached as 2)");
  sys.PlugController(2, Pad());
  EXPECT_EQ(Tick(20).controller, "Controller 1: Arcade Stick (the last one attached; none is attached as 2)")
      << "no news, not due";
  sys.TellDeviceChange();
  EXPECT_EQ(Tick(20).controller, "Controller 2: Pad Two");

  sys.UnplugController(2);
  EXPECT_EQ(Tick(20).controller, "Controller 2 was pulled out: the keyboard drives the game until it is plugged back in.");
  // The second half repeats the pattern for a pad that was in use: plugged back within 20 ms of
  // the loss, it stays missing until the news, well before the 500 ms look would have found it.
  sys.PlugController(2, Pad(7000));
  EXPECT_EQ(Tick(20).controller, "Controller 2 was pulled out: the keyboard drives the game until it is plugged back in.")
      << "no news, not due";
  sys.TellDeviceChange();
  const InputTestView& v = Tick(20);
  EXPECT_EQ(v.controller, "Controller 2: Pad Two");
  EXPECT_EQ(Pressed(v.functions), "Right: pressed (controller)");
}

// In cocktail mode: player 1's and player 2's own functions, each from
// their own keys or controller, and the shared ones from either side.
std::string CocktailPressed(const FunctionStates& states, const MoveStates& player2) {
  // Lists the functions of the shared state first and player 2's moves after them, each group in
  // the order of kGameFunctions. Expected texts must follow that order, so player 1's Left comes
  // before player 2's Right.
  std::string out;
  auto add = [&](const std::string& text) { out += (out.empty() ? "" : "; ") + text; };
  for (GameFunction f : kGameFunctions)
    if (StateOf(states, f).Pressed()) add(FunctionText(f, StateOf(states, f), true));
  // Player 2 has a state of their own only for the moves. Coins, starts and the exit pressed on
  // player 2's controller are already in the shared states and come out of the first loop, so they
  // are passed over here. The array is indexed by the function's value.
  for (GameFunction f : kGameFunctions)
    if (IsMove(f) && player2[static_cast<std::size_t>(f)].Pressed())
      add(Player2Text(f, player2[static_cast<std::size_t>(f)]));
  return out;
}

TEST(SeenByGameTest, InCocktailModeEachSideHasItsOwnFunctionsAndSharesTheGameKeys) {
  constexpr JoyLayout kXY = kJoyLayoutXY;
  // Virtual-key codes of letters equal their capital letters in ASCII. The loop below binds A, D
  // and G to player 2's left, right and jump, while player 1 keeps the default arrows.
  constexpr int kA = 65, kD = 68, kG = 71;
  struct Case {
    const char* what;
    KeyStates keys;
    std::optional<PadReading> pad, pad2;
    const char* expected;
  } cases[] = {
      {"each side's keys", Keys({37, kD, kG}), std::nullopt, std::nullopt,
       "Player 1 Left: pressed (keyboard); Player 2 Right: pressed (keyboard); Player 2 Jump: pressed (keyboard)"},
      {"player 2's pad drives their side; their keys count for nothing", Keys({kA}), std::nullopt,
       PadReading{Pad(9000), kXY}, "Player 2 Right: pressed (controller)"},
      {"player 1's pad, player 2's keys", Keys({37, kA}), PadReading{Pad(5000, 1000), kXY}, std::nullopt,
       "Player 1 Up: pressed (controller); Player 2 Left: pressed (keyboard)"},
      {"a coin from player 2's pad", Keys({}), PadReading{Pad(), kXY}, PadReading{Pad(5000, 5000, kHatCentred, {6}), kXY},
       "Coin 1: pressed (player 2's controller); Coin 2: pressed (player 2's controller)"},
      {"start 1 from both pads", Keys({}), PadReading{Pad(5000, 5000, kHatCentred, {7}), kXY},
       PadReading{Pad(5000, 5000, kHatCentred, {7}), kXY},
       "Start 1: pressed (player 1's controller and player 2's controller)"},
      {"the exit from player 2's pad and the keyboard", Keys({27}), std::nullopt,
       PadReading{Pad(5000, 5000, kHatCentred, {4}), kXY}, "Exit: pressed (keyboard and player 2's controller)"},
  };
  for (const Case& c : cases) {
    SettingsRecord s = DefaultSettings();
    s.Cocktail = true;
    s.Key2L = kA;
    s.Key2R = kD;
    s.Key2J = kG;
    s.JoyC2 = 6;  // both coins on one button
    // The two results come from separate calls and must be given the same settings, keys and
    // second reading. Otherwise the text would mix two different moments.
    EXPECT_EQ(CocktailPressed(SeenByGame(s, c.keys, c.pad, c.pad2), Player2Moves(s, c.keys, c.pad2)), c.expected)
        << c.what;
  }
}

TEST_F(LiveInputTest, InCocktailModePlayer2sControllerIsTakenUpAfterPlayer1sAndNeverTheSame) {
  Attach("Pad A");
  Attach("Pad B");
  settings.Cocktail = true;
  settings.JoyId2 = 2;
  // Player 2's pad is pushed right and holds start 1. The two are treated differently: the
  // direction belongs to player 2 alone, while the start goes to the shared functions and is
  // marked as coming from the second controller.
  sys.controllers[1].state = Pad(9000, 5000, kHatCentred, {7});
  const InputTestView& v = Tick(20);
  EXPECT_TRUE(v.cocktail);
  EXPECT_EQ(v.controller, "Player 1: Controller 1: Pad A");
  EXPECT_EQ(v.controller2, "Player 2: Controller 2: Pad B");
  EXPECT_TRUE(v.player2[static_cast<std::size_t>(GameFunction::kRight)].controller);
  EXPECT_FALSE(StateOf(v.functions, GameFunction::kRight).Pressed()) << "player 1's side holds nothing";
  EXPECT_TRUE(StateOf(v.functions, GameFunction::kStart1).controller2);

  // Player 2 on player 1's number: the one left.
  settings.JoyId2 = 1;
  // Player 1 already holds Pad A, which is number 1, so player 2 can't have it and gets Pad B. The
  // text says why the number shown differs from the number chosen.
  EXPECT_EQ(Tick(20).controller2, "Player 2: Controller 2: Pad B (the one left; the one 1 chooses is the other player's)");
  // With nothing left: missing, and their keys drive.
  sys.UnplugController(2);
  // Pad B is gone and Pad A belongs to player 1, so nothing is left for player 2 even though the
  // news makes a look due at once.
  sys.TellDeviceChange();
  Tick(20);
  // The number in this text is the one the setting asks for, JoyId2 1, not the place 2 at which
  // Pad B was listed.
  EXPECT_EQ(Tick(20).controller2,
            "Player 2: Controller 1 was pulled out: player 2's keys drive the game until it is plugged back in.");
  // The pad returns with the stick and start 1 held as before, so the later check of player 1's
  // Right has a direction to show.
  sys.PlugController(2, Pad(9000, 5000, kHatCentred, {7}));
  sys.TellDeviceChange();
  Tick(500);
  EXPECT_EQ(Tick(20).controller2, "Player 2: Controller 2: Pad B (the one left; the one 1 chooses is the other player's)");
  // Player 1 moved to 2: taken up first, and player 2 gets 1.
  settings.JoyId = 2;
  // Player 1 is served first and takes Pad B away from player 2, whose choice of 1 is then free
  // and gives Pad A. Both changes must be complete within this one tick.
  const InputTestView& w = Tick(20);
  EXPECT_EQ(w.controller, "Player 1: Controller 2: Pad B");
  EXPECT_EQ(w.controller2, "Player 2: Controller 1: Pad A");
  // The stick of Pad B hasn't moved since it was player 2's. The same push now counts as player
  // 1's, so directions follow whoever holds the pad.
  EXPECT_TRUE(StateOf(w.functions, GameFunction::kRight).controller);

  // Cocktail mode off: player 2's controller is given up and shown nowhere.
  settings.Cocktail = false;
  const InputTestView& off = Tick(20);
  EXPECT_FALSE(off.cocktail);
  EXPECT_EQ(off.controller, "Controller 2: Pad B");
  EXPECT_EQ(off.controller2, "");
  // Button 6 is the default coin button. It is pressed on the pad player 2 has just given up, so a
  // pad still being read would show as Coin 1.
  sys.controllers[0].state = Pad(5000, 5000, kHatCentred, {6});
  EXPECT_FALSE(StateOf(Tick(20).functions, GameFunction::kCoin1).Pressed()) << "Pad A no longer counts";
}

TEST(LastRunTest, HowTheLastRunEndedFromQovaLog) {
  // Most of the logs below begin with this line. The number in brackets is the process that wrote
  // it: 40 is the game run, and the other numbers stand for the editor or the watcher. The time
  // shown in the result, 12:03, comes from here and not from the end of the run.
  const std::string start = "2026-12-17 12:03:04.123 qova[40] start: game mode, qova 1.1.0, in C:\\cab\r\n";
  struct Case {
    const char* what;
    std::optional<std::string> log;
    const char* expected;
  };
  // The line is built from the last run of the game, so the editor's own start after it changes
  // nothing. A watcher line is written by process 41 but speaks of process 40 and counts for that
  // run. The meaning of exit code 4 is given whether or not the log spells it out. The restart
  // line is made with the log's own formatting functions, so that case follows a change of their
  // wording.
  const std::vector<Case> cases = {
      {"no log", std::nullopt, "Last run: none yet (qova.log holds no run of the game)."},
      {"a foreign file", std::string("\x89PNG\r\n\x1a\n garbage"), "Last run: none yet (qova.log holds no run of the game)."},
      {"only the editor", std::string("2026-12-17 12:00:00.000 qova[9] start: editor mode, qova 1.1.0, in C:\\cab\r\n"),
       "Last run: none yet (qova.log holds no run of the game)."},
      {"the exit control, scores saved",
       start + "2026-12-17 12:09:00.000 qova[40] saved C:\\cab\\HIScore.dat (top score 1500)\r\n"
               "2026-12-17 12:09:00.100 qova[40] end: the exit control\r\n"
               "2026-12-17 12:09:00.200 qova[40] exit code 0\r\n"
               "2026-12-17 12:10:00.000 qova[41] start: editor mode, qova 1.1.0, in C:\\cab\r\n",
       "Last run: 17 Dec 12:03, ended by the exit control, scores saved"},
      {"a game that did not start",
       start + "2026-12-17 12:03:05.000 qova[40] failure: Could not start C:\\cab\\BrambletonFP.exe: not a program\r\n"
               "2026-12-17 12:03:05.100 qova[40] end: the game could not be started\r\n"
               "2026-12-17 12:03:05.200 qova[40] exit code 5\n",
       "Last run: 17 Dec 12:03, ended because the game could not be started. Failure: Could not start "
       "C:\\cab\\BrambletonFP.exe: not a program"},
      {"scores not saved",
       start + "2026-12-17 12:04:00.000 qova[40] failure: C:\\cab\\HIScore.dat: access denied; the table was: x\r\n"
               "2026-12-17 12:04:00.100 qova[40] end: the close command (Alt+F4) on the backdrop\r\n"
               "2026-12-17 12:04:00.200 qova[40] exit code 8\r\n",
       "Last run: 17 Dec 12:03, ended by the close command (Alt+F4) on the backdrop, scores NOT saved. Failure: "
       "C:\\cab\\HIScore.dat: access denied; the table was: x"},
      {"killed, the watcher speaks",
       start + "2026-12-17 12:05:00.000 qova[41] watcher: qova (process 40) ended without its shutdown, with code 1; "
               "the taskbar is shown again\r\n",
       "Last run: 17 Dec 12:03, qova (process 40) ended without its shutdown, with code 1; the taskbar is shown again"},
      {"a start-up failure, its code's meaning written beside it",
       start + "2026-12-17 12:03:04.500 qova[40] failure: Could not read C:\\cab\\qova.cfg: in use\r\n"
               "2026-12-17 12:03:34.600 qova[40] end: start-up could not go on\r\n"
               "2026-12-17 12:03:34.700 qova[40] exit code 4 (qova.cfg is damaged)\r\n",
       "Last run: 17 Dec 12:03, did not start (exit code 4: qova.cfg is damaged). Failure: Could not read "
       "C:\\cab\\qova.cfg: in use"},
      {"a start-up failure of an older qova, without its end line",
       start + "2026-12-17 12:03:04.500 qova[40] failure: qova.cfg: line 3 is not a number\r\n"
               "2026-12-17 12:03:34.700 qova[40] exit code 4\r\n",
       "Last run: 17 Dec 12:03, ended with exit code 4: qova.cfg is damaged. Failure: qova.cfg: line 3 is not a "
       "number"},
      {"a game that crashed once and was started again",
       start + runlog::FormatLine({2026, 12, 17, 12, 5, 0, 0}, 40, runlog::RestartEvent(0xC0000005, 1, 3, 10)) +
           "2026-12-17 12:09:00.100 qova[40] end: the exit control\r\n"
           "2026-12-17 12:09:00.200 qova[40] exit code 0\r\n",
       "Last run: 17 Dec 12:03, ended by the exit control, the game crashed once and was started again"},
      {"no end at all", start, "Last run: 17 Dec 12:03, no end recorded (it may still be running, or the computer "
                               "lost power)"},
  };
  // The log is passed as text or as nothing, so no file is needed, and a missing log and an
  // unreadable one can both be tried.
  for (const Case& c : cases) EXPECT_EQ(LastRunLine(c.log), c.expected) << c.what;
}

// Nothing on a page of frmSettings overlaps: controls, their labels, the key
// names and the operator's controls; each lies wholly inside its frame,
// below the frame's caption, or wholly outside every frame; and everything
// fits its page. (Scaling multiplies every place alike, so what holds in
// twips holds at 150 % and 200 %.)
TEST(SetupDesignTest, NothingOverlapsAndEverythingFitsItsFrame) {
  // Everything that takes up room is reduced to one kind of box with a name for the message, so
  // one pair of loops can check controls, labels, key names and the operator's controls against
  // each other.
  struct Box {
    std::string what;
    Twips at;
    std::optional<Page> page;
  };
  std::vector<Box> boxes;
  for (const ControlDesign& d : kDesign) {
    // Frames are left out because the controls inside them would count as overlapping them; they
    // are checked separately below. Controls without a page have no place to compare.
    if (d.kind == Kind::kFrame || !PageOf(d.ctl)) continue;
    boxes.push_back({"control " + std::to_string(ControlId(d.ctl)), InPage(d), PageOf(d.ctl)});
    // A label is added only when it has a caption, since the caption pointer may be null and is
    // used to build the name.
    if (d.label.caption) boxes.push_back({std::string("label ") + d.label.caption, LabelInPage(d), PageOf(d.ctl)});
  }
  for (Ctl box : kKeyBoxes)
    boxes.push_back({"key name " + std::to_string(KeyNameId(box)), KeyNameInPage(box), PageOf(box)});
  for (const SetupControl& c : kSetupControls) boxes.push_back({"setup control " + std::to_string(c.id), c.at, c.page});
  auto right = [](const Twips& t) { return t.left + t.width; };
  auto bottom = [](const Twips& t) { return t.top + t.height; };
  // The comparison is strict, so boxes that merely touch don't overlap: one ending at 100 and one
  // starting at 100 are fine, one starting at 99 is not.
  auto overlap = [&](const Twips& a, const Twips& b) {
    return a.left < right(b) && b.left < right(a) && a.top < bottom(b) && b.top < bottom(a);
  };
  // Height in twips kept free at the top of each frame for its caption; a control inside must
  // start at least this far below the frame's top.
  constexpr int kFrameCaption = 200;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Twips& a = boxes[i].at;
    EXPECT_LE(right(a), kPageRoom.width) << boxes[i].what;
    EXPECT_LE(bottom(a), kPageRoom.height) << boxes[i].what;
    // Starting at i + 1 compares each pair once and keeps a box from being compared with itself.
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      // Boxes on different pages may share the same place, so only those of one page are compared.
      if (boxes[j].page != boxes[i].page) continue;
      EXPECT_FALSE(overlap(a, boxes[j].at)) << boxes[i].what << " and " << boxes[j].what;
    }
    for (Ctl frame : {Ctl::fraKeyboard, Ctl::fraJoystick, Ctl::fraDips, Ctl::fraPlayer2, Ctl::fraService}) {
      const Twips f = DesignOf(frame).at;
      // A box that doesn't touch the frame is wholly outside it and passes. What remains overlaps
      // the frame and must therefore lie entirely inside; a box across the border fails on at
      // least one side.
      if (PageOf(frame) != boxes[i].page || !overlap(a, f)) continue;
      // Left, right and bottom must stay strictly inside, so a control lying exactly on the
      // frame's line fails. At the top, exactly the caption's height is enough.
      EXPECT_TRUE(a.left > f.left && right(a) < right(f) && a.top >= f.top + kFrameCaption && bottom(a) < bottom(f))
          << boxes[i].what << " crosses the edge of frame " << ControlId(frame);
    }
  }
}

// Nothing in the input test's window overlaps, and all of it fits the
// window, in cocktail mode with player 2's column too.
TEST(SetupDesignTest, TheInputTestsControlsNeitherOverlapNorLeaveTheWindow) {
  std::vector<std::pair<std::string, Twips>> boxes;
  // The controls common to both modes and player 2's controller line go into one list with no mode
  // attached, so player 2's column may not reuse room of the narrow window.
  for (const SetupControl& c : {kTestController, kTestStick, kTestHat, kTestButtons, kTestNote, kTestController2})
    boxes.push_back({"control " + std::to_string(c.id), c.at});
  for (GameFunction f : kGameFunctions) {
    boxes.push_back({"function " + std::to_string(FunctionId(f)), FunctionInWindow(f)});
    // Player 2 has boxes for the moves only, matching the view, where the other functions are
    // shared.
    if (IsMove(f)) boxes.push_back({"player 2's " + std::to_string(Player2FunctionId(f)), Player2FunctionInWindow(f)});
  }
  auto right = [](const Twips& t) { return t.left + t.width; };
  auto bottom = [](const Twips& t) { return t.top + t.height; };
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // The left edge decides which window applies: a box that starts at or beyond the narrow
    // window's width can only belong to the wide cocktail window. One that starts before it must
    // also end within the narrow width.
    const Twips& a = boxes[i].second;
    // Player 1's controls fit the narrow window, player 2's the wide one.
    const Twips& client = a.left >= kTestClient.width ? kTestCocktailClient : kTestClient;
    EXPECT_LE(right(a), client.width) << boxes[i].first;
    EXPECT_LE(bottom(a), client.height) << boxes[i].first;
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const Twips& b = boxes[j].second;
      // Unlike on the settings pages, each pair is compared without exception, because everything
      // here can be visible at once in cocktail mode. Touching edges are allowed here too.
      EXPECT_FALSE(a.left < right(b) && b.left < right(a) && a.top < bottom(b) && b.top < bottom(a))
          << boxes[i].first << " and " << boxes[j].first;
    }
  }
}

}  // namespace
}  // namespace qova::editor
