// The lockdown: the key rule (which keys and combinations the hook
// swallows, qova's own keys passed, the exit and service keys swallowed but
// seen by qova), the accessibility shortcuts off for the run and put back
// at every end, and a locked run against the fake system.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "control/lockdown.h"
#include "gamemem/game_input.h"
#include "settings/run_log.h"
#include "tests/unit/fake_cabinet.h"

namespace qova {
namespace {

using cabinet::FakeCabinet;

constexpr int kTab = 0x09, kEscape = 0x1B, kF1 = 0x70, kF4 = 0x73, kLeftWin = 0x5B, kRightWin = 0x5C, kApps = 0x5D;
constexpr int kShift = 0x10, kLeftShift = 0xA0, kLeftCtrl = 0xA2, kRightCtrl = 0xA3, kLeftAlt = 0xA4,
              kRightAlt = 0xA5, kUp = 0x26, kC = 0x43;

KeyTyped Down(int vk) { return {vk, false, false, false, false}; }
KeyTyped Up(int vk) { return {vk, true, false, false, false}; }
KeyTyped WithAltFlag(KeyTyped e) {
  e.alt = true;
  return e;
}
KeyTyped Ours(KeyTyped e) {
  e.injected = e.ours = true;
  return e;
}
KeyTyped OtherProgram(KeyTyped e) {
  e.injected = true;
  return e;
}

struct Step {
  KeyTyped event;
  bool swallowed;
};

struct RuleCase {
  const char* name;
  std::vector<Step> steps;
};

SettingsRecord Controls(int exit, int exit2 = 0, int service = 0) {
  SettingsRecord s = DefaultSettings();
  s.KeyExit = exit;
  s.KeyExit2 = exit2;
  s.KeyService = service;
  return s;
}

TEST(KeyLockTest, WhatTheHookSwallowsAndWhatGoesOn) {
  const RuleCase cases[] = {
      {"the Windows keys and the menu key",
       {{Down(kLeftWin), true}, {Up(kLeftWin), true}, {Down(kRightWin), true}, {Up(kRightWin), true},
        {Down(kApps), true}, {Up(kApps), true}}},
      {"Alt+Tab: Alt goes on, Tab does not",
       {{Down(kLeftAlt), false}, {Down(kTab), true}, {Up(kTab), true}, {Up(kLeftAlt), false}}},
      {"Alt+Tab with the right Alt and Shift", 
       {{Down(kRightAlt), false}, {Down(kLeftShift), false}, {Down(kTab), true}, {Up(kTab), true},
        {Up(kLeftShift), false}, {Up(kRightAlt), false}}},
      {"Alt+Tab told by the system's Alt flag alone", {{WithAltFlag(Down(kTab)), true}, {Up(kTab), true}}},
      {"Alt+Esc", {{Down(kLeftAlt), false}, {Down(kEscape), true}, {Up(kEscape), true}, {Up(kLeftAlt), false}}},
      {"Ctrl+Esc and Ctrl+Shift+Esc",
       {{Down(kLeftCtrl), false}, {Down(kEscape), true}, {Up(kEscape), true}, {Down(kLeftShift), false},
        {Down(kEscape), true}, {Up(kEscape), true}, {Up(kLeftShift), false}, {Up(kLeftCtrl), false},
        {Down(kRightCtrl), false}, {Down(kEscape), true}, {Up(kEscape), true}, {Up(kRightCtrl), false}}},
      {"Alt+F4", {{Down(kLeftAlt), false}, {Down(kF4), true}, {Up(kF4), true}, {Up(kLeftAlt), false}}},
      {"Tab, Escape and F4 alone, and the game's keys, go on",
       {{Down(kTab), false}, {Up(kTab), false}, {Down(kEscape), false}, {Up(kEscape), false}, {Down(kF4), false},
        {Up(kF4), false}, {Down(kUp), false}, {Up(kUp), false}, {Down(kC), false}, {Up(kC), false}}},
      {"Alt let go: Tab goes on again",
       {{Down(kLeftAlt), false}, {Up(kLeftAlt), false}, {Down(kTab), false}, {Up(kTab), false}}},
      {"Tab held, then Alt: the repeat goes, the release reaches the game",
       {{Down(kTab), false}, {Down(kLeftAlt), false}, {Down(kTab), true}, {Up(kTab), false}, {Up(kLeftAlt), false}}},
      {"a key held back stays held back as it repeats, Alt let go or not",
       {{Down(kLeftAlt), false}, {Down(kTab), true}, {Up(kLeftAlt), false}, {Down(kTab), true}, {Up(kTab), true}}},
      {"qova's own events pass, Alt+F4 at the end among them",
       {{Ours(Down(kLeftAlt)), false}, {Ours(Down(kF4)), false}, {Ours(Up(kF4)), false}, {Ours(Up(kLeftAlt)), false},
        {Ours(Down(kLeftWin)), false}, {Ours(Up(kLeftWin)), false}}},
      {"another program's events count as typed",
       {{OtherProgram(Down(kLeftWin)), true}, {OtherProgram(Up(kLeftWin)), true},
        {OtherProgram(Down(kC)), false}, {OtherProgram(Up(kC)), false}}},
      {"a key down before the lock passes its release", {{Up(kLeftWin), false}, {Up(kTab), false}}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyLock lock(Controls(0));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      EXPECT_EQ(lock.Swallow(s.event), s.swallowed)
          << "step " << i << ": key " << s.event.vk << (s.event.up ? " up" : " down");
    }
  }
}

// An operator at work in the cabinet's own editor during a run types as
// without Lockdown: Escape closes its windows, Alt+Tab leaves it. A key
// held back before the editor came to the front keeps its release held back.
TEST(KeyLockTest, WhileTheEditorHasTheFrontEveryKeyGoesOn) {
  KeyLock lock(Controls(kEscape));
  EXPECT_TRUE(lock.Swallow(Down(kEscape))) << "at the game";
  lock.LetThrough(true);
  EXPECT_TRUE(lock.Swallow(Down(kEscape))) << "its repeat, held back before";
  EXPECT_TRUE(lock.Swallow(Up(kEscape))) << "and its release";
  lock.TakeHeld();
  const std::pair<KeyTyped, const char*> typed[] = {
      {Down(kEscape), "the exit key"}, {Up(kEscape), "its release"},
      {Down(kLeftWin), "a Windows key"}, {Up(kLeftWin), "its release"},
      {Down(kLeftAlt), "Alt"}, {Down(kTab), "Alt+Tab"}, {Up(kTab), "Tab let go"}, {Up(kLeftAlt), "Alt let go"},
  };
  for (const auto& [event, what] : typed) EXPECT_FALSE(lock.Swallow(event)) << what;
  EXPECT_EQ(lock.TakeHeld(), KeyStates{}) << "the system's own key state shows them";
  lock.LetThrough(false);
  EXPECT_TRUE(lock.Swallow(Down(kLeftWin))) << "back at the game";
  EXPECT_TRUE(lock.Swallow(Up(kLeftWin)));
}

TEST(KeyLockTest, TheExitAndServiceKeysAreSwallowedButSeenByQova) {
  struct Case {
    const char* name;
    SettingsRecord settings;
    int typed;               // the key the hook sees
    std::vector<int> seen;   // what qova sees of it while it is down
  } cases[] = {
      {"Escape as the exit key", Controls(kEscape), kEscape, {kEscape}},
      {"the second exit key", Controls(0, kC), kC, {kC}},
      {"the service key", Controls(kEscape, 0, kF1), kF1, {kF1}},
      {"Shift as the exit key: the left Shift is held as both", Controls(kShift), kLeftShift, {kShift, kLeftShift}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyLock lock(c.settings);
    KeyStates seen;
    for (int vk : c.seen) seen.set(static_cast<std::size_t>(vk));
    EXPECT_EQ(lock.TakeHeld(), KeyStates{});
    EXPECT_TRUE(lock.Swallow(Down(c.typed)));
    EXPECT_EQ(lock.TakeHeld(), seen) << "held";
    EXPECT_TRUE(lock.Swallow(Down(c.typed))) << "a repeat";
    EXPECT_EQ(lock.TakeHeld(), seen) << "still held";
    EXPECT_TRUE(lock.Swallow(Up(c.typed)));
    EXPECT_EQ(lock.TakeHeld(), KeyStates{}) << "let go";
  }
  // A tap between two looks shows once, at the next.
  KeyLock lock(Controls(kEscape));
  EXPECT_TRUE(lock.Swallow(Down(kEscape)));
  EXPECT_TRUE(lock.Swallow(Up(kEscape)));
  KeyStates escape;
  escape.set(kEscape);
  EXPECT_EQ(lock.TakeHeld(), escape);
  EXPECT_EQ(lock.TakeHeld(), KeyStates{});
  // qova's own Escape is no exit.
  EXPECT_FALSE(lock.Swallow(Ours(Down(kEscape))));
  EXPECT_EQ(lock.TakeHeld(), KeyStates{});
  // Without exit keys Escape alone goes on.
  KeyLock none(Controls(0));
  EXPECT_FALSE(none.Swallow(Down(kEscape)));
}

TEST(KeyLockTest, WhileTheServiceMenuHoldsTheInputPlayer1sKeysAreHeldBack) {
  const SettingsRecord s = Controls(kEscape);
  struct Case {
    const char* name;
    int vk;
    bool held_back;  // while the menu holds the input
  } cases[] = {
      {"player 1's up", s.KeyU, true},    {"player 1's jump", s.KeyJ, true}, {"player 1's fix it", s.KeyF, true},
      {"the coin key", s.KeyC1, true},    {"start 1", s.KeyS1, true},        {"another key", 'A', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyLock lock(s);
    EXPECT_FALSE(lock.Swallow(Down(c.vk))) << "before the menu: to the game";
    EXPECT_FALSE(lock.Swallow(Up(c.vk)));
    lock.HoldMenuKeys(true);
    EXPECT_EQ(lock.Swallow(Down(c.vk)), c.held_back);
    KeyStates seen;
    if (c.held_back) seen.set(static_cast<std::size_t>(c.vk));
    EXPECT_EQ(lock.TakeHeld(), seen) << "qova still sees it";
    // Let go after the menu closed: the release goes with its press.
    lock.HoldMenuKeys(false);
    EXPECT_EQ(lock.Swallow(Up(c.vk)), c.held_back);
    EXPECT_FALSE(lock.Swallow(Down(c.vk))) << "after the menu: to the game";
  }
  // A key held as the menu opens keeps its release for the game.
  KeyLock lock(s);
  EXPECT_FALSE(lock.Swallow(Down(s.KeyR)));
  lock.HoldMenuKeys(true);
  EXPECT_FALSE(lock.Swallow(Up(s.KeyR)));
}

// ---- the accessibility shortcuts

TEST(AccessFlagsTest, TheWatchersWordReadsBackAndNothingElseDoes) {
  const std::vector<std::vector<AccessFlags>> good = {
      {},
      {{AccessFeature::kStickyKeys, 0x1FE}},
      {{AccessFeature::kStickyKeys, 0x1FE}, {AccessFeature::kFilterKeys, 0x7E}, {AccessFeature::kToggleKeys, 0}},
      {{AccessFeature::kToggleKeys, 0xFFFFFFFF}},
  };
  for (const auto& flags : good) {
    const std::string text = AccessFlagsText(flags);
    EXPECT_EQ(text.find(' '), std::string::npos) << text;
    EXPECT_EQ(ParseAccessFlags(text), flags) << text;
  }
  for (const char* bad : {"", "x1", "s", "s1g", "s1,", ",s1", "s123456789", "-1", "S1FE"})
    EXPECT_EQ(ParseAccessFlags(bad), std::nullopt) << bad;
}

std::uint32_t Shipped(AccessFeature f) { return fake::FakeSystem{}.access_flags[f]; }

TEST(LockdownTest, TheShortcutsAreOffForTheRunAndPutBackAtEveryEnd) {
  struct Case {
    const char* name;
    std::function<std::optional<int>(FakeCabinet&)> end;
  } cases[] = {
      {"the exit key", [](FakeCabinet& c) {
         c.sys.Type(kEscape, false);
         return std::optional<int>(c.sys.Run(c.app));
       }},
      {"the game ends by itself", [](FakeCabinet& c) {
         c.sys.processes[c.game].running = false;
         return std::optional<int>(c.sys.Run(c.app));
       }},
      {"the close command", [](FakeCabinet& c) { return c.Ends([&] { c.app.OnClose(); }); }},
      {"the session ends", [](FakeCabinet& c) {
         c.sys.EndSession(c.app);
         return std::optional<int>(0);
       }},
      {"a failure that ends the run", [](FakeCabinet& c) {
         return c.Ends([&] { c.app.Fatal({"something failed", ""}); });
       }},
      {"qova crashes (the crash filter)", [](FakeCabinet& c) {
         c.app.RestoreDesktop();
         return std::optional<int>(3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCabinet cab;
    cab.Config(fixtures::ConfigLines{}.Bytes());
    ASSERT_TRUE(cab.StartAndAttach());
    // Off while it runs: only the shortcut bits cleared.
    for (AccessFeature f : kAccessFeatures)
      EXPECT_EQ(cab.sys.access_flags[f], Shipped(f) & ~(access_flag::kHotkeyActive | access_flag::kConfirmHotkey));
    // The watcher was told the flags as they were.
    EXPECT_EQ(cab.sys.guarded_flags,
              (std::vector<AccessFlags>{{AccessFeature::kStickyKeys, Shipped(AccessFeature::kStickyKeys)},
                                        {AccessFeature::kFilterKeys, Shipped(AccessFeature::kFilterKeys)},
                                        {AccessFeature::kToggleKeys, Shipped(AccessFeature::kToggleKeys)}}));
    EXPECT_TRUE(cab.sys.key_filter);
    ASSERT_TRUE(c.end(cab).has_value());
    for (AccessFeature f : kAccessFeatures) EXPECT_EQ(cab.sys.access_flags[f], Shipped(f));
    EXPECT_TRUE(cab.sys.Logged("lockdown: the accessibility shortcut keys are as they were"));
    if (std::string(c.name).find("crash") == std::string::npos) {
      EXPECT_FALSE(cab.sys.key_filter) << "unhooked";
    }
  }
}

TEST(LockdownTest, AFeatureInUseKeepsItsShortcutAndWithoutLockdownNothingChanges) {
  {
    FakeCabinet cab;
    cab.sys.access_flags[AccessFeature::kStickyKeys] = 0x1FF;  // Sticky Keys on
    cab.Config(fixtures::ConfigLines{}.Bytes());
    ASSERT_TRUE(cab.StartAndAttach());
    EXPECT_EQ(cab.sys.access_flags[AccessFeature::kStickyKeys], 0x1FFu);
    EXPECT_EQ(cab.sys.access_flags[AccessFeature::kFilterKeys], 0x72u);
    EXPECT_EQ(cab.sys.guarded_flags.size(), 2u);
    EXPECT_TRUE(cab.sys.Logged("lockdown: the shortcut keys of Filter Keys and Toggle Keys are off for the run"));
  }
  {
    FakeCabinet cab;
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::Lockdown) = "False";
    cab.Config(cfg.Bytes());
    ASSERT_TRUE(cab.StartAndAttach());
    EXPECT_EQ(cab.sys.access_sets, 0);
    EXPECT_FALSE(cab.sys.key_filter);
    EXPECT_TRUE(cab.sys.guarded_flags.empty());
    EXPECT_FALSE(cab.sys.Logged("lockdown: "));
  }
}

TEST(LockdownTest, WhatTheSystemRefusesIsLoggedOnceAndTheRunGoesOn) {
  FakeCabinet cab;
  cab.sys.access_set_fails = true;
  cab.sys.lock_fails = true;
  cab.Config(fixtures::ConfigLines{}.Bytes());
  ASSERT_TRUE(cab.StartAndAttach());
  const auto lines = std::count_if(cab.sys.journal.begin(), cab.sys.journal.end(),
                                   [](const std::string& l) { return l.rfind("lockdown: ", 0) == 0; });
  EXPECT_EQ(lines, 2);
  EXPECT_TRUE(cab.sys.Logged("lockdown: the keyboard hook could not be set (Access is denied.): the Windows keys "
                             "and Alt+Tab reach the system as without Lockdown; the run goes on"));
  EXPECT_TRUE(cab.sys.Logged("lockdown: the shortcut keys of Sticky Keys, Filter Keys and Toggle Keys could not be "
                             "switched off (Call not implemented.): Shift pressed five times may still open the "
                             "Sticky Keys box; the run goes on"));
  EXPECT_TRUE(cab.sys.guarded_flags.empty()) << "nothing to put back";
  cab.sys.Type(kEscape, false);
  ASSERT_EQ(cab.sys.Run(cab.app), 0);
  EXPECT_TRUE(cab.sys.Logged("end: the exit control"));
  EXPECT_FALSE(cab.sys.Logged("put back"));
}

// ---- a locked run

TEST(LockdownTest, ALockedRunKeepsTheWaysOutFromTheGameAndQovaStillSeesItsKeys) {
  struct Case {
    const char* name;
    bool lockdown;
    std::int32_t hold_ms;
  } cases[] = {{"locked, exit at once", true, 0}, {"locked, exit held", true, 500}, {"open, exit at once", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCabinet cab;
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::Lockdown) = c.lockdown ? "True" : "False";
    cfg.at(SettingsField::ExitHoldMs) = std::to_string(c.hold_ms);
    cab.Config(cfg.Bytes());
    ASSERT_TRUE(cab.StartAndAttach());
    cab.sys.active = cabinet::kGame;
    for (int vk : {kLeftWin, kLeftAlt, kTab}) cab.sys.Type(vk, false);
    for (int vk : {kTab, kLeftAlt, kLeftWin}) cab.sys.Type(vk, true);
    EXPECT_EQ(cab.sys.ReachedWindow(kLeftWin), !c.lockdown);
    EXPECT_EQ(cab.sys.ReachedWindow(kTab), !c.lockdown);
    EXPECT_TRUE(cab.sys.ReachedWindow(kLeftAlt));
    EXPECT_FALSE(cab.app.EndRequested());
    // The game's keys reach it as ever.
    cab.sys.Type(kUp, false);
    ASSERT_TRUE(cab.RunUntil([&] { return cab.sys.processes[cab.game].memory.Get<std::int16_t>(
                                             cells::InputBits.address) != 0; }, 100));
    cab.sys.Type(kUp, true);
    // Escape held at the game ends the run, after its hold time.
    cab.sys.Type(kEscape, false);
    const std::int64_t pressed = cab.sys.now_ms;
    EXPECT_FALSE(cab.RunUntil([] { return false; }, 5000)) << "the run ends";
    EXPECT_GE(cab.sys.now_ms - pressed, c.hold_ms);
    EXPECT_EQ(cab.sys.RunEnd(cab.app), 0);
    EXPECT_TRUE(cab.sys.Logged("end: the exit control"));
    EXPECT_EQ(cab.sys.ReachedWindow(kEscape), !c.lockdown) << "the game saw Escape";
  }
}

}  // namespace
}  // namespace qova
