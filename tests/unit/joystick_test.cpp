// The game controller: what a reading means for the game, opening the
// controller at start-up, and its loss and return, against the fake system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <limits>
#include <functional>
#include <optional>
#include <set>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "control/app.h"
#include "gamemem/game_map.h"
#include "joystick/failure_news.h"
#include "joystick/mapping.h"
#include "joystick/presence.h"
#include "joystick/setup.h"
#include "tests/common/default_config.h"
#include "tests/unit/fake_cabinet.h"
#include "tests/unit/joystick_states.h"

namespace qova {
namespace {

using fake::FakeSystem;
using cabinet::EndsAfter;

using fixtures::JoyReading;
using fixtures::kCentred;
// The axes reported, in the range set.
constexpr JoyLayout kXY = kJoyLayoutXY;
constexpr JoyLayout kXOnly{{true, false}, kJoySetRange, kJoySetRange};

// The editor's default bindings: jump 0, fix 1, coin 6, start 7 and 5, exit 4.
SettingsRecord DefaultBindings() { return DefaultSettings(); }


TEST(JoystickMappingTest, MaskIsTheOrOfStickHatAndButtons) {
  struct Case {
    const char* what;
    JoystickState state;
    JoyLayout axes;
    std::int16_t mask;
  } cases[] = {
      {"centred", JoyReading(5000, 5000, kCentred), kXY, 0},
      {"stick right", JoyReading(7000, 5000, kCentred), kXY, 8},
      {"stick left", JoyReading(1000, 5000, kCentred), kXY, 4},
      {"stick down", JoyReading(5000, 9999, kCentred), kXY, 2},
      {"stick up", JoyReading(5000, 0, kCentred), kXY, 1},
      {"x at 6000", JoyReading(6000, 5000, kCentred), kXY, 0},
      {"x at 4000", JoyReading(4000, 5000, kCentred), kXY, 0},
      {"x at 6001", JoyReading(6001, 5000, kCentred), kXY, 8},
      {"x at 3999", JoyReading(3999, 5000, kCentred), kXY, 4},
      {"y at 6000", JoyReading(5000, 6000, kCentred), kXY, 0},
      {"y at 4000", JoyReading(5000, 4000, kCentred), kXY, 0},
      {"y at 6001", JoyReading(5000, 6001, kCentred), kXY, 2},
      {"y at 3999", JoyReading(5000, 3999, kCentred), kXY, 1},
      {"stick up-left", JoyReading(3000, 3000, kCentred), kXY, 5},
      {"stick down-right", JoyReading(7000, 7000, kCentred), kXY, 10},
      {"hat up", JoyReading(5000, 5000, 0), kXY, 1},
      {"hat right", JoyReading(5000, 5000, 9000), kXY, 8},
      {"hat down", JoyReading(5000, 5000, 18000), kXY, 2},
      {"hat left", JoyReading(5000, 5000, 27000), kXY, 4},
      {"hat up-right", JoyReading(5000, 5000, 4500), kXY, 0},
      {"hat down-left", JoyReading(5000, 5000, 22500), kXY, 0},
      {"hat a full turn", JoyReading(5000, 5000, 36000), kXY, 0},
      {"stick and hat up", JoyReading(5000, 3000, 0), kXY, 1},
      {"stick and hat right", JoyReading(9000, 5000, 9000), kXY, 8},
      {"stick up, hat down", JoyReading(5000, 3000, 18000), kXY, 3},
      {"stick left, hat right", JoyReading(3000, 5000, 9000), kXY, 12},
      {"jump and fix", JoyReading(5000, 5000, kCentred, {0, 1}), kXY, 96},
      {"jump, fix, stick up-right", JoyReading(7000, 3000, kCentred, {0, 1}), kXY, 105},
      {"other buttons", JoyReading(5000, 5000, kCentred, {2, 3, 4, 5, 6, 7, 31}), kXY, 0},
      {"no Y axis: y low", JoyReading(5000, 0, kCentred), kXOnly, 0},
      {"no Y axis: y high", JoyReading(5000, 9000, kCentred), kXOnly, 0},
      {"no Y axis: hat down", JoyReading(5000, 0, 18000), kXOnly, 2},
      {"no Y axis: x still counts", JoyReading(9000, 0, kCentred), kXOnly, 8},
      {"no axes", JoyReading(0, 0, kCentred), JoyLayout{{}, kJoySetRange, kJoySetRange}, 0},
  };
  SettingsRecord settings = DefaultBindings();
  for (const Case& c : cases) EXPECT_EQ(MapJoystick(c.state, c.axes, settings).mask, c.mask) << c.what;
}

TEST(JoystickMappingTest, ButtonNumbersOutsideTheButtonBytesAreNeverHeld) {
  // Every byte held, on the stack so that a read past the record is caught.
  JoystickState all = JoyReading(5000, 5000, kCentred);
  all.rgbButtons.fill(0xFF);
  for (std::int32_t b : {0, 31}) EXPECT_TRUE(JoyButtonHeld(all, b)) << b;
  for (std::int32_t b : {-1, -2, 32, 33, 40, 255, 256, INT_MAX, INT_MIN}) EXPECT_FALSE(JoyButtonHeld(all, b)) << b;

  SettingsRecord s = DefaultBindings();
  s.JoyJ = 32;
  s.JoyF = 1000;
  s.JoyC1 = 32;
  s.JoyExit = 64;
  JoyAction a = MapJoystick(all, kXY, s);
  EXPECT_EQ(a.mask, 0) << "no jump or fix from out-of-range buttons";
  EXPECT_FALSE(a.exit);
}

TEST(JoystickMappingTest, ExitNeedsTheExitButtonOrBothOfThePair) {
  struct Case {
    const char* and_text;
    std::int32_t exit1, exit2;
    std::initializer_list<int> held;
    bool exit;
  } cases[] = {
      {"False", 4, -1, {4}, true},
      {"False", 4, -1, {}, false},
      {"False", 4, 3, {3}, false},
      {"False", 4, 3, {4}, true},
      {"False", -1, 3, {3}, false},
      {"False", -1, -1, {0, 1, 2, 3, 4}, false},
      {"True", 4, 3, {4}, false},
      {"True", 4, 3, {3}, false},
      {"True", 4, 3, {3, 4}, true},
      {"True", 4, -1, {4}, false},
      {"True", -1, 3, {3}, false},
      {"True", 4, 4, {4}, true},
  };
  for (const Case& c : cases) {
    SettingsRecord s = DefaultBindings();
    s.ExitButtonsAnd = c.and_text;
    s.JoyExit = c.exit1;
    s.JoyExit2 = c.exit2;
    EXPECT_EQ(MapJoystick(JoyReading(5000, 5000, kCentred, c.held), kXY, s).exit, c.exit)
        << c.and_text << " " << c.exit1 << " " << c.exit2;
  }
}

// The stick's thresholds come from the range the device reports in, whatever
// was asked of it: the range set, a device that keeps its own, one with no
// travel.
TEST(JoystickMappingTest, StickThresholdsComeFromTheRangeInForce) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    JoyRange range;
    StickBand band;
  } cases[] = {
      {"the range set", {0, 10000}, {4000, 6000, true}},
      {"a byte's range", {0, 255}, {102, 153, true}},
      {"a signed word's range", {-32768, 32767}, {-6554, 6553, true}},
      {"a word's range", {0, 65535}, {26214, 39321, true}},
      {"all of 32 bits", {kMin, kMax}, {-429496730, 429496729, true}},
      {"no travel", {5, 5}, {}},
      {"upside down", {10000, 0}, {}},
  };
  const SettingsRecord settings = DefaultBindings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StickBandOf(c.range), c.band);
    const JoyLayout layout{{true, true}, c.range, c.range};
    auto mask = [&](std::int32_t x, std::int32_t y) { return MapJoystick(JoyReading(x, y, kCentred), layout, settings).mask; };
    // Centred in its own range, the stick gives nothing; at either end of
    // each axis, its direction when the range is usable and nothing when not.
    const JoystickState neutral = NeutralJoyState(layout);
    EXPECT_EQ(mask(neutral.lX, neutral.lY), 0);
    const bool usable = c.band.usable;
    EXPECT_EQ(mask(c.range.max, neutral.lY), usable ? input_bit::kRight : 0);
    EXPECT_EQ(mask(c.range.min, neutral.lY), usable ? input_bit::kLeft : 0);
    EXPECT_EQ(mask(neutral.lX, c.range.max), usable ? input_bit::kDown : 0);
    EXPECT_EQ(mask(neutral.lX, c.range.min), usable ? input_bit::kUp : 0);
    EXPECT_EQ(UnusableAxes(layout).empty(), usable);
  }
  // The assumed range, applied to a device that kept 0..255, would read its
  // centre as left and up: the band of its own range reads it as centred.
  EXPECT_EQ(MapJoystick(JoyReading(127, 128, kCentred), kXY, settings).mask, input_bit::kLeft | input_bit::kUp);
  EXPECT_EQ(MapJoystick(JoyReading(127, 128, kCentred), {{true, true}, {0, 255}, {0, 255}}, settings).mask, 0);
  // Each axis by its own range; one without travel leaves the other working
  // and the hat too, and the log names it.
  const JoyLayout x_dead{{true, true}, {5, 5}, {0, 255}};
  EXPECT_EQ(MapJoystick(JoyReading(0, 0, kCentred), x_dead, settings).mask, input_bit::kUp);
  EXPECT_EQ(MapJoystick(JoyReading(0, 127, 27000), x_dead, settings).mask, input_bit::kLeft);
  EXPECT_EQ(UnusableAxes(x_dead), "the X axis reports the range 5..5, which has no travel: it gives no direction");
  EXPECT_EQ(UnusableAxes({{true, false}, {0, 255}, {3, 3}}), "") << "an axis it lacks is not named";
  EXPECT_EQ(UnusableAxes({{true, true}, {3, 3}, {9, 1}}),
            "the X axis reports the range 3..3, which has no travel: it gives no direction; "
            "the Y axis reports the range 9..1, which has no travel: it gives no direction");
}

