// The service menu: its model (the moves, the changes of the dip switches,
// the System page's second Jump, the way back, the idle close, the PIN, the
// held Jump that clears the audits) and the menu in a run on the fake
// system (the game gets nothing while it holds the input, each change is in
// qova.cfg and in force, the ways out of the run).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "control/service_menu.h"
#include "control/settings_saver.h"
#include "settings/audit_file.h"
#include "gamemem/game_input.h"
#include "gamemem/game_map.h"
#include "settings/run_log.h"
#include "tests/unit/fake_cabinet.h"
#include "tests/unit/joystick_states.h"

namespace qova {
namespace {

using namespace input_bit;
using cabinet::FakeCabinet;
using cabinet::kFolder;

// The model driven as a tick drives it: each press is a look with the
// control held, then one with it let go, 10 ms apart.
struct Menu {
  // The body runs after every member is set, so this look is at 1000 ms with nothing held. It
  // takes the place of the run's first look, which only learns what is held, so the next control
  // seen down counts as a press.
  explicit Menu(SettingsRecord s = DefaultSettings()) : menu(s) { menu.Look({}, t); }
  // The clock moves on before the look, so after_ms is the time since the look before. What a step
  // reports is gathered over the whole life of the Menu; a test that wants one step alone must use
  // the returned value.
  ServiceStep Look(MenuControls c, std::int64_t after_ms = 10) {
    t += after_ms;
    ServiceStep step = menu.Look(c, t);
    for (const std::string& e : step.log) log.push_back(e);
    if (step.changed) changed.push_back(*step.changed);
    if (step.action) actions.push_back(*step.action);
    if (step.clear_audits) ++clears;
    return step;
  }
  // The second look, with nothing held, is what makes the next press of the same control a new
  // one. A press therefore takes 20 ms of the test's clock, and the control is seen down at the
  // first 10.
  void Press(std::int16_t bits) {
    Look({false, bits});
    Look({});
  }
  void Service() {
    Look({true, 0});
    Look({});
  }
  // One letter is one press, in order. A character with no case is skipped and takes no time, so
  // the space in "JF F" only parts the two presses of Fix It.
  void Presses(const std::string& keys) {
    for (char k : keys) {
      switch (k) {
        case 'U': Press(kUp); break;
        case 'D': Press(kDown); break;
        case 'L': Press(kLeft); break;
        case 'R': Press(kRight); break;
        case 'J': Press(kJump); break;
        case 'F': Press(kFix); break;
        case 'S': Service(); break;
      }
    }
  }
  ServiceMenu menu;
  // The clock in ms, moved only by Look. Tests measure from it, so a deadline can be met to the
  // exact look.
  std::int64_t t = 1000;
  std::vector<std::string> log;
  // One entry for each step that reported a change, so the size tells how often a value changed
  // and not only which.
  std::vector<SettingsField> changed;
  std::vector<ServiceAction> actions;
  int clears = 0;
};

TEST(ServiceMenuTest, TheMovesThroughThePages) {
  struct Case {
    const char* name;
    std::string presses;  // after the service control
    bool shown;
    ServicePage page;
    int cursor;
  } cases[] = {
      {"it opens on the page list, on Dip switches", "", true, ServicePage::kList, 0},
      {"up on the first page stays there", "U", true, ServicePage::kList, 0},
      {"down goes through the pages and stops at System", "DDDDD", true, ServicePage::kList, 3},
      {"Jump opens the page chosen", "DJ", true, ServicePage::kAudits, 0},
      {"Jump on the first opens the dip switches", "J", true, ServicePage::kDipSwitches, 0},
      {"Input test", "DDJ", true, ServicePage::kInputTest, 0},
      {"System", "DDDJ", true, ServicePage::kSystem, 0},
      {"up and down choose an item in a page", "JDDDU", true, ServicePage::kDipSwitches, 2},
      {"down stops at the page's last item", "JDDDDDDD", true, ServicePage::kDipSwitches, 4},
      {"Fix It goes back to the list, the cursor on the page left", "DDDJF", true, ServicePage::kList, 3},
      {"Fix It on the page list closes it", "F", false, ServicePage::kList, 0},
      {"Fix It twice from a page closes it", "JF F", false, ServicePage::kList, 0},
      {"the service control closes it", "DJS", false, ServicePage::kAudits, 0},
      {"left and right on the list change nothing", "LR", true, ServicePage::kList, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Menu m;
    // After the constructor's look and before the service control, the game must still have its
    // input.
    EXPECT_FALSE(m.menu.HoldsInput());
    m.Service();
    ASSERT_TRUE(m.menu.shown());
    m.Presses(c.presses);
    EXPECT_EQ(m.menu.shown(), c.shown);
    EXPECT_EQ(m.menu.HoldsInput(), c.shown);
    // A closed menu is not asked for its page or cursor, so in the rows that close it these two
    // expected values are not compared.
    if (c.shown) {
      EXPECT_EQ(m.menu.page(), c.page);
      EXPECT_EQ(m.menu.cursor(), c.cursor);
    }
    EXPECT_TRUE(m.changed.empty()) << "nothing changed";
    EXPECT_TRUE(m.actions.empty());
  }
}

TEST(ServiceMenuTest, AControlHeldAsTheRunStartsOpensNothingAndAHeldMoveIsOnePress) {
  ServiceMenu menu(DefaultSettings());
  // The service key stuck down from the first look on.
  menu.Look({true, 0}, 0);
  menu.Look({true, 0}, 10);
  EXPECT_FALSE(menu.HoldsInput());
  menu.Look({false, 0}, 20);
  menu.Look({true, 0}, 30);
  ASSERT_TRUE(menu.shown()) << "once let go, a press counts";
  // Down held over many looks moves once.
  for (int t = 40; t < 2000; t += 10) menu.Look({false, kDown}, t);
  // The loop makes 196 looks, from 40 to 1990 ms, all with Down held. A cursor at 1 shows that a
  // held move neither repeats nor counts once per look; a repeat would have taken it to 3, the
  // last page.
  EXPECT_EQ(menu.cursor(), 1);
}

TEST(ServiceMenuTest, EachChangeOfADipSwitch) {
  // Gives a record that differs from the defaults only by what the lambda sets, so a row can start
  // at the edge of a range, such as 5 lives or a hold of 10000 ms.
  auto with = [](auto set) {
    SettingsRecord s = DefaultSettings();
    set(s);
    return s;
  };
  struct Case {
    const char* name;
    SettingsRecord before;
    std::string presses;  // from the dip switches page
    std::optional<SettingsField> changed;
    std::string log;  // the last line; empty: none
    std::string value;  // the page's value after it
  } cases[] = {
      {"free play on", DefaultSettings(), "R", SettingsField::FreePlay, "service: free play changed from False to True",
       "On"},
      {"free play off again", with([](SettingsRecord& s) { s.FreePlay = true; }), "L", SettingsField::FreePlay,
       "service: free play changed from True to False", "Off"},
      {"one more life", DefaultSettings(), "DR", SettingsField::ExtraLives, "service: extra lives changed from 2 to 3",
       "3"},
      {"one life less", with([](SettingsRecord& s) { s.ExtraLives = 4; }), "DL", SettingsField::ExtraLives,
       "service: extra lives changed from 4 to 3", "3"},
      {"no fewer than 2 lives", DefaultSettings(), "DL", std::nullopt, "", "2"},
      {"no more than 5 lives", with([](SettingsRecord& s) { s.ExtraLives = 5; }), "DR", std::nullopt, "", "5"},
      {"cocktail mode", DefaultSettings(), "DDR", SettingsField::Cocktail,
       "service: cocktail mode changed from False to True", "On"},
      {"hold to exit from at once to half a second", DefaultSettings(), "DDDR", SettingsField::ExitHoldMs,
       "service: hold to exit changed from 0 to 500", "0.5 s"},
      {"a hold set by hand goes up to the next step", with([](SettingsRecord& s) { s.ExitHoldMs = 1500; }), "DDDR",
       SettingsField::ExitHoldMs, "service: hold to exit changed from 1500 to 2000", "2 s"},
      {"and down to the one below", with([](SettingsRecord& s) { s.ExitHoldMs = 1500; }), "DDDL",
       SettingsField::ExitHoldMs, "service: hold to exit changed from 1500 to 1000", "1 s"},
      {"no hold above 10 s", with([](SettingsRecord& s) { s.ExitHoldMs = 10000; }), "DDDR", std::nullopt, "", "10 s"},
      {"back to at once", with([](SettingsRecord& s) { s.ExitHoldMs = 500; }), "DDDL", SettingsField::ExitHoldMs,
       "service: hold to exit changed from 500 to 0", "Off"},
      {"restart after a crash", DefaultSettings(), "DDDDR", SettingsField::RestartGame,
       "service: restart after a crash changed from False to True", "On"},
      {"Jump changes nothing", DefaultSettings(), "J", std::nullopt, "", "Off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Menu m(c.before);
    // S opens the menu and J its first page, Dip switches, with the cursor on item 0. Each D of
    // the row then goes one item down: "DDDR" ends on item 3, the hold to exit, and raises it.
    m.Presses("SJ" + c.presses);
    if (c.changed) {
      // A list of exactly one field: a change reported twice, or a second field reported with it,
      // is refused as well.
      ASSERT_EQ(m.changed, std::vector<SettingsField>{*c.changed});
      ASSERT_FALSE(m.log.empty());
      EXPECT_EQ(m.log.back(), c.log);
      // Only its own field changed.
      SettingsRecord expected = c.before;
      const SettingsRecord& after = m.menu.settings();
      for (SettingsField f : kSettingsFields)
        if (f != *c.changed) {
          // Compared as the text of each field's line in the configuration, with the field's name
          // on a mismatch, so a change that spills into a neighbour is named.
          EXPECT_EQ(LineText(after, f), LineText(expected, f)) << NameOf(f);
        }
      // The new value must pass the same rule as a line of the file; otherwise the menu could
      // offer a value that cannot be saved.
      EXPECT_TRUE(LineAccepted(*c.changed, LineText(after, *c.changed)));
    } else {
      EXPECT_TRUE(m.changed.empty());
      EXPECT_EQ(m.menu.settings(), c.before);
      // A press that changes nothing, such as Left at 2 lives, must not write a log line either,
      // so only the line of the opening is there.
      EXPECT_EQ(m.log, std::vector<std::string>{"service: the menu is open"});
    }
    const ServiceView view = m.menu.View({});
    // On this page the cursor is also the index of the view's line, so this reads the item the
    // presses ended on. It is read in every row, also where the value had to stay, as "5" after
    // Right at 5 lives.
    EXPECT_EQ(view.lines[static_cast<std::size_t>(m.menu.cursor())].value, c.value);
  }
}

TEST(ServiceMenuTest, TheSystemPageAsksOnceMore) {
  const ServiceAction kAll[] = {ServiceAction::kRestartGame, ServiceAction::kRestartCabinet,
                                ServiceAction::kExitToDesktop, ServiceAction::kShutDown};
  const char* kQuestions[] = {"Start the game again? Jump again: yes   anything else: no",
                              "Start the cabinet again? Jump again: yes   anything else: no",
                              "Exit to the desktop? Jump again: yes   anything else: no",
                              "Shut the PC down? Jump again: yes   anything else: no"};
  const char* kWords[] = {"start the game again", "start the cabinet again", "exit to the desktop",
                          "shut the PC down"};
  for (int item = 0; item < 4; ++item) {
    SCOPED_TRACE(kWords[item]);
    // Each way to answer the question gets a fresh Menu: Jump confirms, the four moves and Fix It
    // cancel and stay, the service control cancels and closes.
    for (const std::string second : {"J", "U", "D", "L", "R", "F", "S"}) {
      SCOPED_TRACE("then " + second);
      Menu m;
      // "SDDDJ" opens the System page, one D per item goes down to the one under test, and the
      // last J asks. For item 2 the whole string is "SDDDJDDJ".
      m.Presses("SDDDJ" + std::string(static_cast<std::size_t>(item), 'D') + "J");
      ASSERT_TRUE(m.actions.empty()) << "the first Jump only asks";
      EXPECT_EQ(m.menu.View({}).message, kQuestions[item]);
      m.Presses(second);
      if (second == "J") {
        EXPECT_EQ(m.actions, std::vector<ServiceAction>{kAll[item]});
        EXPECT_FALSE(m.menu.HoldsInput()) << "the menu closes";
        // Looked for anywhere in the log and not just at its end, so the test does not depend on
        // what else the closing menu may log.
        EXPECT_NE(std::find(m.log.begin(), m.log.end(), "service: " + std::string(kWords[item]) + ": confirmed"),
                  m.log.end());
      } else if (second == "S") {
        // The service control cancels by closing the menu.
        EXPECT_TRUE(m.actions.empty());
        EXPECT_FALSE(m.menu.HoldsInput());
      } else {
        EXPECT_TRUE(m.actions.empty());
        EXPECT_TRUE(m.menu.shown()) << "a cancel stays on the page";
        EXPECT_EQ(m.menu.page(), ServicePage::kSystem);
        // The press that cancels must not also do its usual work: Up on item 1 leaves the cursor
        // at 1, and Fix It does not go back to the page list.
        EXPECT_EQ(m.menu.cursor(), item) << "the press only cancels";
        EXPECT_EQ(m.menu.View({}).message, "Cancelled");
        EXPECT_EQ(m.log.back(), "service: " + std::string(kWords[item]) + ": cancelled");
        // And a Jump after that asks again rather than confirms.
        m.Presses("J");
        // The cancel has to forget the question. If it stayed pending, this one Jump would count
        // as the second and start the action.
        EXPECT_TRUE(m.actions.empty());
      }
    }
  }
}

TEST(ServiceMenuTest, ItClosesItselfAfterAMinuteWithoutInput) {
  struct Case {
    const char* name;
    std::int64_t quiet_ms;  // without input after the last press
    bool open;
  } cases[] = {{"just under a minute", ServiceMenu::kIdleCloseMs - 10, true},
               {"a minute", ServiceMenu::kIdleCloseMs, false},
               {"much longer", 5 * ServiceMenu::kIdleCloseMs, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Menu m;
    m.Presses("SJD");
    // The ticks go on all the while, nothing pressed.
    const std::int64_t from = m.t;
    while (m.t - from < c.quiet_ms - 10) m.Look({}, 10);
    // The loop stops within 10 ms of the goal and this look covers the rest, so the last look is
    // exactly quiet_ms after the one that saw D let go. For the first row that is 59980 ms in the
    // loop and then 10 more.
    m.Look({}, c.quiet_ms - (m.t - from));
    EXPECT_EQ(m.menu.shown(), c.open);
    // Checked both ways: the line must be the last one when the menu closed, and must not be there
    // while it is still open.
    EXPECT_EQ(m.log.back() == "service: the menu closed after 60 s without input", !c.open) << m.log.back();
  }
  // A press in the minute starts it again.
  Menu m;
  m.Service();
  // Two quiet stretches of 59.9 s with a press between them. Together they are almost two minutes,
  // so the menu is open at the end only if the press started the minute anew.
  m.Look({}, ServiceMenu::kIdleCloseMs - 100);
  m.Press(kDown);
  m.Look({}, ServiceMenu::kIdleCloseMs - 100);
  EXPECT_TRUE(m.menu.shown());
}

TEST(ServiceMenuTest, ThePinMustFollowTheServiceControl) {
  struct Case {
    const char* name;
    std::string pin;
    std::string presses;  // after the service control
    std::int64_t pause_ms;  // between the presses
    bool open;
    std::string log;  // the last line
  } cases[] = {
      {"no PIN: open at once", "", "", 10, true, "service: the menu is open"},
      {"the right moves", "UDLR", "UDLR", 10, true, "service: the menu is open"},
      {"a PIN of one", "L", "L", 10, true, "service: the menu is open"},
      {"eight moves", "UUDDLRLR", "UUDDLRLR", 10, true, "service: the menu is open"},
      {"a PIN as typed in small letters", "udlr", "UDLR", 10, true, "service: the menu is open"},
      {"one move wrong", "UDLR", "UDLL", 10, false, "service: a wrong PIN was entered; the menu stays closed"},
      {"the right moves in another order", "UDLR", "DULR", 10, false,
       "service: a wrong PIN was entered; the menu stays closed"},
      {"Jump and Fix It are no moves of it", "UD", "UJFD", 10, true, "service: the menu is open"},
      {"too slow", "UDLR", "UDLR", 1500, false, "service: the PIN was not entered within 5 s; the menu stays closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsRecord s = DefaultSettings();
    s.ServicePin = c.pin;
    Menu m(s);
    m.Service();
    // Only an empty PIN opens the menu with the service control alone; with one set, the input is
    // held while nothing is shown yet.
    EXPECT_EQ(m.menu.shown(), c.pin.empty());
    EXPECT_TRUE(m.menu.HoldsInput()) << "the game gets nothing while the PIN is entered";
    for (char k : c.presses) {
      // The pause comes before each press. In the "too slow" row the service control is seen at
      // 1010 ms and the look before the fourth move is at 7080, which is 6070 ms later. The time
      // is over by then, so the last R comes too late to complete the PIN.
      m.Look({}, c.pause_ms);
      m.Presses(std::string(1, k));
    }
    EXPECT_EQ(m.menu.shown(), c.open);
    // A refused PIN and a PIN out of time must both give the input back to the game, so holding
    // and being open agree again at the end of every row.
    EXPECT_EQ(m.menu.HoldsInput(), c.open);
    ASSERT_FALSE(m.log.empty());
    EXPECT_EQ(m.log.back(), c.log);
  }
  // Nothing at all after the service control: the game has its input back
  // after 5 s.
  SettingsRecord s = DefaultSettings();
  s.ServicePin = "UD";
  Menu m(s);
  m.Service();
  // Counted from the look that saw the service control down: Service() ends 10 ms after it, so
  // this look is 4980 ms in and the input is still held.
  m.Look({}, ServiceMenu::kPinWaitMs - 30);
  EXPECT_TRUE(m.menu.HoldsInput());
  // Now exactly 5000 ms after the control was seen. The wait ends at this look and needs no press
  // to end it.
  m.Look({}, 20);
  EXPECT_FALSE(m.menu.HoldsInput());
  EXPECT_EQ(m.log.back(), "service: the PIN was not entered within 5 s; the menu stays closed");
}

TEST(ServiceMenuTest, JumpHeldOnTheAuditsPageClearsTheCountsSinceTheLastClear) {
  struct Case {
    const char* name;
    std::int64_t held_ms;
    int clears;
  } cases[] = {{"a tap", 10, 0},
               {"just too short", ServiceMenu::kClearHoldMs - 10, 0},
               {"long enough", ServiceMenu::kClearHoldMs, 1},
               {"held on and on: once", 4 * ServiceMenu::kClearHoldMs, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Menu m;
    m.Presses("SDJ");
    ASSERT_EQ(m.menu.page(), ServicePage::kAudits);
    // The Jump that opened the page was let go inside Presses, so this is a new press and the hold
    // is measured from here.
    m.Look({false, kJump});
    const std::int64_t from = m.t;
    while (m.t - from < c.held_ms) m.Look({false, kJump}, 10);
    // In the "just too short" row the last look with Jump held is at 2990 ms and this one at 3000.
    // The time is full, but Jump is up, so nothing is cleared.
    m.Look({});
    EXPECT_EQ(m.clears, c.clears);
    // Neither a clear nor a hold that was too short closes the menu.
    EXPECT_TRUE(m.menu.shown());
  }
  // Jump held elsewhere clears nothing.
  Menu m;
  m.Presses("SDDDJ");
  // The cursor is on the System page's first item, so this hold of 4 s is longer than a clear
  // needs but is only the Jump that asks.
  for (int i = 0; i < 400; ++i) m.Look({false, kJump}, 10);
  EXPECT_EQ(m.clears, 0);
}

TEST(ServiceMenuTest, ThePagesWords) {
  Menu m;
  m.Service();
  ServiceView v = m.menu.View({});
  EXPECT_EQ(v.title, "Service");
  ASSERT_EQ(v.lines.size(), 4u);
  const char* pages[] = {"Dip switches", "Audits", "Input test", "System"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(v.lines[i].label, pages[i]);
    EXPECT_EQ(v.lines[i].chosen, i == 0);
  }
  EXPECT_EQ(v.hint, "Up/Down: choose   Jump: open   Fix It: close");

  m.Presses("J");
  v = m.menu.View({});
  EXPECT_EQ(v.title, "Dip switches");
  const char* labels[] = {"Free play", "Extra lives", "Cocktail mode", "Hold to exit", "Restart after a crash"};
  const char* values[] = {"Off", "2", "Off", "Off", "Off"};
  const bool next_start[] = {false, false, true, true, false};
  ASSERT_EQ(v.lines.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(labels[i]);
    EXPECT_EQ(v.lines[i].label, labels[i]);
    EXPECT_EQ(v.lines[i].value, values[i]);
    // Cocktail mode and the hold to exit take effect from the next start, and the note is the only
    // place on the page that says so. The other three must have no note.
    EXPECT_EQ(v.lines[i].note, next_start[i] ? "from the next start" : "");
  }

  // The audits as the editor's table has them: since the clear, today, lifetime.
  AuditRecord record;
  record.since_at = {{2026, 12, 1}, 8, 0, 0};
  // The days are set apart from the figure since the clear: 4 and 6 fall after 2026-12-01 and make
  // the 10 below, while the 100 lies before it and may count only for the lifetime.
  record.days[{2027, 1, 3}].coin1 = 4;
  record.days[{2026, 12, 2}].coin1 = 6;
  record.days[{2026, 11, 2}].coin1 = 100;
  record.since.coin1 = 10;
  ServiceFigures figures;
  // The second argument is the day the view takes as today, so "today" does not depend on the
  // clock of the machine that runs the test.
  figures.audits = editor::ViewOf(record, {2027, 1, 3});
  // From a page, F goes back to the list with the cursor on that page, D goes to the next one and
  // J opens it. The same three presses lead on to the Input test and then to System.
  m.Presses("FDJ");
  v = m.menu.View(figures);
  EXPECT_EQ(v.title, "Audits (since 2026-12-01)");
  // One line more than the audits have rows: the last is the item that clears, and it is the
  // chosen one as the page opens.
  ASSERT_EQ(v.lines.size(), editor::kAuditRows + 1);
  EXPECT_EQ(v.lines[0].label, "Coins (chute 1)");
  EXPECT_EQ(v.lines[0].value, "10");
  // The lifetime is the sum of all days, 4 + 6 + 100 = 110; today is the entry of 2027-01-03
  // alone.
  EXPECT_EQ(v.lines[0].note, "today 4, lifetime 110");
  EXPECT_EQ(v.lines.back().label, "Clear the counts since 2026-12-01");
  EXPECT_TRUE(v.lines.back().chosen);
  EXPECT_EQ(v.hint, "Hold Jump 3 s: clear   Fix It: back");

  m.Presses("FDJ");
  figures.inputs = {"Up: pressed (keyboard)", "Down"};
  v = m.menu.View(figures);
  EXPECT_EQ(v.title, "Input test");
  ASSERT_EQ(v.lines.size(), 2u);
  EXPECT_EQ(v.lines[0].label, "Up: pressed (keyboard)");

  m.Presses("FDJ");
  // Empty figures are enough here, as this page's lines do not come from the run.
  v = m.menu.View({});
  EXPECT_EQ(v.title, "System");
  const char* items[] = {"Start the game again", "Start the cabinet again", "Exit to the desktop", "Shut the PC down"};
  ASSERT_EQ(v.lines.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(v.lines[i].label, items[i]);
}

// ---- qova.cfg's line written from the run

TEST(SettingsSaverTest, OneLineChangesAndTheFileKeepsTheRest) {
  // Stands for the settings as the run holds them: one change made in the menu and the default 32
  // for KeyJ, which differs from the 90 in the file.
  SettingsRecord menu = DefaultSettings();
  menu.FreePlay = true;
  fixtures::ConfigLines other;
  other.at(SettingsField::KeyJ) = "90";  // changed by the editor since the run read it
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string key_j;  // line 5 after the save
  } cases[] = {
      {"the file as the editor left it", other.Bytes(), "90"},
      {"no file", std::nullopt, "32"},
      {"a line that cannot be used takes the run's", std::string("junk\r\n"), "32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Failure failure;
    // Only the named field is taken from the run; the other lines come from the file as it is now.
    // Writing the whole record instead would put 32 back over the editor's 90. Without a file, or
    // with a line that cannot be used, the run's values fill in.
    const std::optional<std::string> bytes = FileWithLine(c.file, menu, SettingsField::FreePlay, &failure);
    ASSERT_TRUE(bytes) << failure.Text();
    const CheckedSettings read = CheckSettings(*bytes, {});
    EXPECT_TRUE(read.problems.empty());
    EXPECT_TRUE(read.record.FreePlay);
    EXPECT_EQ(LineText(read.record, SettingsField::KeyJ), c.key_j);
    EXPECT_EQ(TextFileLines(*bytes)[LineOf(SettingsField::FreePlay) - 1], "True");
  }
  // A value the line's rule refuses is never written.
  menu.ExtraLives = 9;
  Failure failure;
  // 9 is above the 5 lives allowed, so no bytes come back at all, and the failure names the line
  // for the log.
  EXPECT_FALSE(FileWithLine(other.Bytes(), menu, SettingsField::ExtraLives, &failure));
  EXPECT_NE(failure.Text().find("Line 31 (ExtraLives)"), std::string::npos) << failure.Text();
}

// ---- the menu in a run

constexpr int kF1 = 0x70, kC = 0x43, kUpKey = 0x26, kDownKey = 0x28, kRightKey = 0x27, kSpace = 0x20, kX = 0x58;

class ServiceRun {
 public:
  // Whatever set changes is applied after the service key, so a test may replace that too. The
  // configuration must be in place before the start, which reads it. The result goes to ok,
  // because ASSERT cannot be used in a constructor; each test asserts it first.
  explicit ServiceRun(const std::function<void(fixtures::ConfigLines&)>& set = {}) {
    cfg.at(SettingsField::KeyService) = std::to_string(kF1);
    if (set) set(cfg);
    cab.Config(cfg.Bytes());
    ok = cab.StartAndAttach();
    cab.sys.active = cabinet::kGame;
    // The menu's first look, which only learns what is held.
    Ticks(5);
  }
  // A key typed and let go, each seen by a tick.
  void Tap(int vk) {
    // The second argument of Type tells whether the key is let go: false presses it, true releases
    // it.
    cab.sys.Type(vk, false);
    Ticks(5);
    cab.sys.Type(vk, true);
    Ticks(5);
  }
  // The condition is never true, so this runs the full n steps. Tests pass times in ms as n, such
  // as kPinWaitMs, and so count on n steps covering that time.
  void Ticks(int n) { cab.RunUntil([] { return false; }, n); }
  std::int16_t InputBits() { return cab.mem().Get<std::int16_t>(cells::InputBits.address); }
  std::string Line(SettingsField f) {
    const std::string* file = cab.sys.File(kFolder + "\\qova.cfg");
    // TextFileLines gives views into the file's text, so the line is copied before the fake system
    // can replace the file. Without a file the result is empty.
    return file ? std::string(TextFileLines(*file)[LineOf(f) - 1]) : "";
  }
  // Asks what is on the screen and not what the menu's model says. The two differ while a PIN is
  // entered: the input is held, but nothing is shown.
  bool Shown() const { return cab.sys.service_view.has_value(); }

  fixtures::ConfigLines cfg;
  FakeCabinet cab;
  bool ok = false;
};

TEST(ServiceRunTest, WhileTheMenuHoldsTheInputTheGameGetsNothing) {
  struct Case {
    const char* name;
    std::string pin;
    bool lockdown;
  } cases[] = {{"open", "", false}, {"its PIN being entered", "UD", false}, {"open, locked", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRun r([&](fixtures::ConfigLines& cfg) {
      cfg.at(SettingsField::ServicePin) = c.pin;
      cfg.at(SettingsField::Lockdown) = c.lockdown ? "True" : "False";
    });
    ASSERT_TRUE(r.ok);
    // Before: the game's keys reach it.
    r.cab.sys.Type(kRightKey, false);
    r.Ticks(5);
    EXPECT_EQ(r.InputBits(), kRight);
    r.cab.sys.Type(kRightKey, true);
    r.Ticks(5);
    r.Tap(kF1);
    EXPECT_TRUE(r.cab.app.service().HoldsInput());
    EXPECT_EQ(r.Shown(), c.pin.empty());
    // Counts taken after the service key was tapped, so that only what the stick and the coin key
    // cause from here on is measured.
    const std::size_t sent_before = r.cab.sys.sent.size();
    const std::size_t reached_before = r.cab.sys.reached.size();
    // The stick pushed, a coin: nothing of it reaches the game.
    r.cab.sys.Type(kRightKey, false);
    r.cab.sys.Type(kC, false);
    r.Ticks(20);
    EXPECT_EQ(r.InputBits(), 0);
    EXPECT_EQ(r.cab.sys.sent.size(), sent_before) << "no coin key sent";
    r.cab.sys.Type(kRightKey, true);
    r.cab.sys.Type(kC, true);
    r.Ticks(5);
    // Locked, the keys of the menu reach no window; qova still saw them.
    EXPECT_EQ(r.cab.sys.reached.size() > reached_before, !c.lockdown);
    // With the PIN "UD" the push to the right was one move of two, so the entry is still open and
    // goes on holding the input.
    EXPECT_TRUE(r.cab.app.service().HoldsInput());
    if (c.pin.empty()) {
      r.Tap(kX);  // Fix It closes
      EXPECT_FALSE(r.Shown());
    } else {
      // The PIN's time runs out.
      r.Ticks(static_cast<int>(ServiceMenu::kPinWaitMs));
    }
    EXPECT_FALSE(r.cab.app.service().HoldsInput());
    // Given back.
    r.cab.sys.Type(kUpKey, false);
    r.Ticks(5);
    EXPECT_EQ(r.InputBits(), kUp);
    r.cab.sys.Type(kUpKey, true);
    // Closing the menu, or failing to enter the PIN, must not be taken for a request to end the
    // run.
    EXPECT_FALSE(r.cab.app.EndRequested());
  }
}

TEST(ServiceRunTest, Player1sControllerOpensItAndMovesThroughItWhileTheGameSeesNothing) {
  constexpr int kServiceButton = 8, kJumpButton = 0;
  // 5000 on both axes is the stick at rest and 9000 on x is a push to the right; held lists the
  // buttons that are down.
  auto pad = [](std::int32_t x, std::int32_t y, std::initializer_list<int> held = {}) {
    return fixtures::JoyReading(x, y, fixtures::kCentred, held);
  };
  FakeCabinet cab;
  cab.sys.controllers.resize(1);
  cab.sys.controllers[0].state = pad(5000, 5000);
  fixtures::ConfigLines cfg;
  cfg.at(SettingsField::JoyId) = " 1 ";
  cfg.at(SettingsField::JoyService) = " 8 ";
  cab.Config(cfg.Bytes());
  ASSERT_TRUE(cab.StartAndAttach());
  cab.RunUntil([] { return false; }, 5);
  // Passes the controller's change on through the events alone, with no tick run. What the game
  // has right after it therefore comes from the event and not from a tick's look.
  auto move = [&](const JoystickState& state) {
    cab.sys.MoveController(1, state);
    cab.sys.PumpEvents();
  };
  auto bits = [&] { return cab.mem().Get<std::int16_t>(cells::InputBits.address); };
  // Before: the stick reaches the game at its change.
  move(pad(9000, 5000));
  EXPECT_EQ(bits(), kRight);
  move(pad(5000, 5000));
  cab.RunUntil([] { return false; }, 5);
  move(pad(5000, 5000, {kServiceButton}));
  cab.RunUntil([] { return false; }, 5);
  move(pad(5000, 5000));
  cab.RunUntil([] { return false; }, 5);
  ASSERT_TRUE(cab.sys.service_view) << "the service button opened it";
  // Jump, then right: free play on, and the game saw neither, not even
  // between two ticks.
  for (const JoystickState& s : {pad(5000, 5000, {kJumpButton}), pad(5000, 5000), pad(9000, 5000)}) {
    move(s);
    // Checked twice on purpose: here straight after the event and below after five ticks, since
    // the input can reach the game by either way and the menu must stop both.
    EXPECT_EQ(bits(), 0);
    cab.RunUntil([] { return false; }, 5);
    EXPECT_EQ(bits(), 0);
  }
  EXPECT_TRUE(cab.sys.Logged("service: free play changed from False to True"));
  EXPECT_EQ(cab.sys.service_view->title, "Dip switches");
}

TEST(ServiceRunTest, EachChangeIsInQovaCfgAndInForce) {
  ServiceRun r;
  ASSERT_TRUE(r.ok);
  // A copy, because the saves below replace the file and the comparison needs its first state.
  const std::string before = *r.cab.sys.File(kFolder + "\\qova.cfg");
  r.Tap(kF1);
  r.Tap(kSpace);  // Dip switches
  r.Tap(kRightKey);  // free play on
  r.Ticks(5);
  EXPECT_EQ(r.Line(SettingsField::FreePlay), "True");
  EXPECT_TRUE(r.cab.sys.Logged("service: free play changed from False to True"));
  EXPECT_TRUE(r.cab.sys.Logged("service: saved line 30 (FreePlay) of C:\\cab\\qova.cfg"));
  EXPECT_EQ(r.cab.mem().Get<std::int16_t>(cells::Credits.address), 99) << "credits held at once";
  EXPECT_TRUE(r.cab.app.settings().FreePlay);
  r.Tap(kDownKey);
  r.Tap(kRightKey);  // 4 lives
  r.Ticks(5);
  // A number is written with a space before it, unlike True and False.
  EXPECT_EQ(r.Line(SettingsField::ExtraLives), " 4");
  EXPECT_EQ(r.cab.mem().Get<std::int16_t>(cells::LivesSetting.address), 4) << "in the game at once";
  r.Tap(kDownKey);
  r.Tap(kRightKey);  // cocktail mode, from the next start
  r.Ticks(5);
  EXPECT_EQ(r.Line(SettingsField::Cocktail), "True");
  // The file already has the new value while the run keeps the old one, so the two differ until
  // the next start.
  EXPECT_FALSE(r.cab.app.settings().Cocktail) << "from the next start";
  // Every other line as it was.
  const std::vector<std::string_view> was = TextFileLines(before);
  // These views point into the fake system's file, so nothing may be written between this line and
  // the end of the comparison.
  const std::vector<std::string_view> now = TextFileLines(*r.cab.sys.File(kFolder + "\\qova.cfg"));
  ASSERT_EQ(was.size(), now.size());
  for (std::size_t i = 0; i < was.size(); ++i)
    if (static_cast<int>(i) + 1 != LineOf(SettingsField::FreePlay) &&
        static_cast<int>(i) + 1 != LineOf(SettingsField::ExtraLives) &&
        static_cast<int>(i) + 1 != LineOf(SettingsField::Cocktail)) {
      EXPECT_EQ(was[i], now[i]) << "line " << i + 1;
    }
  // A file that cannot be written: said on the page and in the log, and
  // the change holds for the run.
  r.cab.sys.writes_fail = true;
  // Two steps down from cocktail mode, item 2, to item 4, passing over the hold to exit without
  // changing it.
  r.Tap(kDownKey);
  r.Tap(kDownKey);
  r.Tap(kRightKey);  // restart after a crash
  r.Ticks(5);
  EXPECT_TRUE(r.cab.app.settings().RestartGame);
  EXPECT_TRUE(r.cab.sys.Logged("could not save line 34 (RestartGame) of qova.cfg")) << r.cab.sys.journal.back();
  ASSERT_TRUE(r.Shown());
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
  // reason after it open.
  EXPECT_EQ(r.cab.sys.service_view->message.rfind("Not saved: ", 0), 0u) << r.cab.sys.service_view->message;
  EXPECT_EQ(r.cab.Unnamed(), std::vector<std::string>{});
}

TEST(ServiceRunTest, TheSystemPagesWaysOut) {
  struct Case {
    const char* name;
    // Steps down from the System page's first item, which starts the game again: 1 is the cabinet,
    // 2 the desktop and 3 the shut-down.
    int downs;
    int code;
    std::string cause;
    std::vector<std::string> asked;
  } cases[] = {
      {"exit to the desktop", 2, 0, "end: the service menu's exit to the desktop", {}},
      {"start the cabinet again", 1, 11, "end: the service menu's start of the cabinet again", {"start again"}},
      {"shut the PC down", 3, 12, "end: the service menu's shut-down of the PC", {"shut down"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceRun r;
    ASSERT_TRUE(r.ok);
    r.Tap(kF1);
    for (int i = 0; i < 3; ++i) r.Tap(kDownKey);
    r.Tap(kSpace);
    for (int i = 0; i < c.downs; ++i) r.Tap(kDownKey);
    r.Tap(kSpace);
    EXPECT_FALSE(r.cab.app.EndRequested()) << "it asks first";
    // Pressed and not let go: the second Jump must confirm as it goes down, within three ticks.
    r.cab.sys.Type(kSpace, false);
    r.Ticks(3);
    ASSERT_TRUE(r.cab.app.EndRequested());
    EXPECT_FALSE(r.Shown());
    EXPECT_EQ(r.cab.sys.RunEnd(r.cab.app), c.code);
    EXPECT_TRUE(r.cab.sys.Logged(c.cause));
    EXPECT_EQ(r.cab.sys.power_asked, c.asked);
    EXPECT_TRUE(r.cab.TaskbarVisible());
    EXPECT_NE(r.cab.Scores(), "<none>") << "the scores saved";
    // Asked for only once the desktop is back and the scores are saved.
    if (!c.asked.empty()) {
      // Both are places in the same log, so the earlier one is the smaller. If the scores were not
      // saved at all, saved would be the end of the log and the comparison would fail too.
      const auto asked = std::find(r.cab.sys.log.begin(), r.cab.sys.log.end(), "power: " + c.asked[0]);
      const auto saved = std::find(r.cab.sys.log.begin(), r.cab.sys.log.end(), "WriteAtomic " + kFolder + "\\HIScore.dat");
      EXPECT_LT(saved, asked);
    }
  }
  // A refusal is named and the run still ends in order.
  ServiceRun r;
  ASSERT_TRUE(r.ok);
  r.cab.sys.power_refuses = "A required privilege is not held by the client.";
  r.Tap(kF1);
  for (int i = 0; i < 3; ++i) r.Tap(kDownKey);
  r.Tap(kSpace);
  for (int i = 0; i < 3; ++i) r.Tap(kDownKey);
  r.Tap(kSpace);
  r.cab.sys.Type(kSpace, false);
  r.Ticks(3);
  // The code stays that of a shut-down although the system refused it; only the log tells of the
  // refusal, with the system's own words.
  EXPECT_EQ(r.cab.sys.RunEnd(r.cab.app), 12);
  EXPECT_TRUE(r.cab.sys.Logged(
      "failure: the PC could not be shut down (A required privilege is not held by the client.)"));
}

TEST(ServiceRunTest, TheAuditsAndTheInputTestPagesShowTheRun) {
  constexpr int kW = 0x57, kCoinKey = 0x43;
  ServiceRun r([](fixtures::ConfigLines& cfg) {
    // Only with the table in cocktail mode does the input test have lines for player 2, which the
    // end of this test looks for.
    cfg.at(SettingsField::Cocktail) = "True";
    cfg.at(SettingsField::Key2U) = "87";  // W
  });
  ASSERT_TRUE(r.ok);
  // Two coins before the menu: counted since the last clear.
  r.Tap(kCoinKey);
  r.Tap(kCoinKey);
  r.Tap(kF1);
  r.Tap(kDownKey);
  r.Tap(kSpace);
  ASSERT_TRUE(r.Shown());
  ServiceView v = *r.cab.sys.service_view;
  EXPECT_EQ(v.title.rfind("Audits (since ", 0), 0u) << v.title;
  ASSERT_GE(v.lines.size(), 2u);
  EXPECT_EQ(v.lines[0].label, "Coins (chute 1)");
  EXPECT_EQ(v.lines[0].value, "2");
  // Jump held 3 s clears them: in the run at once, in Audits.csv with its write.
  r.cab.sys.Type(kSpace, false);
  // Ten steps more than the hold needs, as the time counts from the tick that first sees Jump down
  // and not from the key itself.
  r.Ticks(static_cast<int>(ServiceMenu::kClearHoldMs) + 10);
  r.cab.sys.Type(kSpace, true);
  // Gives the run time to write Audits.csv, which follows the clear and does not happen in the
  // same step.
  r.Ticks(1100);
  EXPECT_TRUE(r.cab.sys.Logged("audits: the counts since the last clear were cleared from the service menu at "));
  EXPECT_EQ(r.cab.app.audits().record().since.coin1, 0u);
  // The clear may only reset the count since the last clear. The two coins must live on in the
  // lifetime, or they would be lost for good.
  EXPECT_EQ(r.cab.app.audits().Lifetime().coin1, 2u) << "the lifetime keeps them";
  EXPECT_EQ(r.cab.sys.service_view->lines[0].value, "0");
  EXPECT_EQ(r.cab.sys.service_view->message, "The counts since the last clear are cleared");
  const std::string* file = r.cab.sys.File(kFolder + "\\Audits.csv");
  ASSERT_NE(file, nullptr);
  const std::optional<AuditRecord> on_disk = ReadAuditFile(*file);
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->since.coin1, 0u);
  // Time goes on counting after the clear, so this is not exactly 0. A larger figure would mean
  // that the time from before the clear was kept.
  EXPECT_LE(on_disk->since.seconds_on, 2u) << "only the time since the clear";
  // The input test, both players of the cocktail table.
  r.Tap(kX);
  r.Tap(kDownKey);
  r.Tap(kSpace);
  ASSERT_EQ(r.cab.sys.service_view->title, "Input test");
  r.cab.sys.Type(kW, false);
  r.Ticks(5);
  v = *r.cab.sys.service_view;
  EXPECT_NE(std::find_if(v.lines.begin(), v.lines.end(),
                         [](const ServiceLine& l) { return l.label == "Player 2 Up: pressed (keyboard)"; }),
            v.lines.end());
  r.cab.sys.Type(kW, true);
  r.Ticks(5);
  // The view is fetched again because v is a copy and still shows the key as pressed. Once let go,
  // the line goes back to the bare name.
  v = *r.cab.sys.service_view;
  EXPECT_NE(std::find_if(v.lines.begin(), v.lines.end(), [](const ServiceLine& l) { return l.label == "Player 2 Up"; }),
            v.lines.end());
  EXPECT_EQ(r.cab.Unnamed(), std::vector<std::string>{});
}

TEST(ServiceRunTest, OnTheTicksThreadTheMenuHoldsTheGameAtOnceAndTheWindowThreadDoesTheRest) {
  FakeCabinet cab;
  fixtures::ConfigLines cfg;
  cfg.at(SettingsField::KeyService) = std::to_string(kF1);
  cab.Config(cfg.Bytes());
  ASSERT_TRUE(cab.StartAndAttach());
  // From here on the test runs the two sides by hand: Tick stands for the ticks' thread and OnPass
  // for the window thread. What has happened before an OnPass was therefore done by the tick
  // alone.
  cab.sys.separate_ticks = true;
  cab.sys.active = cabinet::kGame;
  auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) cab.sys.Tick(cab.app);
  };
  auto tap = [&](int vk) {
    // The key's state is set directly, without an event, so only a tick that looks at it can
    // notice the press.
    cab.sys.held.insert(vk);
    ticks(3);
    cab.sys.held.erase(vk);
    ticks(3);
  };
  auto bits = [&] { return cab.mem().Get<std::int16_t>(cells::InputBits.address); };
  ticks(3);
  cab.app.OnPass();
  tap(kF1);
  // The game is held from the tick itself; the screen waits for the window thread.
  EXPECT_TRUE(cab.app.service().HoldsInput());
  cab.sys.held.insert(kRightKey);
  ticks(3);
  EXPECT_EQ(bits(), 0);
  cab.sys.held.erase(kRightKey);
  ticks(3);
  EXPECT_FALSE(cab.sys.service_view) << "drawn from the tick's thread";
  cab.app.OnPass();
  ASSERT_TRUE(cab.sys.service_view);
  EXPECT_EQ(cab.sys.service_view->title, "Service");
  // Free play on: saved and put in force from the window thread's pass.
  tap(kSpace);
  tap(kRightKey);
  const std::string line_before = std::string(TextFileLines(*cab.sys.File(kFolder + "\\qova.cfg"))[29]);
  EXPECT_EQ(line_before, "False") << "saved from the tick's thread";
  EXPECT_FALSE(cab.app.settings().FreePlay);
  // Both passes come before the checks, so the test does not fix which of them saves and which
  // puts the change in force.
  cab.app.OnPass();
  cab.app.OnPass();
  EXPECT_EQ(std::string(TextFileLines(*cab.sys.File(kFolder + "\\qova.cfg"))[29]), "True");
  EXPECT_TRUE(cab.app.settings().FreePlay);
  // Free play is in force after the passes, but the credits are written by a tick, so some must
  // run before the cell is read.
  ticks(3);
  EXPECT_EQ(cab.mem().Get<std::int16_t>(cells::Credits.address), 99);
  // Exit to the desktop: no tick after it, the end on the window thread.
  tap(kX);
  // Fix It led back to the list on its first page, so three steps down reach System, and two more
  // on that page the exit to the desktop.
  for (int i = 0; i < 3; ++i) tap(kDownKey);
  tap(kSpace);
  tap(kDownKey);
  tap(kDownKey);
  tap(kSpace);
  cab.sys.held.insert(kSpace);
  ticks(3);
  EXPECT_FALSE(cab.app.EndRequested()) << "asked for from the tick's thread";
  // A move after the confirmed exit, with ticks still coming before the window thread's pass. It
  // must not undo the request, which is carried out below.
  cab.sys.held.insert(kRightKey);
  ticks(3);
  cab.app.OnPass();
  ASSERT_TRUE(cab.app.EndRequested());
  EXPECT_EQ(cab.sys.RunEnd(cab.app), 0);
  EXPECT_TRUE(cab.sys.Logged("end: the service menu's exit to the desktop"));
}

TEST(ServiceRunTest, StartTheGameAgainKeepsTheRunAndItsTable) {
  ServiceRun r;
  ASSERT_TRUE(r.ok);
  // Kept by value, as r.cab.game becomes the new process once the game starts again.
  const ProcessId first = r.cab.game;
  r.Tap(kF1);
  for (int i = 0; i < 3; ++i) r.Tap(kDownKey);
  r.Tap(kSpace);
  // The first Jump opened the System page on its first item; this one asks and the next confirms.
  r.Tap(kSpace);
  r.Tap(kSpace);
  EXPECT_FALSE(r.cab.app.EndRequested());
  EXPECT_FALSE(r.cab.sys.processes[first].running) << "the game ended";
  // Both conditions are needed: a new process alone would not show that the run has attached to
  // it, and the phase alone could still be that of the first game.
  ASSERT_TRUE(r.cab.RunUntil([&] { return r.cab.game != first && r.cab.app.phase() == Phase::kAttached; }, 20000));
  EXPECT_TRUE(r.cab.sys.Logged("restart: the game starts again with the table it last showed, as the service menu asked"));
  // Unlike the page's other three items, this one leaves the run going.
  EXPECT_FALSE(r.cab.app.EndRequested());
}

}  // namespace
}  // namespace qova
