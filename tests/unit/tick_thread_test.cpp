// The run with its ticks on a thread of their own (the fake's separate
// ticks): the tick's thread and the window thread driven step by step, in
// the order each test wants.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/audit_file.h"
#include "tests/unit/fake_cabinet.h"
#include "tests/unit/joystick_states.h"

namespace qova {
namespace {

// Checks who does what when ticks and window passes are separate: a tick sends keys at once, while
// counting, logging and ending wait for the window thread. The tests play both threads by hand, so
// a tick's news stays untouched until a window pass runs. One test ends the run from a tick, the
// other from the window thread, and both check that no tick acts afterwards and that the held coin
// key is let go.
constexpr int kQ = 81, kC = 67, kEsc = 27;

// The last synthetic event for `vk`.
std::pair<int, bool> LastOf(const std::vector<std::pair<int, bool>>& sent, int vk) {
  // Searched from the newest event back, so later events of other keys do not matter: after {67,
  // false}, {67, true}, {81, false}, asking for 67 gives {67, true}. The flag is false for a press
  // and true for a release.
  for (auto it = sent.rbegin(); it != sent.rend(); ++it)
    if (it->first == vk) return *it;
  // Key 0 equals none of the keys asked for, so a key without events fails the comparison.
  return {0, false};
}

class TickThreadRun : public ::testing::Test {
 protected:
  // Coin 1 on Q (qova holds the game's C for it), a controller as JoyId 1,
  // and the ticks on their own thread from attachment on.
  void SetUp() override {
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::KeyC1) = "81";
    cfg.at(SettingsField::KeyC2) = "0";
    cfg.at(SettingsField::JoyId) = "1";
    cab.Config(cfg.Bytes());
    cab.sys.controllers.resize(1);
    cab.sys.controllers[0].state = fixtures::JoyReading(5000, 5000, fixtures::kCentred);
    ASSERT_TRUE(cab.StartAndAttach());
    // Switched on only after attachment; the tick and window pass that follow take up the first
    // news, so that a test starts with none of it waiting.
    cab.sys.separate_ticks = true;
    cab.sys.Tick(cab.app);
    Window();
  }
  // Runs no window pass, so whatever these ticks tell is still waiting afterwards.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) cab.sys.Tick(cab.app);
  }
  // One pass of the window thread: the news told so far, then its work.
  void Window() { cab.app.OnPass(); }
  // Index of the first journal line holding `part`, or the journal's size when there is none;
  // check it against the size before comparing two of them.
  std::size_t Line(const std::string& part) {
    const auto& journal = cab.sys.journal;
    return static_cast<std::size_t>(std::find_if(journal.begin(), journal.end(),
                                                 [&](const std::string& l) {
                                                   return l.find(part) != std::string::npos;
                                                 }) -
                                    journal.begin());
  }
  // Empty both when the file is missing and when it cannot be read as a record.
  std::optional<AuditRecord> OnDisk() {
    const std::string* file = cab.sys.File(cabinet::kFolder + "\\Audits.csv");
    return file ? ReadAuditFile(*file) : std::nullopt;
  }

  cabinet::FakeCabinet cab;
};

TEST_F(TickThreadRun, AKeyPressAControllerChangeAndAnExitReachTheWindowThreadInTheirOrder) {
  cab.sys.held = {kQ};
  Tick();
  ASSERT_FALSE(cab.sys.sent.empty());
  EXPECT_EQ(cab.sys.sent.back(), std::make_pair(kC, false)) << "the game gets its coin from the tick itself";
  cab.sys.controllers[0].plugged = false;
  cab.sys.LoseController(1);
  Tick();
  ASSERT_FALSE(cab.app.controller().drives());
  // Q stays held, so the release of C checked at the end cannot come from Q going up.
  cab.sys.held = {kQ, kEsc};
  Tick();
  const std::size_t sent = cab.sys.sent.size();
  // A marker set after the exit's tick: a later tick writing InputBits would replace it.
  cab.mem().Set<std::int16_t>(cells::InputBits.address, 0x55);
  Tick(5);
  EXPECT_EQ(cab.sys.sent.size(), sent) << "no tick sends anything after the exit it told";
  EXPECT_EQ(cab.mem().Get<std::int16_t>(cells::InputBits.address), 0x55) << "nor writes InputBits";
  EXPECT_FALSE(cab.app.EndRequested()) << "the end is the window thread's, at its next pass";
  EXPECT_EQ(cab.app.audits().record().since.coin1, 0u) << "the press is news for the window thread";

  // The first window pass since the press, so the press, the loss and the exit are all taken up
  // here, in that order.
  const std::optional<int> code = cab.Ends([&] { Window(); });
  ASSERT_EQ(code, 0);
  const std::optional<AuditRecord> record = OnDisk();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->since.coin1, 1u) << "the press counted before the end saved the counts";
  const std::size_t lost = Line("lost"), exit = Line("the exit control");
  ASSERT_LT(lost, cab.sys.journal.size());
  ASSERT_LT(exit, cab.sys.journal.size());
  EXPECT_LT(lost, exit) << "the controller's loss is told before the end it came before";
  EXPECT_EQ(LastOf(cab.sys.sent, kC), std::make_pair(kC, true)) << "the end let go of the coin key";
}

TEST_F(TickThreadRun, AnEndTheWindowThreadAsksForStopsTheTicksBeforeTheKeysAreLetGo) {
  struct Case {
    const char* what;
    std::function<void(cabinet::FakeCabinet&)> ask;
  } cases[] = {
      {"Alt+F4 on the backdrop", [](cabinet::FakeCabinet& c) { c.app.OnClose(); }},
      {"the game ended", [](cabinet::FakeCabinet& c) { c.app.OnGameEnded(false); }},
      {"the session ends", [](cabinet::FakeCabinet& c) { c.app.OnEndSession(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case ends its run, so each needs a cabinet of its own; the fixture's is not used here.
    auto owned = std::make_unique<cabinet::FakeCabinet>();
    cabinet::FakeCabinet& run = *owned;
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::KeyC1) = "81";
    cfg.at(SettingsField::KeyC2) = "0";
    run.Config(cfg.Bytes());
    ASSERT_TRUE(run.StartAndAttach());
    run.sys.separate_ticks = true;
    run.sys.held = {kQ};
    run.sys.Tick(run.app);
    ASSERT_FALSE(run.sys.sent.empty());
    ASSERT_EQ(run.sys.sent.back(), std::make_pair(kC, false)) << "qova holds the game's C";
    // Taken just before the request, so that a higher count can only come from it.
    const int orders = run.sys.orders;
    c.ask(run);
    ASSERT_TRUE(run.app.EndRequested());
    EXPECT_GT(run.sys.orders, orders) << "the ticks were stopped by an order to their thread";
    EXPECT_FALSE(run.sys.TimerEnabled(TimerId::kWFExit));
    // Q let go: a tick would let go of C.
    run.sys.held = {};
    run.sys.Tick(run.app);
    EXPECT_EQ(run.sys.sent.back(), std::make_pair(kC, false)) << "no tick after the end was asked for";
    run.sys.RunEnd(run.app);
    EXPECT_EQ(LastOf(run.sys.sent, kC), std::make_pair(kC, true)) << "the end let go of C";
    // Q again: a tick would press C again.
    run.sys.held = {kQ};
    const std::size_t sent = run.sys.sent.size();
    for (int i = 0; i < 5; ++i) run.sys.Tick(run.app);
    EXPECT_EQ(run.sys.sent.size(), sent) << "nothing after the keys were let go";
  }
}

}  // namespace
}  // namespace qova