// A call failing a thousand times a second is told once per kind.
TEST(JoystickMappingTest, ARepeatedFailureIsNewsOncePerKind) {
  FailureNews news;
  struct Step {
    std::optional<std::uint32_t> failure;  // nothing: the call worked
    bool news;
  } steps[] = {{0x8007001E, true}, {0x8007001E, false}, {0x8007001E, false}, {0x80070005, true},
               {0x8007001E, true}, {std::nullopt, false}, {0x8007001E, true}, {0x8007001E, false}};
  int i = 0;
  for (const Step& s : steps) {
    if (s.failure)
      EXPECT_EQ(news.Failed(*s.failure), s.news) << "step " << i;
    else
      news.Succeeded();
    ++i;
  }
}

TEST(JoystickPresenceTest, NeutralStateGivesNothingWhateverTheAxesAndBindings) {
  // Every button bound to something, every axis reported: nothing moves,
  // nothing is held, the exit never fires.
  SettingsRecord s = DefaultBindings();
  s.ExitButtonsAnd = "True";
  s.JoyExit2 = 3;
  for (const JoyLayout& axes : {kXY, kXOnly, JoyLayout{{}, kJoySetRange, kJoySetRange},
                                JoyLayout{{true, true, true, true, true, true, true, true}, kJoySetRange, kJoySetRange}}) {
    const JoyAction a = MapJoystick(NeutralJoyState(), axes, s);
    EXPECT_EQ(a.mask, 0);
    EXPECT_FALSE(a.exit);
  }
  EXPECT_EQ(NeutralJoyState().rgdwPOV[0], kCentred);
}

TEST(JoystickPresenceTest, FailedReadsAndLooks) {
  EXPECT_EQ(MeaningOf(JoyRead::kOk), JoyReadMeaning::kFresh);
  EXPECT_EQ(MeaningOf(JoyRead::kOther), JoyReadMeaning::kLast);
  EXPECT_EQ(MeaningOf(JoyRead::kInputLost), JoyReadMeaning::kAcquireAgain);
  EXPECT_EQ(MeaningOf(JoyRead::kNotAcquired), JoyReadMeaning::kAcquireAgain);

  for (auto [since, due] : {std::pair{0, false}, {499, false}, {500, true}, {1700, true}, {-5, false}})
    EXPECT_EQ(JoyLookDue(1000000 + since, 1000000), due) << since;

  struct Case {
    bool holds_device;
    int failed;
    JoyLook look;
  } cases[] = {{true, 0, JoyLook::kAcquire},
               {true, 1, JoyLook::kAcquire},
               {true, 2, JoyLook::kList},
               {true, 9, JoyLook::kList},
               {false, 0, JoyLook::kList}};
  for (const Case& c : cases) EXPECT_EQ(NextJoyLook(c.holds_device, c.failed), c.look) << c.holds_device << c.failed;
}

// The one rule for when controllers are looked for: the system's news of a
// device change since the last look makes one due at once, whatever the
// time; without news, the interval does.
TEST(JoystickPresenceTest, ALookIsDueAtOnceOnTheSystemsNewsAndOtherwiseAtTheInterval) {
  struct Case {
    std::int64_t since_ms;
    std::uint64_t news;  // device changes told since the last look
    JoyLookCause due;
  } cases[] = {{0, 0, JoyLookCause::kNone},          {1, 1, JoyLookCause::kDeviceChange},
               {499, 0, JoyLookCause::kNone},        {499, 3, JoyLookCause::kDeviceChange},
               {500, 0, JoyLookCause::kInterval},    {500, 1, JoyLookCause::kDeviceChange},
               {9000, 0, JoyLookCause::kInterval}};
  for (const Case& c : cases) {
    JoyLooks looks;
    looks.Looked(1000000, 7);
    EXPECT_EQ(looks.Due(1000000 + c.since_ms, 7 + c.news), c.due) << c.since_ms << ", " << c.news;
  }
  JoyLooks looks;
  looks.Looked(1000, 2);
  EXPECT_EQ(looks.MsToInterval(1000), 500);
  EXPECT_EQ(looks.MsToInterval(1300), 200);
  EXPECT_EQ(looks.MsToInterval(1600), 0);
  looks.Looked(1600, 3);
  EXPECT_EQ(looks.Due(1601, 3), JoyLookCause::kNone) << "the news is seen once";
}

TEST(JoystickPresenceTest, TheSameInstanceIsPreferredWhereverItIsListed) {
  const ControllerEntry a{{1}, "Pad", "\\\\?\\hid#a", ""}, b{{2}, "Pad", "\\\\?\\hid#b", ""},
      c{{3}, "Pad", "\\\\?\\hid#c", ""};
  struct Case {
    const char* what;
    std::vector<ControllerEntry> listed;
    std::optional<JoyInstance> last;
    std::int32_t joy_id;
    std::string path;
    std::int32_t chosen;
  } cases[] = {
      {"back in its place", {a, b}, b.instance, 2, "", 2},
      {"back behind a newcomer", {c, a}, a.instance, 1, "", 2},
      {"back, JoyId asks for more", {c, b, a}, a.instance, 16, "", 3},
      {"back, the path names another: the path wins", {a, b}, a.instance, 1, b.path, 2},
      {"not back: JoyId decides", {c, b}, a.instance, 1, "", 1},
      {"not back: lowered to the count", {c, b}, a.instance, 5, "", 2},
      {"not back: the path decides", {c, b}, a.instance, 1, b.path, 2},
      {"never opened", {a, b, c}, std::nullopt, 2, "", 2},
      {"never opened, the path decides", {a, b, c}, std::nullopt, 2, c.path, 3},
      {"none attached", {}, a.instance, 1, a.path, -1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ChooseControllers(k.listed, {PadWanted{k.joy_id, k.path, k.last}, PadWanted{}})[0].n, k.chosen)
        << k.what;
}

// Twins of one make swap their numbers between runs: the stored path keeps
// each player's pad; without it, or with its pad gone, the number decides.
TEST(JoystickPresenceTest, TheStoredPathChoosesBeforeTheNumber) {
  const std::string p3 = "\\\\?\\HID#VID_16C0&PID_05E1#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  const std::string p4 = "\\\\?\\HID#VID_16C0&PID_05E1#7&3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  const ControllerEntry at3{{3}, "Arcade Stick", p3, ""}, at4{{4}, "Arcade Stick", p4, ""},
      other{{9}, "Gamepad", "\\\\?\\hid#other", ""}, no_path{{7}, "Arcade Stick", "", ""};
  std::string p4_lower = p4;
  std::transform(p4_lower.begin(), p4_lower.end(), p4_lower.begin(), [](char ch) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  });
  struct Case {
    const char* what;
    std::vector<ControllerEntry> listed;
    std::int32_t joy_id;
    std::string path;
    ConfiguredChoice chosen;
  } cases[] = {
      {"present where its number says", {at3, at4}, 1, p3, {1, true}},
      {"present, swapped: the path wins", {at4, at3}, 1, p3, {2, true}},
      {"player 2's twin, swapped", {at4, at3}, 2, p4, {1, true}},
      {"present past the number's count", {other, at4}, 5, p4, {2, true}},
      {"spelled in another case", {at3, at4}, 1, p4_lower, {2, true}},
      {"absent: the number decides", {at3, other}, 2, p4, {2, false}},
      {"absent: the number lowered to the count", {at3}, 2, p4, {1, false}},
      {"none stored: the number decides", {at4, at3}, 1, "", {1, false}},
      {"an empty path never matches one without", {no_path, at3}, 2, "", {2, false}},
      {"none attached", {}, 1, p3, {-1, false}},
  };
  for (const Case& k : cases) EXPECT_EQ(ChooseConfigured(k.listed, k.joy_id, k.path), k.chosen) << k.what;

  // What the log says of it.
  EXPECT_EQ(ChoiceNews({2, true}, "JoyId", 1, p3),
            "joystick 2 has the device path stored with JoyId 1 and is used in its place");
  EXPECT_EQ(ChoiceNews({1, true}, "JoyId2", 2, p3),
            "joystick 1 has the device path stored with JoyId2 2 and is used in its place");
  EXPECT_EQ(ChoiceNews({1, true}, "JoyId", 1, p3), "");
  EXPECT_EQ(ChoiceNews({2, false}, "JoyId", 2, ""), "");
  EXPECT_EQ(ChoiceNews({2, false}, "JoyId", 2, p4),
            "no controller attached has the device path stored with JoyId 2 (" + p4 + "); joystick 2 is used by its number");
  EXPECT_EQ(ChoiceNews({-1, false}, "JoyId", 2, p4), "") << "none attached is told on its own";
}

TEST(JoystickPresenceTest, APlaceTellsTwinsApart) {
  struct Port {
    const char* location;
    const char* port;
  } ports[] = {
      {"Port_#0003.Hub_#0001", "port 3"}, {"Port_#0012.Hub_#0004", "port 12"}, {"Port_#0007", "port 7"},
      {"", ""},  {"0000.0014.0000.003.000.000.000.000.000", ""}, {"Port_#.Hub_#0001", ""},
      {"Port_#00x3.Hub_#0001", ""}, {"port_#0003.Hub_#0001", ""}, {"Port_#99999999999.Hub_#0001", ""},
  };
  for (const Port& p : ports) EXPECT_EQ(PortOf(p.location), p.port) << p.location;

  const ControllerEntry located{{1}, "Arcade Stick", "\\\\?\\hid#a", "Port_#0003.Hub_#0001"};
  const ControllerEntry path_only{{2}, "Arcade Stick", "\\\\?\\hid#b", ""};
  const ControllerEntry odd_location{{2}, "Arcade Stick", "\\\\?\\hid#b", "somewhere"};
  const ControllerEntry nothing{{3}, "Arcade Stick", "", ""};
  EXPECT_EQ(ControllerPlace(located), "port 3");
  const std::string label = ControllerPlace(path_only);
  EXPECT_EQ(label.size(), 7u) << label;
  EXPECT_EQ(label.rfind("id ", 0), 0u) << label;
  EXPECT_EQ(ControllerPlace(odd_location), label) << "a location without a port: the path's label";
  ControllerEntry upper = path_only;
  upper.path = "\\\\?\\HID#B";
  upper.instance = {9};
  EXPECT_EQ(ControllerPlace(upper), label) << "the path as Windows compares it";
  EXPECT_NE(ControllerPlace({{1}, "Arcade Stick", located.path, ""}), label) << "another path, another label";
  EXPECT_EQ(ControllerPlace(nothing), "");

  const ControllerEntry gamepad{{4}, "Gamepad", "\\\\?\\hid#g", "Port_#0001.Hub_#0001"};
  struct Case {
    const char* what;
    std::vector<ControllerEntry> listed;
    std::vector<std::string> places;
  } cases[] = {
      {"two of one name", {located, path_only}, {"port 3", label}},
      {"names alone tell them apart", {gamepad, located}, {"", ""}},
      {"twins among others", {gamepad, path_only, located}, {"", label, "port 3"}},
      {"a twin the system tells nothing of", {nothing, located}, {"", "port 3"}},
      {"one alone", {located}, {""}},
      {"none", {}, {}},
  };
  for (const Case& k : cases) EXPECT_EQ(PlacesOfTwins(k.listed), k.places) << k.what;
}

// ---- start-up and events against the fake system

const std::string kFolder = "C:\\cab";
constexpr ProcessId kGamePid = 77;

// qova.cfg with the editor's defaults, this JoyId (line 23) and JoyForcePoll.
std::string ConfigBytes(int joy_id, bool force_poll = false) {
  fixtures::ConfigLines cfg;
  cfg.at(SettingsField::JoyId) = std::to_string(joy_id);
  cfg.at(SettingsField::JoyForcePoll) = force_poll ? "True" : "False";
  return cfg.Bytes();
}

// A fresh system with the game, its free-play copy and a qova.cfg.
void Prepare(FakeSystem& s, int joy_id, bool force_poll = false) {
  s.PutFile(kFolder + "\\brambleton.exe", "game");
  s.PutFile(kFolder + "\\brambletonfp.exe", "copy");
  s.PutFile(kFolder + "\\qova.cfg", ConfigBytes(joy_id, force_poll));
}

// Controller 1 at the centre, loaded, and the game's memory bound with
// InputBits at 0.
struct PadRun {
  PadRun() {
    Prepare(s, 1);
    s.controllers.resize(1);
    s.controllers[0].state = JoyReading(5000, 5000, kCentred);
    a.Load("");
    s.processes[kGamePid].memory.Set<std::int16_t>(cells::InputBits.address, 0);
    a.game().BindMemory(kGamePid);
    cabinet::GameInFront(s, a, kGamePid);
  }
  std::int16_t bits() { return s.processes[kGamePid].memory.Get<std::int16_t>(cells::InputBits.address); }

  FakeSystem s;
  App a{s.platform(), kFolder};
};

class JoystickSetupTest : public ::testing::Test {
 protected:
  JoystickSetupTest() {
    sys.PutFile(kFolder + "\\brambleton.exe", std::string(90000, 'g'));
    sys.PutFile(kFolder + "\\brambletonfp.exe", "copy");
    sys.windows[500] = {"Shell_TrayWnd", "", 9, 0, false, true, {0, 1040, 1920, 1080}};
    sys.main_window = 4242;
  }
  void Configure(int joy_id, bool force_poll = false) {
    sys.PutFile(kFolder + "\\qova.cfg", ConfigBytes(joy_id, force_poll));
  }
  void AddController(JoystickState state = JoyReading(5000, 5000, kCentred), JoyLayout layout = kXY) {
    sys.controllers.push_back({});
    sys.controllers.back().state = state;
    sys.controllers.back().axes = layout.axes;
  }
  // True when the load handler ended the program.
  bool Load() {
    return EndsAfter(sys, app, [&] { app.Load(""); }).has_value();
  }
  // The game attached: InputBits exists in its memory and GameMem is bound.
  // One controller, the exit needing buttons 4 and 3 together, the game
  // attached.
  void StartWithExitPair() {
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::JoyExit2) = " 3 ";
    cfg.at(SettingsField::ExitButtonsAnd) = "True";
    cfg.at(SettingsField::JoyId) = " 1 ";
    sys.PutFile(kFolder + "\\qova.cfg", cfg.Bytes());
    AddController();
    ASSERT_FALSE(Load());
    AttachGame();
  }
  void AttachGame() {
    sys.processes[kGamePid].memory.Set<std::int16_t>(cells::InputBits.address, 0);
    app.game().BindMemory(kGamePid);
    cabinet::GameInFront(sys, app, kGamePid);
  }
  std::int16_t InputBits() { return sys.processes[kGamePid].memory.Get<std::int16_t>(cells::InputBits.address); }
  // True when handling pending events ended the program.
  bool Pump() {
    return EndsAfter(sys, app, [&] { sys.PumpEvents(); }).has_value();
  }
  // One poll tick `ms` after the last; true when it ended the program.
  bool TickAfter(std::int64_t ms) {
    sys.now_ms += ms;
    return EndsAfter(sys, app, [&] { app.TimWFExit_Timer(); }).has_value();
  }
  bool SyntheticDown(int vk) const { return sys.synthetic.count(vk) > 0; }

  FakeSystem sys;
  App app{sys.platform(), kFolder};
};

TEST_F(JoystickSetupTest, JoyIdZeroLeavesDirectInputAlone) {
  Configure(0);
  AddController();
  ASSERT_FALSE(Load());
  EXPECT_EQ(sys.listings, 0);
  EXPECT_TRUE(sys.messages.empty());
  EXPECT_FALSE(app.controller().opened());
  EXPECT_EQ(app.controller().JoyId(), -1) << "none opened";
  EXPECT_FALSE(app.controller().drives());
  EXPECT_TRUE(sys.timers[TimerId::kStart]);
}

TEST_F(JoystickSetupTest, NoControllerIsReportedOnceAndStartUpGoesOn) {
  for (bool directinput_fails : {false, true}) {
    FakeSystem s;
    Prepare(s, 3);
    if (directinput_fails) s.controllers.resize(2);
    s.directinput_fails = directinput_fails;
    App a(s.platform(), kFolder);
    a.Load("");
    ASSERT_EQ(s.messages.size(), 1u) << directinput_fails;
    EXPECT_EQ(s.messages[0], (std::pair<std::string, std::string>{"No joystick attached.", "Dolmerin"}));
    EXPECT_EQ(a.controller().JoyId(), -1);
    EXPECT_FALSE(a.controller().opened());
    EXPECT_FALSE(s.joystick_handler) << "no change event without a controller";
    EXPECT_EQ(s.opened, 0);
    EXPECT_TRUE(s.timers[TimerId::kStart]) << "the game is still launched";
  }
}

TEST_F(JoystickSetupTest, JoyIdPicksTheControllerAndIsLoweredToTheCount) {
  struct Case {
    int joy_id, attached, opened;
  } cases[] = {{1, 2, 1}, {2, 2, 2}, {5, 2, 2}, {16, 3, 3}, {3, 1, 1}};
  for (const Case& c : cases) {
    FakeSystem s;
    Prepare(s, c.joy_id);
    s.controllers.resize(static_cast<std::size_t>(c.attached));
    App a(s.platform(), kFolder);
    a.Load("");
    EXPECT_EQ(a.controller().JoyId(), c.opened) << c.joy_id << " of " << c.attached;
    EXPECT_EQ(s.opened, c.opened) << c.joy_id << " of " << c.attached;
    EXPECT_TRUE(s.messages.empty());
  }
}

// Twins of one make swap their numbers between runs: JoyPath keeps the
// player's pad; with none stored or its pad away, JoyId decides as always.
TEST_F(JoystickSetupTest, TheStoredPathChoosesThePadBeforeTheNumber) {
  const std::string p3 = "\\\\?\\hid#vid_16c0&pid_05e1#port3", p4 = "\\\\?\\hid#vid_16c0&pid_05e1#port4";
  struct Case {
    const char* what;
    std::vector<std::string> attached;  // the pads' paths in the system's order
    int joy_id;
    std::string path;
    std::size_t opened_index;
    const char* logged;  // what the log says of the choice; "" nothing
  } cases[] = {
      {"as stored", {p3, p4}, 1, p3, 0, ""},
      {"listed the other way round", {p4, p3}, 1, p3, 1,
       "controller: joystick 2 has the device path stored with JoyId 1 and is used in its place"},
      {"player 2's pad at 1", {p4, p3}, 2, p4, 0,
       "controller: joystick 1 has the device path stored with JoyId 2 and is used in its place"},
      {"its pad away: the number", {p4}, 1, p3, 0,
       "controller: no controller attached has the device path stored with JoyId 1"},
      {"none stored: the number", {p4, p3}, 1, "", 0, ""},
  };
  for (const Case& k : cases) {
    FakeSystem s;
    Prepare(s, k.joy_id);
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::JoyId) = std::to_string(k.joy_id);
    cfg.at(SettingsField::JoyPath) = k.path;
    s.PutFile(kFolder + "\\qova.cfg", cfg.Bytes());
    for (const std::string& path : k.attached) {
      s.controllers.push_back({});
      s.controllers.back().product = "Arcade Stick";
      s.controllers.back().path = path;
    }
    App a(s.platform(), kFolder);
    a.Load("");
    EXPECT_EQ(s.opened_index, k.opened_index) << k.what;
    EXPECT_EQ(a.controller().JoyId(), static_cast<std::int32_t>(k.opened_index) + 1) << k.what;
    if (*k.logged) EXPECT_TRUE(s.Logged(k.logged)) << k.what;
    else EXPECT_FALSE(s.Logged("device path")) << k.what;
  }
}

// The pad at the stored path away at start: the number's stands in, and the
// player's own is taken in its place once the system tells of its arrival
// (a stand-in is chosen afresh at each device change); without news the
// stand-in stays, as a pad that drives is not listed at the interval.
TEST_F(JoystickSetupTest, ThePadAtTheStoredPathIsTakenInPlaceOfTheStandInOnceItArrives) {
  const std::string p3 = "\\\\?\\hid#vid_16c0&pid_05e1#port3", p4 = "\\\\?\\hid#vid_16c0&pid_05e1#port4";
  FakeSystem s;
  Prepare(s, 1);
  fixtures::ConfigLines cfg;
  cfg.at(SettingsField::JoyId) = " 1 ";
  cfg.at(SettingsField::JoyPath) = p3;
  s.PutFile(kFolder + "\\qova.cfg", cfg.Bytes());
  s.controllers.resize(2);
  s.controllers[0].path = p3;
  s.controllers[0].plugged = false;
  s.controllers[0].state = JoyReading(5000, 1000, kCentred);  // up
  s.controllers[1].path = p4;
  s.controllers[1].state = JoyReading(9000, 5000, kCentred);  // right
  App a(s.platform(), kFolder);
  a.Load("");
  s.processes[kGamePid].memory.Set<std::int16_t>(cells::InputBits.address, 0);
  a.game().BindMemory(kGamePid);
  auto bits = [&] { return s.processes[kGamePid].memory.Get<std::int16_t>(cells::InputBits.address); };
  ASSERT_EQ(a.controller().instance(), FakeSystem::InstanceAt(1)) << "the number's stands in";
  s.MoveController(2, JoyReading(9000, 5000, kCentred));
  s.PumpEvents();
  ASSERT_EQ(bits(), 8);

  s.PlugController(1, JoyReading(5000, 1000, kCentred));
  for (int i = 0; i < 3; ++i) {
    s.now_ms += kJoyLookIntervalMs;
    a.TimWFExit_Timer();
  }
  EXPECT_EQ(a.controller().instance(), FakeSystem::InstanceAt(1)) << "no news: the stand-in stays";
  s.TellDeviceChange();
  s.now_ms += 1;
  a.TimWFExit_Timer();
  EXPECT_EQ(a.controller().instance(), FakeSystem::InstanceAt(0)) << "its own, at the news";
  EXPECT_EQ(bits(), 1) << "its own drives at once";
  EXPECT_TRUE(s.Logged("controller: joystick 1, the one its line chooses, is attached now and used in place of the one "
                       "that stood in"))
      << (s.journal.empty() ? "" : s.journal.back());
  const int listings = s.listings;
  s.TellDeviceChange();
  s.now_ms += 1;
  a.TimWFExit_Timer();
  EXPECT_EQ(s.listings, listings) << "its own is there: the news lists nothing";
}

TEST_F(JoystickSetupTest, SecondControllerIsPreparedForTheMainWindowAndItsStateAppliedAtOnce) {
  Configure(5);
  AddController(JoyReading(5000, 5000, kCentred, {7}));  // start 1 held on the first
  AddController(JoyReading(5000, 5000, kCentred, {6}));  // coin held on the second
  ASSERT_FALSE(Load());
  ASSERT_TRUE(app.controller().opened());
  EXPECT_EQ(app.controller().JoyId(), 2);
  EXPECT_EQ(sys.opened, 2);
  const auto& second = sys.controllers[1];
  EXPECT_EQ(second.window, Hwnd{4242});
  EXPECT_EQ(second.setup.dead_zone, 2000);
  EXPECT_EQ(second.setup.saturation, 9500);
  EXPECT_EQ(second.setup.range_min, 0);
  EXPECT_EQ(second.setup.range_max, 10000);
  EXPECT_EQ(app.controller().JoyAxisFound(), kXY);
  // The closing call read the second controller before the game exists:
  // nothing is sent until the game is there to take it. C, 1 and 2 are the
  // default coin and start keys themselves: only what a button holds goes.
  ASSERT_NE(app.controller().held_state(), nullptr);
  EXPECT_TRUE(JoyButtonHeld(*app.controller().held_state(), 6));
  EXPECT_TRUE(sys.sent.empty());
  EXPECT_TRUE(sys.timers[TimerId::kStart]);
  AttachGame();
  ASSERT_FALSE(TickAfter(1));
  EXPECT_EQ(sys.sent, (std::vector<std::pair<int, bool>>{{0x43, false}}));
}

// A stuck exit button never ends the run by itself, whatever the hold time:
// held as it is first read, it counts once let go and pressed again.
TEST_F(JoystickSetupTest, ExitButtonHeldAtStartCountsOnlyOnceLetGo) {
  for (const char* hold : {"0", "300"}) {
    SCOPED_TRACE(hold);
    FakeSystem s;
    Prepare(s, 1);
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::JoyId) = " 1 ";
    cfg.at(SettingsField::ExitHoldMs) = hold;
    s.PutFile(kFolder + "\\qova.cfg", cfg.Bytes());
    s.controllers.resize(1);
    s.controllers[0].state = JoyReading(5000, 5000, kCentred, {4});
    App a(s.platform(), kFolder);
    ASSERT_FALSE(EndsAfter(s, a, [&] { a.Load(""); }));
    EXPECT_TRUE(s.Logged("exit hold: the exit control is held as the run starts (the exit button): it counts once "
                         "it is let go and " + std::string(hold[0] == '0' ? "pressed" : "held 0.3 s") + " again"));
    // The game starts and runs on while the button stays down.
    for (int i = 0; i < 2000 && !a.EndRequested(); ++i) s.Pass(a);
    ASSERT_FALSE(a.EndRequested());
    EXPECT_EQ(s.starts.size(), 1u);
    s.MoveController(1, JoyReading(5000, 5000, kCentred, {4, 0}));  // still held, a jump beside it
    ASSERT_FALSE(EndsAfter(s, a, [&] { s.PumpEvents(); }));
    s.MoveController(1, JoyReading(5000, 5000, kCentred));
    ASSERT_FALSE(EndsAfter(s, a, [&] { s.PumpEvents(); }));
    for (int i = 0; i < 10; ++i) s.Pass(a);
    ASSERT_FALSE(a.EndRequested()) << "let go";
    s.MoveController(1, JoyReading(5000, 5000, kCentred, {4}));
    std::optional<int> code = EndsAfter(s, a, [&] { s.PumpEvents(); });
    for (int i = 0; i < 1000 && !code; ++i) code = EndsAfter(s, a, [&] { s.Pass(a); });
    EXPECT_EQ(code, Code(ExitCode::kOrderly)) << "pressed again";
  }
}

TEST_F(JoystickSetupTest, EachChangeReachesInputBitsFromTheEventPump) {
  Configure(1);
  AddController();
  ASSERT_FALSE(Load());
  AttachGame();
  struct Step {
    JoystickState state;
    std::int16_t bits;
  } steps[] = {{JoyReading(9000, 5000, kCentred), 8},
               {JoyReading(9000, 5000, kCentred, {0}), 40},
               {JoyReading(5000, 5000, 27000), 4},
               {JoyReading(5000, 5000, kCentred), 0}};
  for (const Step& s : steps) {
    sys.MoveController(1, s.state);
    ASSERT_FALSE(Pump());
    EXPECT_EQ(InputBits(), s.bits);
  }
  ASSERT_FALSE(Pump());
  EXPECT_EQ(sys.controllers[0].reads, 5) << "no change, no read: one at start-up and one per change";
}

// A controller that keeps its own range drives the game by that range, from
// its first reading to its loss; one whose X has no travel is named in the
// log and drives the rest.
TEST_F(JoystickSetupTest, AControllerKeepingItsOwnRangeIsMappedByIt) {
  Configure(1);
  AddController(JoyReading(127, 127, kCentred));
  sys.controllers[0].own_range = JoyRange{0, 255};
  ASSERT_FALSE(Load());
  AttachGame();
  EXPECT_EQ(app.controller().JoyAxisFound(), (JoyLayout{{true, true}, {0, 255}, {0, 255}}));
  EXPECT_EQ(app.controller().held_state()->lX, 127) << "centred in its own range";
  struct Step {
    std::int32_t x, y;
    std::int16_t bits;
  } steps[] = {{255, 127, 8}, {0, 127, 4}, {127, 0, 1}, {127, 255, 2}, {150, 110, 0}, {127, 127, 0}};
  for (const Step& s : steps) {
    sys.MoveController(1, JoyReading(s.x, s.y, kCentred));
    ASSERT_FALSE(Pump());
    EXPECT_EQ(InputBits(), s.bits) << s.x << ", " << s.y;
  }
  sys.MoveController(1, JoyReading(255, 127, kCentred));
  ASSERT_FALSE(Pump());
  sys.UnplugController(1);
  ASSERT_FALSE(Pump());
  ASSERT_TRUE(app.controller().missing());
  sys.PlugController(1, JoyReading(0, 0, kCentred));
  sys.controllers[0].reads_fail = true;
  ASSERT_FALSE(TickAfter(500));
  ASSERT_FALSE(app.controller().missing());
  EXPECT_EQ(InputBits(), 0) << "back, it holds the centre of its own range until it is read";
  EXPECT_FALSE(sys.Logged("no travel"));

  FakeSystem s;
  Prepare(s, 1);
  s.controllers.resize(1);
  s.controllers[0].own_range = JoyRange{5, 5};
  s.controllers[0].state = JoyReading(5, 0, kCentred);
  App a(s.platform(), kFolder);
  a.Load("");
  ASSERT_TRUE(a.controller().opened());
  EXPECT_TRUE(s.Logged("controller: joystick 1: the X axis reports the range 5..5, which has no travel: it gives no "
                       "direction; the Y axis reports the range 5..5"))
      << (s.journal.empty() ? "" : s.journal.back());
}

TEST_F(JoystickSetupTest, LostDeviceIsAcquiredAgainAndThatEventDropped) {
  Configure(1);
  AddController(JoyReading(9000, 5000, kCentred));
  ASSERT_FALSE(Load());
  AttachGame();
  sys.processes[kGamePid].memory.Set<std::int16_t>(cells::InputBits.address, 77);
  sys.sent.clear();
  sys.LoseController(1);
  ASSERT_FALSE(Pump());
  EXPECT_EQ(sys.controllers[0].acquisitions, 2);
  EXPECT_TRUE(sys.controllers[0].acquired);
  EXPECT_TRUE(sys.sent.empty());
  EXPECT_EQ(InputBits(), 77) << "nothing written";

  sys.MoveController(1, JoyReading(5000, 1000, kCentred));
  ASSERT_FALSE(Pump());
  EXPECT_EQ(InputBits(), 1);
}

TEST_F(JoystickSetupTest, ExitPairSendsTheKeysThenEndsWithoutWritingTheMask) {
  ASSERT_NO_FATAL_FAILURE(StartWithExitPair());
  sys.timers[TimerId::kWFExit] = true;
  sys.MoveController(1, JoyReading(9000, 5000, kCentred, {4}));
  ASSERT_FALSE(Pump()) << "one of the pair";
  EXPECT_EQ(InputBits(), 8);
  sys.log.clear();
  sys.MoveController(1, JoyReading(5000, 5000, kCentred, {3, 4, 6}));
  EXPECT_TRUE(Pump());
  EXPECT_FALSE(sys.timers[TimerId::kWFExit]);
  EXPECT_EQ(InputBits(), 8) << "the exit run writes no mask";
  ASSERT_GE(sys.log.size(), 2u);
  EXPECT_EQ(sys.log.front(), "down 67") << "the coin first";
  EXPECT_TRUE(sys.Logged("end: the exit control")) << "then the orderly end";
}

// A pad DirectInput cannot create is missing, not driving: the keys move
// the game, and it is looked for again as an unplugged one is, at the
// interval or at once on the system's news, and drives once it can be
// created. The log tells of the refusal once.
TEST_F(JoystickSetupTest, APadThatCannotBeOpenedIsMissingAndLookedForAgain) {
  struct Case {
    const char* what;
    bool at_start;  // refused at start; else pulled out, and refused as it is plugged back
    bool news;      // the system tells of a device change once it can be created
    const char* back;
  } cases[] = {
      {"refused at start, found at the interval", true, false,
       "controller: joystick 2 is back (found by the look every 500 ms)"},
      {"refused at start, found on the system's news", true, true,
       "controller: joystick 2 is back (the system told of a device change)"},
      {"refused as it is plugged back", false, false, "controller: joystick 2 is back (found by the look every 500 ms)"},
  };
  for (const Case& c : cases) {
    FakeSystem s;
    Prepare(s, 2);
    s.controllers.resize(2);
    for (auto& pad : s.controllers) pad.state = JoyReading(9000, 5000, kCentred);  // right
    s.create_fails = c.at_start;
    App a(s.platform(), kFolder);
    a.Load("");
    s.processes[kGamePid].memory.Set<std::int16_t>(cells::InputBits.address, 0);
    a.game().BindMemory(kGamePid);
    auto bits = [&] { return s.processes[kGamePid].memory.Get<std::int16_t>(cells::InputBits.address); };
    auto tick = [&](std::int64_t ms) {
      s.now_ms += ms;
      a.TimWFExit_Timer();
    };
    if (!c.at_start) {
      ASSERT_TRUE(a.controller().drives()) << c.what;
      s.UnplugController(2);
      s.PumpEvents();
      for (int i = 0; i < kJoyAcquiresBeforeListing; ++i) tick(kJoyLookIntervalMs);
      s.PlugController(2, JoyReading(9000, 5000, kCentred));
      s.create_fails = true;
      tick(kJoyLookIntervalMs);
    }
    EXPECT_TRUE(a.controller().missing()) << c.what;
    EXPECT_FALSE(a.controller().drives()) << c.what;
    EXPECT_EQ(a.controller().held_state(), nullptr) << c.what;
    EXPECT_TRUE(s.Logged("controller: joystick 2 could not be opened; the keyboard drives the game until it can be"))
        << c.what << ": " << (s.journal.empty() ? "" : s.journal.back());
    s.held = {37};  // the default KeyL, Left
    tick(1);
    EXPECT_EQ(bits(), 4) << c.what << ": the keys move the game";
    // Looked for again while it is still refused: still the keys, told once.
    const int listings = s.listings;
    tick(kJoyLookIntervalMs);
    EXPECT_GT(s.listings, listings) << c.what << ": looked for as an unplugged one is";
    EXPECT_TRUE(a.controller().missing()) << c.what;
    EXPECT_EQ(bits(), 4) << c.what;
    EXPECT_EQ(std::count_if(s.journal.begin(), s.journal.end(),
                            [](const std::string& line) { return line.find("could not be opened") != std::string::npos; }),
              1)
        << c.what;

    s.create_fails = false;
    if (c.news) s.TellDeviceChange();
    tick(c.news ? 1 : kJoyLookIntervalMs);
    ASSERT_TRUE(a.controller().drives()) << c.what;
    EXPECT_EQ(a.controller().JoyId(), 2) << c.what;
    EXPECT_EQ(bits(), 8) << c.what << ": the pad drives, the keys no longer";
    EXPECT_TRUE(s.Logged(c.back)) << c.what << ": " << (s.journal.empty() ? "" : s.journal.back());
    tick(1);
    EXPECT_EQ(bits(), 8) << c.what;
  }
}

TEST_F(JoystickSetupTest, WaitLoopPollsTheDeviceAfterEachPumpOnlyWhenAsked) {
  for (bool force_poll : {true, false}) {
    FakeSystem s;
    Prepare(s, 1, force_poll);
    s.controllers.resize(1);
    App a(s.platform(), kFolder);
    a.Load("");
    int pumps_at_start = -1;
    s.on_start = [&](ProcessId) { pumps_at_start = s.pumps; };
    s.game_lifetime_waits = 6;
    EXPECT_EQ(s.Run(a), 0);
    EXPECT_EQ(s.pumps - pumps_at_start, 6);
    // On every tick, the first a pass after the one that started the game.
    EXPECT_EQ(s.controllers[0].polls, force_poll ? 6 : 0) << force_poll;
  }
}

// ---- a controller that goes, comes back, or comes late

constexpr int kLeftKey = 37;  // the default KeyL

TEST_F(JoystickSetupTest, UnpluggedControllerHoldsNothingAndTheKeyboardDrives) {
  ASSERT_NO_FATAL_FAILURE(StartWithExitPair());
  // Pushed right, coin and start 1 held, half of the exit pair held.
  sys.MoveController(1, JoyReading(9000, 5000, kCentred, {4, 6, 7}));
  ASSERT_FALSE(Pump());
  ASSERT_EQ(InputBits(), 8);
  ASSERT_TRUE(SyntheticDown(kCoinKey) && SyntheticDown(kStart1Key));
  sys.held = {kLeftKey};
  ASSERT_FALSE(TickAfter(1));
  ASSERT_EQ(InputBits(), 8) << "the keyboard leaves InputBits alone while the controller is there";

  sys.UnplugController(1);
  ASSERT_FALSE(Pump());
  EXPECT_FALSE(SyntheticDown(kCoinKey)) << "coin let go";
  EXPECT_FALSE(SyntheticDown(kStart1Key)) << "start 1 let go";
  EXPECT_TRUE(app.controller().missing());
  EXPECT_FALSE(app.controller().drives());
  EXPECT_TRUE(sys.Logged("controller: joystick 1 lost"));

  // The keyboard alone decides, from the next tick on, as without a controller.
  ASSERT_FALSE(TickAfter(1));
  EXPECT_EQ(InputBits(), 4);
  sys.held = {};
  ASSERT_FALSE(TickAfter(1));
  EXPECT_EQ(InputBits(), 0);
  const int reads = sys.controllers[0].reads;
  sys.joystick_signalled = true;  // a stray change of the gone device
  ASSERT_FALSE(Pump());
  EXPECT_EQ(sys.controllers[0].reads, reads) << "a missing controller is not read";
  EXPECT_EQ(InputBits(), 0);

  // Back holding only the other half of the pair: no exit, no key, no direction
  // is left over from before the loss.
  sys.controllers[0].reads_fail = true;
  sys.PlugController(1, JoyReading(5000, 5000, kCentred, {3}));
  ASSERT_FALSE(TickAfter(500));
  ASSERT_FALSE(app.controller().missing());
  EXPECT_EQ(InputBits(), 0);
  EXPECT_FALSE(SyntheticDown(kCoinKey));
  sys.controllers[0].reads_fail = false;
  sys.MoveController(1, JoyReading(5000, 5000, kCentred, {3}));
  EXPECT_FALSE(Pump()) << "one of the pair, read fresh, is not enough";
}

TEST_F(JoystickSetupTest, ControllerPluggedBackIsMappedAgainAtTheFirstLookAfterIt) {
  // Looks that find nothing before it is back; the first two ask the device
  // held to acquire again, the later ones list the controllers afresh.
  struct Case {
    int looks_before;
    int listings;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}};
  for (const Case& c : cases) {
    PadRun run;
    FakeSystem& s = run.s;
    App& a = run.a;
    auto bits = [&] { return run.bits(); };
    s.MoveController(1, JoyReading(9000, 5000, kCentred));
    s.PumpEvents();
    ASSERT_EQ(bits(), 8);

    s.UnplugController(1);
    s.PumpEvents();
    for (int i = 0; i < c.looks_before; ++i) {
      s.now_ms += 500;
      a.TimWFExit_Timer();
      ASSERT_TRUE(a.controller().missing()) << c.looks_before;
      EXPECT_EQ(bits(), 0) << c.looks_before;
    }
    s.PlugController(1, JoyReading(9000, 5000, kCentred));
    s.now_ms += 499;
    a.TimWFExit_Timer();
    EXPECT_TRUE(a.controller().missing()) << "not yet due, " << c.looks_before;
    EXPECT_EQ(bits(), 0);
    s.now_ms += 1;
    a.TimWFExit_Timer();
    EXPECT_FALSE(a.controller().missing()) << c.looks_before;
    EXPECT_EQ(a.controller().JoyId(), 1);
    EXPECT_EQ(bits(), 8) << "pushed right when plugged back, " << c.looks_before;
    EXPECT_EQ(s.listings, c.listings) << c.looks_before;
    EXPECT_TRUE(s.Logged("controller: joystick 1 is back"));

    s.MoveController(1, JoyReading(5000, 1000, kCentred));
    s.PumpEvents();
    EXPECT_EQ(bits(), 1) << "up, on its next change, " << c.looks_before;
    s.held = {kLeftKey};
    a.TimWFExit_Timer();
    EXPECT_EQ(bits(), 1) << "the keyboard is off InputBits again, " << c.looks_before;
  }
}

// Pulled out and plugged back in: with the system's news of it after the
// plug, the next tick takes it up; without (or with news only from before
// the loss, which tells nothing of its return) the look at the interval
// does. The log says which.
TEST_F(JoystickSetupTest, APluggedBackControllerIsTakenUpAtOnceOnTheSystemsNewsElseAtTheInterval) {
  struct Case {
    const char* what;
    bool news_before_loss, news_after_plug;
    std::int64_t back_after_ms;  // after the loss
    const char* logged;
  } cases[] = {
      {"told after the plug", false, true, 1, "controller: joystick 1 is back (the system told of a device change)"},
      {"told nothing", false, false, 500, "controller: joystick 1 is back (found by the look every 500 ms)"},
      {"told only before the loss", true, false, 500,
       "controller: joystick 1 is back (found by the look every 500 ms)"},
  };
  for (const Case& c : cases) {
    PadRun run;
    FakeSystem& s = run.s;
    App& a = run.a;
    auto bits = [&] { return run.bits(); };
    if (c.news_before_loss) s.TellDeviceChange();
    s.UnplugController(1);
    s.PumpEvents();
    ASSERT_TRUE(a.controller().missing()) << c.what;
    s.PlugController(1, JoyReading(9000, 5000, kCentred));
    if (c.news_after_plug) s.TellDeviceChange();
    const int acquisitions = s.controllers[0].acquisitions;
    if (c.back_after_ms > 1) {
      s.now_ms += c.back_after_ms - 1;
      a.TimWFExit_Timer();
      EXPECT_TRUE(a.controller().missing()) << c.what;
      EXPECT_EQ(s.controllers[0].acquisitions, acquisitions) << "not looked for yet, " << c.what;
    }
    s.now_ms += 1;
    a.TimWFExit_Timer();
    EXPECT_FALSE(a.controller().missing()) << c.what;
    EXPECT_EQ(bits(), 8) << "pushed right when taken up, " << c.what;
    EXPECT_TRUE(s.Logged(c.logged)) << c.what << ": " << (s.journal.empty() ? "" : s.journal.back());
    EXPECT_EQ(s.listings, 1) << "acquired again, not listed, " << c.what;
  }
}

// None attached at start, and one plugged in while the box says so, with
// the system's news of it: the first tick takes it up.
TEST_F(JoystickSetupTest, AControllerPluggedInWhileTheBoxIsUpIsTakenUpAtTheFirstTick) {
  Configure(1);
  AddController(JoyReading(9000, 5000, kCentred));
  sys.controllers[0].plugged = false;
  sys.on_box = [&] {
    sys.PlugController(1, JoyReading(9000, 5000, kCentred));
    sys.TellDeviceChange();
  };
  ASSERT_FALSE(Load());
  ASSERT_EQ(sys.messages.size(), 1u);
  AttachGame();
  ASSERT_TRUE(app.controller().missing());
  ASSERT_FALSE(TickAfter(1));
  EXPECT_FALSE(app.controller().missing());
  EXPECT_EQ(InputBits(), 8);
  EXPECT_TRUE(sys.Logged("controller: joystick 1 is back (the system told of a device change)"));
}

// The system's news never makes the tick list the controllers while the
// controller is there: listings only happen while it is missing. The same
// news and ticks with the controller missing (none attached at start, so
// the look lists) show the tick would have listed.
TEST_F(JoystickSetupTest, AControllerThatIsThereIsNeverListedOnTheTickWhateverTheSystemTells) {
  for (bool there : {true, false}) {
    FakeSystem s;
    Prepare(s, 1);
    s.controllers.resize(1);
    s.controllers[0].plugged = there;
    App a(s.platform(), kFolder);
    a.Load("");
    ASSERT_EQ(s.listings, 1) << there;
    ASSERT_EQ(a.controller().missing(), !there);
    s.PlugController(1, JoyReading(5000, 5000, kCentred));
    for (int ms = 1; ms <= 2000; ++ms) {
      if (ms % 100 == 1) s.TellDeviceChange();
      s.now_ms += 1;
      a.TimWFExit_Timer();
      if (!there && ms == 1) {
        EXPECT_EQ(s.listings, 2) << "missing: listed at the tick after the news";
      }
    }
    EXPECT_EQ(s.listings, there ? 1 : 2) << there;
    EXPECT_FALSE(a.controller().missing()) << there;
  }
}

// The tick never waits for DirectInput: a look for a missing controller
// only asks the port, which lists and opens on a thread of its own, one
// listing at a time; the ticks go on with the keys meanwhile, and the tick
// after the port is done takes the pad up. Nothing is listed or opened on
// the tick's own thread.
TEST_F(JoystickSetupTest, TheTickAsksForListingsAndDevicesAndNeverWaitsForThem) {
  Configure(1);
  AddController(JoyReading(9000, 5000, kCentred));
  sys.controllers[0].plugged = false;
  ASSERT_FALSE(Load());
  AttachGame();
  const int on_caller = sys.calls_on_caller;
  sys.looks_wait = true;
  sys.PlugController(1, JoyReading(9000, 5000, kCentred));
  sys.TellDeviceChange();
  sys.held = {kLeftKey};
  ASSERT_FALSE(TickAfter(1));
  EXPECT_EQ(sys.listings_asked, 1) << "asked at the news";
  EXPECT_EQ(InputBits(), 4) << "the keys meanwhile";
  for (int i = 0; i < 3 * kJoyLookIntervalMs; ++i) ASSERT_FALSE(TickAfter(1));
  EXPECT_EQ(sys.listings_asked, 1) << "one listing at a time, however many looks fall due";
  EXPECT_TRUE(app.controller().missing());
  EXPECT_EQ(InputBits(), 4);
  sys.FinishLooks();
  ASSERT_FALSE(TickAfter(1));
  EXPECT_TRUE(app.controller().missing()) << "listed; its device is asked for";
  EXPECT_EQ(InputBits(), 4);
  sys.FinishLooks();
  ASSERT_FALSE(TickAfter(1));
  ASSERT_TRUE(app.controller().drives());
  EXPECT_EQ(InputBits(), 8) << "taken up by the tick after it was opened";
  EXPECT_TRUE(sys.Logged("controller: joystick 1 is back (the system told of a device change)"));
  EXPECT_EQ(sys.calls_on_caller, on_caller) << "nothing listed or opened on the tick";
}

TEST_F(JoystickSetupTest, StateNeverFilledInMapsToNothing) {
  Configure(1);
  AddController(JoyReading(9000, 0, 0, {6}));
  sys.controllers[0].reads_fail = true;
  ASSERT_FALSE(Load());
  AttachGame();
  sys.processes[kGamePid].memory.Set<std::int16_t>(cells::InputBits.address, 77);
  sys.MoveController(1, JoyReading(9000, 0, 0, {6}));
  ASSERT_FALSE(Pump());
  EXPECT_EQ(InputBits(), 0) << "not Up from hat 0, nor Left and Up from axes at 0";
  EXPECT_FALSE(SyntheticDown(kCoinKey));
}

TEST_F(JoystickSetupTest, ControllerPluggedInAfterStartUpIsTakenUp) {
  Configure(3);
  AddController(JoyReading(9000, 5000, kCentred));
  sys.controllers[0].plugged = false;
  ASSERT_FALSE(Load());
  ASSERT_EQ(sys.messages.size(), 1u);
  EXPECT_EQ(sys.messages[0].first, "No joystick attached.");
  EXPECT_EQ(app.controller().JoyId(), -1);
  EXPECT_FALSE(sys.joystick_handler);
  EXPECT_TRUE(sys.Logged("controller: none attached"));
  AttachGame();

  sys.held = {kLeftKey};
  ASSERT_FALSE(TickAfter(1));
  EXPECT_EQ(InputBits(), 4) << "the keyboard drives the game meanwhile";
  ASSERT_FALSE(TickAfter(500));
  EXPECT_EQ(sys.listings, 2) << "looked for, and not there";
  EXPECT_EQ(InputBits(), 4);

  sys.PlugController(1, JoyReading(9000, 5000, kCentred));
  ASSERT_FALSE(TickAfter(500));
  ASSERT_TRUE(app.controller().opened());
  EXPECT_EQ(app.controller().JoyId(), 1) << "JoyId 3 lowered to the one attached";
  EXPECT_EQ(sys.controllers[0].window, Hwnd{4242}) << "prepared as at start-up";
  EXPECT_EQ(sys.controllers[0].setup.range_max, 10000);
  EXPECT_EQ(InputBits(), 8);
  EXPECT_TRUE(sys.Logged("controller: joystick 1 is back"));
  sys.MoveController(1, JoyReading(5000, 5000, 18000));
  ASSERT_FALSE(Pump());
  EXPECT_EQ(InputBits(), 2);
  EXPECT_EQ(sys.messages.size(), 1u) << "told once";
}

TEST_F(JoystickSetupTest, TheSameControllerIsTakenUpWhenItIsBack) {
  // A newcomer is listed before it when both are there; alone, it is
  // taken as JoyId chooses.
  for (bool same_back : {true, false}) {
    FakeSystem s;
    Prepare(s, 1);
    s.controllers.resize(2);
    s.controllers[0].plugged = false;  // the newcomer, not there yet
    App a(s.platform(), kFolder);
    a.Load("");
    ASSERT_EQ(s.opened_index, 1u);
    s.UnplugController(2);
    s.PumpEvents();
    for (int i = 0; i < kJoyAcquiresBeforeListing; ++i) {
      s.now_ms += 500;
      a.TimWFExit_Timer();
    }
    s.PlugController(1, JoyReading(5000, 5000, kCentred));
    if (same_back) s.PlugController(2, JoyReading(5000, 5000, kCentred));
    s.now_ms += 500;
    a.TimWFExit_Timer();
    ASSERT_FALSE(a.controller().missing()) << same_back;
    EXPECT_EQ(s.opened_index, same_back ? 1u : 0u) << same_back;
    EXPECT_EQ(a.controller().JoyId(), same_back ? 2 : 1) << same_back;
  }
}

// ---- keys qova pressed, at the end of the run

TEST_F(JoystickSetupTest, KeysLeftDownAreLetGoAtEveryEnd) {
  struct End {
    const char* what;
    std::function<void(App&, FakeSystem&)> end;
  } ends[] = {
      {"the exit key", [](App& a, FakeSystem&) { a.KeyDown(0x1B); }},
      {"a failure", [](App& a, FakeSystem&) { a.Fatal({"Something failed", ""}); }},
      {"the game ends", [](App& a, FakeSystem& s) {
         s.game_lifetime_waits = 1;
         s.Run(a);
       }},
      {"the exit button", [](App&, FakeSystem& s) {
         s.MoveController(1, JoyReading(5000, 5000, kCentred, {4, 5, 6, 7}));
         s.PumpEvents();
       }},
  };
  for (const End& e : ends) {
    FakeSystem s;
    Prepare(s, 1);
    s.controllers.resize(1);
    s.controllers[0].state = JoyReading(5000, 5000, kCentred, {6, 7});  // coin and start 1 held
    App a(s.platform(), kFolder);
    cabinet::GameInFront(s, a, kGamePid);
    a.Load("");
    ASSERT_EQ(s.synthetic, (std::set<int>{kCoinKey, kStart1Key})) << e.what;
    EXPECT_TRUE(EndsAfter(s, a, [&] { e.end(a, s); })) << e.what;
    EXPECT_TRUE(s.synthetic.empty()) << e.what;
  }
}

// ---- the game's keys from the keyboard and the controller together

// Both coin buttons bound and coin 1 held: C goes down and stays down through
// the controller's changes and the poll's ticks, until the last coin control
// is let go.
TEST_F(JoystickSetupTest, TwoCoinButtonsHoldCUntilTheLastIsLetGo) {
  for (bool coin_keys_of_their_own : {false, true}) {
    FakeSystem s;
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::JoyId) = " 1 ";
    cfg.at(SettingsField::JoyC2) = " 3 ";  // JoyC1 is 6
    if (coin_keys_of_their_own) cfg.at(SettingsField::KeyC1) = cfg.at(SettingsField::KeyC2) = "81";  // KeyC1, KeyC2: Q
    s.PutFile(kFolder + "\\brambleton.exe", "game");
    s.PutFile(kFolder + "\\brambletonfp.exe", "copy");
    s.PutFile(kFolder + "\\qova.cfg", cfg.Bytes());
    s.controllers.resize(1);
    s.controllers[0].state = JoyReading(5000, 5000, kCentred);
    App a(s.platform(), kFolder);
    cabinet::GameInFront(s, a, kGamePid);
    a.Load("");
    ASSERT_EQ(a.settings().JoyC2, 3);
    auto coin_events = [&] {
      std::vector<bool> releases;
      for (const auto& [vk, release] : s.sent)
        if (vk == kCoinKey) releases.push_back(release);
      return releases;
    };
    s.sent.clear();
    s.MoveController(1, JoyReading(5000, 5000, kCentred, {6}));
    s.PumpEvents();
    for (int i = 0; i < 5; ++i) {
      s.now_ms += 1;
      a.TimWFExit_Timer();
    }
    const std::vector<bool> held = coin_events();
    ASSERT_FALSE(held.empty()) << coin_keys_of_their_own;
    EXPECT_EQ(held, std::vector<bool>(held.size(), false)) << "C down, never up, " << coin_keys_of_their_own;
    EXPECT_TRUE(s.synthetic.count(kCoinKey));

    s.sent.clear();
    s.MoveController(1, JoyReading(5000, 5000, kCentred, {3}));  // coin 2 taken over, coin 1 let go
    s.PumpEvents();
    a.TimWFExit_Timer();
    EXPECT_TRUE(s.synthetic.count(kCoinKey)) << "still held by coin 2, " << coin_keys_of_their_own;
    for (bool release : coin_events()) EXPECT_FALSE(release) << coin_keys_of_their_own;

    s.MoveController(1, JoyReading(5000, 5000, kCentred));
    s.PumpEvents();
    EXPECT_FALSE(s.synthetic.count(kCoinKey)) << "let go with the last, " << coin_keys_of_their_own;
    a.TimWFExit_Timer();
    EXPECT_FALSE(s.synthetic.count(kCoinKey)) << coin_keys_of_their_own;
  }
}

// A key event the system refuses is not taken as sent, and the log says so
// once.
TEST_F(JoystickSetupTest, ARefusedKeyIsNotRecordedAndIsLoggedOnce) {
  Configure(1);
  AddController(JoyReading(5000, 5000, kCentred, {6}));
  sys.sends_fail = true;
  cabinet::GameInFront(sys, app, kGamePid);
  ASSERT_FALSE(Load());
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(TickAfter(1));
  EXPECT_FALSE(SyntheticDown(kCoinKey));
  EXPECT_EQ(std::count_if(sys.journal.begin(), sys.journal.end(),
                          [](const std::string& line) { return line.find("refused a synthetic key") != std::string::npos; }),
            1);
  sys.sends_fail = false;
  ASSERT_FALSE(TickAfter(1));
  EXPECT_TRUE(SyntheticDown(kCoinKey)) << "sent again on the next tick, and taken";
}

}  // namespace
}  // namespace qova
