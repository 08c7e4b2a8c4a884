// The settings editor's model: Load, Save, the defaults buttons and the key
// capture, as the user sees them in the controls and in qova.cfg's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/key_capture.h"
#include "editor/settings_form.h"
#include "editor/setup_design.h"
#include "platform/fake/fake_platform.h"
#include "settings/screen_choice.h"
#include "settings/settings.h"
#include "tests/common/default_config.h"

namespace qova::editor {
namespace {

// Builds a whole file's text from its lines. The last line gets its CR LF as well, so the result
// can be compared byte for byte with what Save returns, which ends every line that way.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// The file after both defaults buttons, as the settings store describes it.
const std::vector<std::string> kDefaultLines = qova::fixtures::ConfigLines{}.lines;

// What a control shows: a box its text, a drop-down its selected item's
// text ("" when none is selected), a check box "0" or "1".
std::string Shown(const SettingsForm& form, Ctl c) {
  // Reads the control the way its kind stores its state, so one table of expected texts can cover
  // text boxes, lists and check boxes alike. Frames and buttons hold no value and fall to the
  // default, an empty string.
  switch (DesignOf(c).kind) {
    case Kind::kTextBox: return form.Text(c);
    case Kind::kDropDown: {
      // An index of -1 means nothing is selected and has to be caught before the cast, since as a
      // size_t it would become a huge number. For an index past the end, at() throws and fails the
      // test instead of reading stray memory.
      const int i = form.ListIndex(c);
      return i < 0 ? "" : form.Items(c).at(static_cast<std::size_t>(i));
    }
    case Kind::kCheckBox: return std::to_string(form.Value(c));
    default: return {};
  }
}

using F = SettingsField;

// The field's line of a file, without its CR LF.
std::string Line(const std::string& file, SettingsField field) {
  // Skips one CR LF for each line before the wanted one: for the third line the loop runs twice,
  // and for the first not at all. The file must really have that many lines. A failed find gives
  // npos, and npos + 2 wraps round to 1, so the search would go on from the wrong place without an
  // error.
  std::size_t start = 0;
  for (int n = 1; n < LineOf(field); ++n) start = file.find("\r\n", start) + 2;
  return file.substr(start, file.find("\r\n", start) - start);
}

// A form as it stands right after Load, with neither ListMonitors nor ShowControllers called. The
// tests that use it therefore see plain joystick numbers and no attached monitors unless they list
// some themselves.
SettingsForm Loaded(const SettingsRecord& record) {
  SettingsForm form;
  form.Load(record);
  return form;
}

// Looks at a form before Load. The button lists are filled by Load and start empty, while the
// joystick list has its 17 items from the start: "None" and the numbers 1 to 16.
TEST(SettingsFormTest, OpensWithNothingSelectedAndButtonListsEmpty) {
  SettingsForm form;
  for (const ControlDesign& d : kDesign)
    if (d.kind == Kind::kDropDown) {
      EXPECT_EQ(form.ListIndex(d.ctl), -1) << ControlId(d.ctl);
    }
  EXPECT_TRUE(form.Items(Ctl::cmbJ).empty());
  EXPECT_EQ(form.Items(Ctl::cmbJoyId).size(), 17u);
}

// Each button list has 18 items after Load. "None" takes index 0, so button n sits at index n + 1:
// button 0 is item 1 and button 16 is item 17. Code that turns an index into a button number has
// to allow for that shift.
TEST(SettingsFormTest, ButtonListsHoldNoneThenZeroToSixteen) {
  SettingsForm form = Loaded(SettingsRecord{});
  std::vector<std::string> expected = {"None"};
  for (int n = 0; n <= 16; ++n) expected.push_back(std::to_string(n));
  for (Ctl list : kButtonLists) EXPECT_EQ(form.Items(list), expected) << ControlId(list);
}

// Expected texts are set in two steps: first one by the kind of control, then the exceptions by
// name. The exceptions must come second, as they overwrite what the kind gave.
TEST(SettingsFormTest, MissingFileShowsTheZeroStateAsTheUserSeesIt) {
  SettingsForm form = Loaded(ParseSettings(std::nullopt));
  for (const ControlDesign& d : kDesign) {
    std::string expected;
    // The continue in the default branch belongs to the for loop and not to the switch, so frames
    // and buttons skip the comparison altogether.
    switch (d.kind) {
      // A box with a tag is a key box and shows key code 0. A box without one starts out empty
      // unless it is named further down.
      case Kind::kTextBox: expected = TagOf(d.ctl) ? "0" : ""; break;
      case Kind::kCheckBox: expected = "0"; break;
      case Kind::kDropDown: expected = "0"; break;  // button 0
      default: continue;
    }
    // The bezel zoom and the resize delay have lowest usable values. Load shows 1 for a zoom of 0
    // and 50 for a delay that is too small, so neither box shows a bare 0.
    if (d.ctl == Ctl::txtBzZoom) expected = "1";
    if (d.ctl == Ctl::txtRsDelay) expected = "50";
    if (d.ctl == Ctl::cmbJoyId || d.ctl == Ctl::cmbJoyId2) expected = "None";
    if (d.ctl == Ctl::cmbOrientation) expected = "Normal";
    if (d.ctl == Ctl::cmbZoom) expected = "100%";
    if (d.ctl == Ctl::cmbLives) expected = "2";
    if (d.ctl == Ctl::txtExitHold) expected = "0";  // a line after 32: its default
    if (d.ctl == Ctl::cmbScreen) expected = "Primary monitor";
    if (d.ctl == Ctl::cmbJoyService) expected = "None";  // a line after 32: its default
    if (d.ctl == Ctl::txtServicePin) expected = "";
    if (d.ctl == Ctl::chkLockdown) expected = "1";  // on in the editor's defaults
    EXPECT_EQ(Shown(form, d.ctl), expected) << "control id " << ControlId(d.ctl);
  }
}

TEST(SettingsFormTest, FullFileShowsEveryValueAndSavesBackByteForByte) {
  // One value for each line, in file order and in the exact form Save writes: key codes bare,
  // button and joystick numbers with a blank on each side, a negative one with its sign in place
  // of the first blank. Neighbouring keys and buttons all differ, so two swapped lines would be
  // noticed. The zoom of 33 survives full screen because the rotation is 270; with 0 or 180 Save
  // would write 100.
  const std::string file = Join({"112", "113", "114", "115", "116", "117", "118", "119", "120", "121", "122",
                                 "123", "True", " 16 ", " 15 ", " 14 ", " 13 ", " 12 ", " 11 ", " 10 ", "-1 ",
                                 "True", " 16 ", "True", "33", "270", "True", "0.5", "120", "True", " 5 ",
                                 "True", " 2500 ", "True", "1280x1024", " 3 ", "81", "82", "83", "84", "85",
                                 "86", "\\\\?\\hid#vid_16c0&pid_05e1#7&1a2b&0&0000#{4d1e55b2}", "usb-port-4",
                                 "D:\\Кабинет 日本\\textfile_inputs", "112", " 9 ", "UUDL", "True"});
  SettingsForm form = Loaded(ParseSettings(file));

  EXPECT_EQ(Shown(form, Ctl::txtS1), "112");
  EXPECT_EQ(Shown(form, Ctl::txtExit2), "123");
  EXPECT_EQ(Shown(form, Ctl::cmbS1), "16");
  EXPECT_EQ(Shown(form, Ctl::cmbExit2), "None");
  EXPECT_EQ(Shown(form, Ctl::cmbJoyId), "16");
  EXPECT_EQ(Shown(form, Ctl::cmbZoom), "33%");
  EXPECT_EQ(Shown(form, Ctl::cmbOrientation), "90 Counter-clockwise");
  EXPECT_EQ(Shown(form, Ctl::txtBzZoom), "0.5");
  EXPECT_EQ(Shown(form, Ctl::txtRsDelay), "120");
  EXPECT_EQ(Shown(form, Ctl::cmbLives), "5");
  EXPECT_EQ(Shown(form, Ctl::txtExitHold), "2500");
  // No monitors were listed for this form, so a stored size can match none and is shown as not
  // attached. The line itself is still kept for Save.
  EXPECT_EQ(Shown(form, Ctl::cmbScreen), "Any monitor of 1280x1024 (not attached)");
  EXPECT_EQ(Shown(form, Ctl::cmbJoyId2), "3");
  EXPECT_EQ(Shown(form, Ctl::txt2U), "81");
  EXPECT_EQ(Shown(form, Ctl::txt2F), "86");
  // The folder's name mixes Cyrillic and Japanese letters, so the text has to pass through
  // parsing, the box and Save without being squeezed into a single code page.
  EXPECT_EQ(Shown(form, Ctl::txtMetrics), "D:\\Кабинет 日本\\textfile_inputs");
  EXPECT_EQ(Shown(form, Ctl::txtService), "112");
  EXPECT_EQ(Shown(form, Ctl::cmbJoyService), "9");
  EXPECT_EQ(Shown(form, Ctl::txtServicePin), "UUDL");
  for (Ctl check : {Ctl::chkExKAnd, Ctl::chkExJAnd, Ctl::chkJSForce, Ctl::chkFullscreen, Ctl::chkFreeplay,
                    Ctl::chkCocktail, Ctl::chkRestart, Ctl::chkLockdown})
    EXPECT_EQ(form.Value(check), 1) << ControlId(check);

  // The comparison covers the whole text, so blanks, line ends and the order of the lines count as
  // much as the values. It also covers lines with no check of their own above, such as the stored
  // controller paths.
  EXPECT_EQ(form.Save(), file);
}

// One field of the record set to a value no item stands for (or to a
// boundary), what its control shows and how Save writes it back.
struct LoadCase {
  // Serves as the failure message, since the cases share one loop and the line of the failed check
  // would not tell them apart.
  const char* name;
  // Changes one field of a fresh record. The rest keep their initial values, so what the control
  // shows and what is saved can be put down to that field.
  std::function<void(SettingsRecord&)> set;
  Ctl control;
  std::string shown;
  SettingsField field;
  // The line as Line returns it, without CR LF but with its blanks: " 17 " and "17" are different
  // results.
  std::string saved;
};

TEST(SettingsFormTest, ValuesOutsideTheListsShowAndSaveAsTheEditorDefines) {
  // A value no item stands for can leave its list with nothing selected, index -1, and Save then
  // does its usual sum on that index. A button is the index less one, giving -2. A joystick is the
  // index itself, giving -1. Extra lives are the index plus two, giving 1. Other values fall back
  // to a fixed item: nine lives show as 2, and a zoom of 1001 as 100%. The largest zoom kept is
  // 1000, and a rotation of 360 becomes 0.
  const std::vector<LoadCase> cases = {
      {"one extra life", [](SettingsRecord& r) { r.ExtraLives = 1; }, Ctl::cmbLives, "", F::ExtraLives, " 1 "},
      {"nine extra lives", [](SettingsRecord& r) { r.ExtraLives = 9; }, Ctl::cmbLives, "2", F::ExtraLives, " 2 "},
      {"five extra lives", [](SettingsRecord& r) { r.ExtraLives = 5; }, Ctl::cmbLives, "5", F::ExtraLives, " 5 "},
      // qova runs on buttons up to 31: one the list does not offer shows and saves as it is.
      {"button 17", [](SettingsRecord& r) { r.JoyS1 = 17; }, Ctl::cmbS1, "17", F::JoyS1, " 17 "},
      {"button 31", [](SettingsRecord& r) { r.JoyS2 = 31; }, Ctl::cmbS2, "31", F::JoyS2, " 31 "},
      {"button 32", [](SettingsRecord& r) { r.JoyS2 = 32; }, Ctl::cmbS2, "", F::JoyS2, "-2 "},
      {"button -2", [](SettingsRecord& r) { r.JoyExit2 = -2; }, Ctl::cmbExit2, "", F::JoyExit2, "-2 "},
      {"button -5", [](SettingsRecord& r) { r.JoyF = -5; }, Ctl::cmbF, "", F::JoyF, "-2 "},
      {"largest button", [](SettingsRecord& r) { r.JoyC2 = 2147483647; }, Ctl::cmbC2, "", F::JoyC2, "-2 "},
      {"no button", [](SettingsRecord& r) { r.JoyJ = -1; }, Ctl::cmbJ, "None", F::JoyJ, "-1 "},
      {"button 16", [](SettingsRecord& r) { r.JoyC1 = 16; }, Ctl::cmbC1, "16", F::JoyC1, " 16 "},
      {"joystick 20", [](SettingsRecord& r) { r.JoyId = 20; }, Ctl::cmbJoyId, "", F::JoyId, "-1 "},
      {"joystick -1", [](SettingsRecord& r) { r.JoyId = -1; }, Ctl::cmbJoyId, "", F::JoyId, "-1 "},
      {"rotation 0", [](SettingsRecord& r) { r.Rotation = "0"; }, Ctl::cmbOrientation, "Normal", F::Rotation, "0"},
      {"rotation 45", [](SettingsRecord& r) { r.Rotation = "45"; }, Ctl::cmbOrientation, "45 Clockwise", F::Rotation, "45"},
      {"rotation 360", [](SettingsRecord& r) { r.Rotation = "360"; }, Ctl::cmbOrientation, "Normal", F::Rotation, "0"},
      {"rotation with a space", [](SettingsRecord& r) { r.Rotation = " 90"; }, Ctl::cmbOrientation, "Normal",
       F::Rotation, "0"},
      {"rotation 90", [](SettingsRecord& r) { r.Rotation = "90"; }, Ctl::cmbOrientation, "90 Clockwise", F::Rotation, "90"},
      {"rotation 180", [](SettingsRecord& r) { r.Rotation = "180"; }, Ctl::cmbOrientation, "180", F::Rotation, "180"},
      {"zoom 75", [](SettingsRecord& r) { r.Zoom = "75"; }, Ctl::cmbZoom, "75%", F::Zoom, "75"},
      {"zoom 150", [](SettingsRecord& r) { r.Zoom = "150"; }, Ctl::cmbZoom, "150%", F::Zoom, "150"},
      {"zoom 1000", [](SettingsRecord& r) { r.Zoom = "1000"; }, Ctl::cmbZoom, "1000%", F::Zoom, "1000"},
      {"zoom 1001", [](SettingsRecord& r) { r.Zoom = "1001"; }, Ctl::cmbZoom, "100%", F::Zoom, "100"},
      {"zoom with a space", [](SettingsRecord& r) { r.Zoom = " 150"; }, Ctl::cmbZoom, "100%", F::Zoom, "100"},
      {"zoom 200", [](SettingsRecord& r) { r.Zoom = "200"; }, Ctl::cmbZoom, "200%", F::Zoom, "200"},
      {"zoom 50", [](SettingsRecord& r) { r.Zoom = "50"; }, Ctl::cmbZoom, "50%", F::Zoom, "50"},
      {"delay 10", [](SettingsRecord& r) { r.ResizeDelay = 10; }, Ctl::txtRsDelay, "50", F::ResizeDelay, "50"},
      {"delay -5", [](SettingsRecord& r) { r.ResizeDelay = -5; }, Ctl::txtRsDelay, "50", F::ResizeDelay, "50"},
      {"delay 51", [](SettingsRecord& r) { r.ResizeDelay = 51; }, Ctl::txtRsDelay, "51", F::ResizeDelay, "51"},
      {"bezel zoom 0", [](SettingsRecord& r) { r.BezelZoom = 0.0f; }, Ctl::txtBzZoom, "1", F::BezelZoom, "1"},
      {"bezel zoom -2", [](SettingsRecord& r) { r.BezelZoom = -2.0f; }, Ctl::txtBzZoom, "1", F::BezelZoom, "1"},
      {"bezel zoom 1.25", [](SettingsRecord& r) { r.BezelZoom = 1.25f; }, Ctl::txtBzZoom, "1.25", F::BezelZoom, "1.25"},
      {"key -3", [](SettingsRecord& r) { r.KeyU = -3; }, Ctl::txtU, "-3", F::KeyU, "-3"},
      {"buttons held together as text",
       [](SettingsRecord& r) { r.ExitButtonsAnd = "true"; }, Ctl::chkExJAnd, "0", F::ExitButtonsAnd, "False"},
  };
  // Checks the control first and the saved line second. Together they show whether the user could
  // see a changed value before it went to the file: for button 32 the list is blank and -2 is
  // written.
  for (const LoadCase& c : cases) {
    SettingsRecord record;
    c.set(record);
    SettingsForm form = Loaded(record);
    EXPECT_EQ(Shown(form, c.control), c.shown) << c.name;
    EXPECT_EQ(Line(form.Save(), c.field), c.saved) << c.name;
  }
}

// A value qova runs on that a list does not offer stays a choice of its own
// beside the offered ones, and is what Save writes while it is chosen.
TEST(SettingsFormTest, AnUnofferedValueStaysAChoiceBesideTheListsItems) {
  // Starts from the full defaults and not from an empty record, so the whole file passes
  // SaveProblem and can be compared with the record it came from.
  SettingsRecord r = DefaultSettings();
  r.Zoom = "125";
  r.Rotation = "300";
  r.JoyExit = 20;
  SettingsForm form = Loaded(r);
  // The value that is not offered goes after the fixed items, so the indexes 0 to 3 keep their
  // meaning and 125% becomes index 4.
  EXPECT_EQ(form.Items(Ctl::cmbZoom), (std::vector<std::string>{"33%", "50%", "100%", "200%", "125%"}));
  EXPECT_EQ(form.Items(Ctl::cmbOrientation).back(), "300 Clockwise");
  // The usual 18 items, "None" and 0 to 16, and one more for button 20.
  EXPECT_EQ(form.Items(Ctl::cmbExit).size(), 19u);
  EXPECT_EQ(form.SaveProblem(form.Save()), std::nullopt);
  EXPECT_EQ(ParseSettings(form.Save()), r) << "written back unchanged";

  // Choosing another item and then going back shows that the added item stays in the list while it
  // is not selected. If it were dropped, index 4 would not exist and 125 would be lost.
  form.SetListIndex(Ctl::cmbZoom, 0);
  EXPECT_EQ(Line(form.Save(), F::Zoom), "33");
  form.SetListIndex(Ctl::cmbZoom, 4);
  EXPECT_EQ(Line(form.Save(), F::Zoom), "125");
  // Full screen keeps the game's own scale only upright or upside down.
  form.SetValue(Ctl::chkFullscreen, 1);
  EXPECT_EQ(Line(form.Save(), F::Zoom), "125") << "300 degrees is no upright turn";
  // Item 0 is "Normal". With full screen still checked, the game is now upright and Save writes
  // 100, although the user's last choice in the zoom list was 125%.
  form.SetListIndex(Ctl::cmbOrientation, 0);
  EXPECT_EQ(Line(form.Save(), F::Zoom), "100");
}

// The Screen list: the primary monitor, each monitor attached by its name
// and size, and a line that names none of them kept as it is.
TEST(SettingsFormTest, TheScreenListOffersEachMonitorAndKeepsALineItDoesNotList) {
  // The four numbers are left, top, right and bottom, so a size is a difference. The second
  // monitor runs from 1920 to 3200, which is 1280 wide, and is listed as 1280x720.
  const MonitorInfo dell{"DELL U2415", "\\\\?\\DISPLAY#DEL4093#1", {0, 0, 1920, 1200}, true};
  const MonitorInfo tv{"SAMSUNG", "\\\\?\\DISPLAY#SAM0F99#2", {1920, 0, 3200, 720}, false};
  // Left out of ListMonitors on purpose. It is here to build the line of a monitor that was chosen
  // once and is away now.
  const MonitorInfo gone{"LG TV", "\\\\?\\DISPLAY#GSM5B7F#3", {0, 0, 3840, 2160}, false};
  struct Case {
    const char* name;
    std::string line;
    std::string shown;
    // Three items are the primary monitor and the two attached. A fourth appears when the stored
    // line names neither of them by identity, so that the line has an item of its own to be
    // selected.
    std::size_t items;
  } cases[] = {
      {"none chosen", "", "Primary monitor", 3},
      {"a monitor attached", "SAMSUNG|\\\\?\\DISPLAY#SAM0F99#2|1280x720", "2: SAMSUNG, 1280x720", 3},
      {"a size", "1280x720", "Any monitor of 1280x720 (now 2: SAMSUNG, 1280x720)", 4},
      {"a monitor not attached", "LG TV|\\\\?\\DISPLAY#GSM5B7F#3|3840x2160", "LG TV, 3840x2160 (not attached)", 4},
  };
  // Ties the lines written out in the table to ScreenText: name, device path and size with a bar
  // between them. If that format changes, these two checks fail first and point to the cause.
  EXPECT_EQ(cases[1].line, ScreenText(tv));
  EXPECT_EQ(cases[3].line, ScreenText(gone));
  for (const Case& c : cases) {
    SettingsRecord r = DefaultSettings();
    r.Screen = c.line;
    SettingsForm form;
    form.ListMonitors({dell, tv});
    form.Load(r);
    EXPECT_EQ(Shown(form, Ctl::cmbScreen), c.shown) << c.name;
    EXPECT_EQ(form.Items(Ctl::cmbScreen).size(), c.items) << c.name;
    EXPECT_EQ(form.Items(Ctl::cmbScreen).at(1), "1: DELL U2415, 1920x1200, primary") << c.name;
    EXPECT_EQ(Line(form.Save(), F::Screen), c.line) << c.name << ": saved back unchanged";
    EXPECT_EQ(form.SaveProblem(form.Save()), std::nullopt) << c.name;
    // Index 2 is the second attached monitor in every case, because an added item comes after it.
    // Save then writes the monitor's full identity, even where the stored line was a bare size
    // that the same monitor happened to fit.
    form.SetListIndex(Ctl::cmbScreen, 2);
    EXPECT_EQ(Line(form.Save(), F::Screen), ScreenText(tv)) << c.name << ": the monitor chosen, by its identity";
  }
}

// A line end typed into a box would move every line after it in the file.
TEST(SettingsFormTest, ABoxHoldingALineEndIsNotSaved) {
  // A lone LF, a lone CR and the pair are each tried, as any of them could be taken for the end of
  // a line. The place in the text varies too: in the middle, at the end and at the start.
  for (const char* text : {"3\n4", "3\r", "\r\n1"}) {
    SettingsForm form = Loaded(DefaultSettings());
    form.SetText(Ctl::txtD, text);
    const auto problem = form.SaveProblem(form.Save());
    ASSERT_TRUE(problem.has_value()) << text;
    // rfind with position 0 can match at the very start or nowhere, so this asks whether the
    // message begins with the name of the box. The rest of the wording is left free.
    EXPECT_EQ(problem->rfind("Keyboard Controls, Down: ", 0), 0u) << *problem;
  }
}

TEST(SettingsFormTest, BezelZoomShowsUpToSevenSignificantDigits) {
  // The text is rounded to seven significant digits and written out without an exponent. 12345678
  // becomes 12345680, with a zero filling the eighth place, and the largest float is seven digits
  // followed by 32 zeros. Trailing zeros after the point are dropped, and so is the point itself
  // when nothing follows it.
  const std::vector<std::pair<float, std::string>> cases = {
      {0.5f, "0.5"}, {1.0f, "1"}, {2.0f / 3.0f, "0.6666667"}, {123.4567f, "123.4567"},
      {12345678.0f, "12345680"}, {0.00001f, "0.00001"}, {1e-10f, "0.0000000001"},
      {3.4028235e38f, "340282300000000000000000000000000000000"}, {100.0f, "100"}, {-2.5f, "-2.5"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(SingleText(value), text) << value;
}

// What the bezel-zoom box shows, qova reads back to the same value: the
// text of that value is the text shown.
TEST(SettingsFormTest, BezelZoomTextsReadBackToWhatTheBoxShows) {
  // Some literals are not what they seem once stored as a float: 16777217 becomes 16777216, and
  // 9.9999999 becomes 10. 7e-45 lies among the denormals, where few bits are left and a text
  // rounded carelessly would read back as another number.
  for (const float value : {0.5f, 1.0f, 2.0f / 3.0f, 0.1f, 123.4567f, 12345678.0f, 0.00001f, 1e-30f, 7e-45f,
                            3.4028235e38f, 16777217.0f, 0.3f, 9.9999999f}) {
    const std::string text = SingleText(value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    const auto read = ConvertSingle(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(SingleText(*read), text) << value;
    // Rounding to seven digits shifts a value by at most 5 parts in 10 million, so one in a
    // million leaves room for the float's own rounding. For 7e-45 the product underflows to zero,
    // and the value read back must then be exactly equal.
    EXPECT_LE(std::fabs(*read - value), std::fabs(value) * 1e-6f) << text;
  }
}

// The two buttons set the key and button bindings and nothing else. The records can be equal only
// if a form loaded without a file already shows the default in every other control, so this test
// guards both halves.
TEST(SettingsFormTest, MissingFileThenBothDefaultsButtonsIsTheDefaultRecord) {
  SettingsForm form = Loaded(ParseSettings(std::nullopt));
  form.cmdDefaults_Click();
  form.Command2_Click();
  EXPECT_EQ(ParseSettings(form.Save()), DefaultSettings());
}

// Whatever the user picks in the lists, checks or captures, qova can use.
TEST(SettingsFormTest, EverythingTheControlsOfferSavesAFileQovaTakes) {
  // Serves as a valid starting point that is copied for each try. Each choice is then judged
  // alone, and a problem reported can come from nothing but the control just changed.
  SettingsForm base = Loaded(ParseSettings(std::nullopt));
  base.cmdDefaults_Click();
  base.Command2_Click();
  for (const ControlDesign& d : kDesign) {
    if (d.kind == Kind::kDropDown) {
      for (std::size_t i = 0; i < base.Items(d.ctl).size(); ++i) {
        SettingsForm form = base;
        form.SetListIndex(d.ctl, static_cast<long long>(i));
        const std::string file = form.Save();
        EXPECT_EQ(form.SaveProblem(file), std::nullopt) << FieldName(d.ctl) << " item " << i;
        // Reads the same text a second time through the settings reader itself, so the editor's
        // own check and the reader have to agree that the file is good.
        EXPECT_TRUE(CheckSettings(file, SettingsRecord{}).problems.empty());
      }
    } else if (d.kind == Kind::kCheckBox) {
      SettingsForm form = base;
      form.SetValue(d.ctl, 1);
      EXPECT_EQ(form.SaveProblem(form.Save()), std::nullopt) << FieldName(d.ctl);
    } else if (TagOf(d.ctl)) {
      // Goes through the full range of codes that a key box may hold, 0 to 255, and sets each by
      // way of a capture, as a user would. Text boxes without a tag take free text and are not
      // tried here.
      for (int key = 0; key <= 255; ++key) {
        SettingsForm form = base;
        // The capture writes into the form it was given, not into a copy, which is why the form is
        // what gets saved below. The form has to outlive it.
        KeyCapture capture(form);
        capture.KeyBoxClick(d.ctl);
        capture.KeyDown(key);
        EXPECT_EQ(form.SaveProblem(form.Save()), std::nullopt) << FieldName(d.ctl) << " key " << key;
      }
    }
  }
}

// Save itself writes whatever the boxes hold. SaveProblem judges the resulting text, and the
// caller is expected to ask it before the file is replaced.
TEST(SettingsFormTest, SaveIsRefusedForABoxQovaCannotReadNamingIt) {
  struct Case {
    const char* name;
    std::function<void(SettingsForm&)> change;
    std::optional<std::string> problem;  // its start; nullopt: saved
  };
  // The zoom must be a positive number with a point and no exponent: ".75" passes while "1,5" and
  // "1E-05" do not. Blanks round a key code are accepted. A delay of "abc" is not refused either,
  // unlike a word in a key box.
  const std::vector<Case> cases = {
      {"bezel zoom with a comma", [](SettingsForm& f) { f.SetText(Ctl::txtBzZoom, "1,5"); }, "Bezel Zoom: \"1,5\""},
      {"bezel zoom empty", [](SettingsForm& f) { f.SetText(Ctl::txtBzZoom, ""); }, "Bezel Zoom: \"\""},
      {"bezel zoom 0", [](SettingsForm& f) { f.SetText(Ctl::txtBzZoom, "0"); }, "Bezel Zoom: \"0\""},
      {"bezel zoom negative", [](SettingsForm& f) { f.SetText(Ctl::txtBzZoom, "-1"); }, "Bezel Zoom: \"-1\""},
      {"bezel zoom with an exponent", [](SettingsForm& f) { f.SetText(Ctl::txtBzZoom, "1E-05"); },
       "Bezel Zoom: \"1E-05\""},
      {"bezel zoom in percent", [](SettingsForm& f) { f.SetText(Ctl::txtBzZoom, "150%"); }, "Bezel Zoom"},
      {"bezel zoom typed plainly", [](SettingsForm& f) { f.SetText(Ctl::txtBzZoom, ".75"); }, std::nullopt},
      {"key as a word", [](SettingsForm& f) { f.SetText(Ctl::txtJ, "Space"); },
       "Keyboard Controls, Jump: \"Space\" is not a key code from 0 to 255"},
      {"key too large", [](SettingsForm& f) { f.SetText(Ctl::txtExit2, "256"); },
       "Keyboard Controls, Exit (the second one): \"256\""},
      {"key box emptied", [](SettingsForm& f) { f.SetText(Ctl::txtC1, ""); }, "Keyboard Controls, Coin 1: \"\""},
      {"key typed with blanks", [](SettingsForm& f) { f.SetText(Ctl::txtU, " 38 "); }, std::nullopt},
      {"button list cleared", [](SettingsForm& f) { f.SetListIndex(Ctl::cmbC1, -1); },
       "Joystick Controls, Coin 1: nothing is chosen"},
      {"lives list cleared", [](SettingsForm& f) { f.SetListIndex(Ctl::cmbLives, -1); },
       "Dip Switches, Extra Lives: nothing is chosen"},
      {"delay as text", [](SettingsForm& f) { f.SetText(Ctl::txtRsDelay, "abc"); }, std::nullopt},
      // On the pages beyond the first.
      {"metrics folder not a full path", [](SettingsForm& f) { f.SetText(Ctl::txtMetrics, "textfile_inputs"); },
       "Metrics Folder: \"textfile_inputs\""},
      {"service PIN of other letters", [](SettingsForm& f) { f.SetText(Ctl::txtServicePin, "UPUP"); },
       "Service and Lockdown, Service PIN: \"UPUP\""},
      {"player 2's key as a word", [](SettingsForm& f) { f.SetText(Ctl::txt2J, "G"); },
       "Player 2 (Cocktail Mode), Jump: \"G\""},
  };
  for (const Case& c : cases) {
    // Setting all defaults first removes every other problem from the file, so the one reported
    // must be the one the case made.
    SettingsForm form = Loaded(ParseSettings(std::nullopt));
    form.cmdDefaults_Click();
    form.Command2_Click();
    c.change(form);
    const std::string file = form.Save();
    const auto problem = form.SaveProblem(file);
    // The message and the control are asked for separately, and the window uses both. They must
    // agree on whether there is a problem and, if so, on which control it concerns.
    const auto at = form.SaveProblemAt(file);
    if (!c.problem) {
      EXPECT_EQ(problem, std::nullopt) << c.name;
      EXPECT_EQ(at, std::nullopt) << c.name;
    } else {
      ASSERT_TRUE(problem.has_value()) << c.name;
      EXPECT_EQ(problem->rfind(*c.problem, 0), 0u) << c.name << ": " << *problem;
      // The control the window shows the operator is the one the box names.
      ASSERT_TRUE(at.has_value()) << c.name;
      EXPECT_EQ(problem->rfind(FieldName(*at) + ":", 0), 0u) << c.name << ": " << *problem;
    }
  }
}

TEST(SettingsFormTest, UnreadLinesNoticeNamesTheLines) {
  // Fills in the line number alone, because that is what the notice goes by for a single line.
  // Number 0 stands for the file as a whole, and there the reason's text is used.
  auto problems = [](std::vector<int> lines) {
    std::vector<SettingsProblem> out;
    for (int line : lines) out.push_back({line, "", "", "", std::nullopt});
    return out;
  };
  EXPECT_EQ(UnreadLinesNotice({}), "");
  EXPECT_EQ(UnreadLinesNotice(problems({9})),
            "Line 9 of qova.cfg could not be read; its setting shows its default. Save writes every line anew.");
  EXPECT_EQ(UnreadLinesNotice(problems({5, 9, 10, 28, 29, 30, 31, 32})),
            "Lines 5, 9, 10 and 28 to 32 of qova.cfg could not be read; their settings show their defaults. "
            "Save writes every line anew.");
  // What is wrong with the file as a whole comes first, in its own words.
  std::vector<SettingsProblem> whole = {{0, "", "", "the file is cut short", std::nullopt}};
  EXPECT_EQ(UnreadLinesNotice(whole), "qova.cfg: the file is cut short. Save writes every line anew.");
  // Adds a line to the problem of the whole file. The notice then has both sentences, and the
  // closing words about Save come once at the end, not after each of them.
  whole.push_back({32, "", "", "", std::nullopt});
  EXPECT_EQ(UnreadLinesNotice(whole),
            "qova.cfg: the file is cut short. Line 32 of qova.cfg could not be read; its setting shows its default. "
            "Save writes every line anew.");
}

TEST(SettingsFormTest, BothDefaultsButtonsThenSaveWriteTheDocumentedFile) {
  // Start from bindings that differ everywhere, so every default must land.
  SettingsRecord r;
  r.KeyS1 = r.KeyS2 = r.KeyC1 = r.KeyC2 = r.KeyJ = r.KeyF = 90;
  r.KeyU = r.KeyD = r.KeyL = r.KeyR = r.KeyExit = r.KeyExit2 = 91;
  r.ExitKeysAnd = true;
  r.JoyS1 = r.JoyS2 = r.JoyC1 = r.JoyC2 = r.JoyJ = r.JoyF = r.JoyExit = r.JoyExit2 = 12;
  r.ExitButtonsAnd = "True";
  // The defaults buttons leave the dip switches alone, so this 3 goes to the file as it is set
  // here. It has to match the extra lives in the fixture's lines.
  r.ExtraLives = 3;
  SettingsForm form = Loaded(r);

  form.cmdDefaults_Click();
  form.Command2_Click();

  // Compares complete files, so a default put into the wrong field fails here just as a missing
  // one does.
  EXPECT_EQ(form.Save(), Join(kDefaultLines));
}

TEST(SettingsFormTest, DefaultsButtonsLeaveJoystickNumberDisplayAndDipsAlone) {
  // Each field set here differs from its initial value, so a button that reset one of them would
  // change a line. The rotation of 90 is needed to keep the zoom of 50: upright in full screen,
  // Save would write 100 both times and hide a reset.
  SettingsRecord r;
  r.JoyId = 3;
  r.JoyForcePoll = r.Fullscreen = r.FreePlay = r.Cocktail = true;
  r.Zoom = "50";
  r.Rotation = "90";
  r.BezelZoom = 2.0f;
  r.ResizeDelay = 70;
  r.ExtraLives = 4;
  SettingsForm form = Loaded(r);
  // Taken from Save and not from the record, so both sides of the comparison have gone through the
  // same conversions and differ only by what the buttons did.
  const std::string before = form.Save();

  form.cmdDefaults_Click();
  form.Command2_Click();

  const std::string after = form.Save();
  // Works because the bindings come first in the file and the joystick number follows them. From
  // there to the last line nothing may change, which also takes in player 2's keys and the service
  // key and button.
  for (int line = LineOf(F::JoyId); line <= kSettingsLines; ++line)
    EXPECT_EQ(Line(after, FieldOfLine(line)), Line(before, FieldOfLine(line))) << "line " << line;
  // Each button writes only its own frame.
  SettingsForm keyboard_only = Loaded(r);
  keyboard_only.cmdDefaults_Click();
  EXPECT_EQ(Line(keyboard_only.Save(), F::JoyS1), " 0 ");
  SettingsForm joystick_only = Loaded(r);
  joystick_only.Command2_Click();
  EXPECT_EQ(Line(joystick_only.Save(), F::KeyS1), "0");
}

TEST(SettingsFormTest, FullScreenUprightOrUpsideDownSavesAndShowsZoom100) {
  struct Case {
    int fullscreen;
    int orientation;
    int zoom;
    std::string saved;
  };
  // The numbers are list indexes. Orientation 0 is upright, 1 is 90 clockwise, 2 is upside down
  // and 3 is 90 counter-clockwise; zoom 0 to 3 are 33, 50, 100 and 200. Full screen forces 100 at
  // orientations 0 and 2, so {1, 3, 3} keeps 200 while {1, 2, 3} does not.
  const std::vector<Case> cases = {
      {1, 0, 0, "100"}, {1, 2, 3, "100"}, {1, 1, 0, "33"},  {1, 3, 3, "200"},
      {0, 0, 1, "50"},  {0, 2, 3, "200"}, {2, 0, 0, "33"},  // a grey check counts as clear
  };
  for (const Case& c : cases) {
    SettingsForm form = Loaded(SettingsRecord{});
    form.SetValue(Ctl::chkFullscreen, c.fullscreen);
    form.SetListIndex(Ctl::cmbOrientation, c.orientation);
    form.SetListIndex(Ctl::cmbZoom, c.zoom);
    const std::string file = form.Save();
    const std::string what = "fullscreen " + std::to_string(c.fullscreen) + ", orientation " +
                             std::to_string(c.orientation) + ", zoom " + std::to_string(c.zoom);
    EXPECT_EQ(Line(file, F::Zoom), c.saved) << what;
    // Read after Save on purpose. The list must then agree with the file, so the user is not left
    // looking at a zoom that was not stored.
    EXPECT_EQ(Shown(form, Ctl::cmbZoom), c.saved + "%") << what;
    EXPECT_EQ(Line(file, F::Fullscreen), c.fullscreen == 1 ? "True" : "False") << what;
  }
}

TEST(SettingsFormTest, SaveWritesTextsUnvalidatedAndClearedListsAsMinusOneMapped) {
  SettingsForm form = Loaded(SettingsRecord{});
  form.SetText(Ctl::txtJ, "Space");
  form.SetText(Ctl::txtBzZoom, "");
  form.SetText(Ctl::txtRsDelay, "7");
  // Clears the button lists, and Save still writes a number for each: the index of -1 goes through
  // the same sum as any other, giving -2 for a button, -1 for the joystick and 1 for the extra
  // lives.
  for (Ctl list : kButtonLists) form.SetListIndex(list, -1);
  form.SetListIndex(Ctl::cmbJoyId, -1);
  form.SetListIndex(Ctl::cmbLives, -1);

  const std::string file = form.Save();

  EXPECT_EQ(Line(file, F::KeyJ), "Space");
  EXPECT_EQ(Line(file, F::BezelZoom), "");
  EXPECT_EQ(Line(file, F::ResizeDelay), "7");
  // The eight button lines stand next to each other in the file, from start 1 to the second exit
  // button, so a loop over line numbers reaches them all.
  for (int line = LineOf(F::JoyS1); line <= LineOf(F::JoyExit2); ++line)
    EXPECT_EQ(Line(file, FieldOfLine(line)), "-2 ") << "line " << line;
  EXPECT_EQ(Line(file, F::JoyId), "-1 ");
  EXPECT_EQ(Line(file, F::ExtraLives), " 1 ");
  // Counts line ends to show that an emptied box still writes its line. The reader goes by
  // position, so one line left out would shift every setting after it.
  std::size_t lines = 0;
  for (std::size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, static_cast<std::size_t>(kSettingsLines));
}

TEST(SettingsFormTest, SelectingAMissingItemFailsAndMinusOneClears) {
  SettingsForm form = Loaded(SettingsRecord{});
  // The lives list has four items, 2 to 5, so 3 is its last index. A refused index returns false
  // and leaves the selection at 0. Of the negative numbers, -1 alone is accepted, and it means no
  // selection.
  EXPECT_FALSE(form.SetListIndex(Ctl::cmbLives, 4));
  EXPECT_FALSE(form.SetListIndex(Ctl::cmbLives, -2));
  EXPECT_EQ(form.ListIndex(Ctl::cmbLives), 0);
  EXPECT_TRUE(form.SetListIndex(Ctl::cmbLives, -1));
  EXPECT_EQ(form.ListIndex(Ctl::cmbLives), -1);
}

// Controllers attached, by product name; each with a path of its own.
std::vector<ControllerEntry> Attached(std::initializer_list<std::string> products) {
  // The paths count from 1 in list order, so the first product gets "pad1"; size() is read before
  // the entry is added. The instance ids are all left zero and the places empty, which means
  // nothing but the path tells these entries apart.
  std::vector<ControllerEntry> listed;
  for (const std::string& product : products)
    listed.push_back({{}, product, "\\\\?\\hid#pad" + std::to_string(listed.size() + 1), ""});
  return listed;
}

// The Joystick# list names what is attached under each number, follows
// plugging, and keeps both the choice and the number that is saved.
TEST(SettingsFormTest, TheControllerListNamesTheControllersAndSavesTheNumber) {
  SettingsRecord r = DefaultSettings();
  r.JoyId = 2;
  SettingsForm form = Loaded(r);
  // The result says whether the items changed, so the window can skip a redraw. The same listing
  // given again must return false.
  EXPECT_TRUE(form.ShowControllers(Attached({"Arcade Stick", "Pad Two"})));
  EXPECT_FALSE(form.ShowControllers(Attached({"Arcade Stick", "Pad Two"}))) << "nothing new to draw";
  const auto& items = form.Items(Ctl::cmbJoyId);
  ASSERT_EQ(items.size(), 17u);
  EXPECT_EQ(items[0], "None");
  EXPECT_EQ(items[1], "1: Arcade Stick");
  EXPECT_EQ(items[2], "2: Pad Two");
  EXPECT_EQ(items[3], "3: nothing attached");
  EXPECT_EQ(items[16], "16: nothing attached");
  EXPECT_EQ(Shown(form, Ctl::cmbJoyId), "2: Pad Two");
  // The record had a number and no path. Since a controller is attached under number 2 and
  // selected, its path is saved with it, and from then on it can be found wherever it is listed.
  EXPECT_EQ(Line(form.Save(), F::JoyPath), "\\\\?\\hid#pad2") << "the path of the one chosen";

  EXPECT_TRUE(form.ShowControllers(Attached({"Arcade Stick"})));  // the pad pulled out
  EXPECT_EQ(Shown(form, Ctl::cmbJoyId), "2: nothing attached");
  EXPECT_EQ(Line(form.Save(), F::JoyId), " 2 ");
  // The path seen while the pad was attached is not remembered once it has gone. Save falls back
  // to what was loaded, which here was no path, while the number 2 stays.
  EXPECT_EQ(Line(form.Save(), F::JoyPath), "") << "none was stored";
  // A controller is back under number 2 with the same path and an empty product name. The list
  // needs some words for it, and the path can be saved again, as the comparison with the record
  // below shows.
  form.ShowControllers(Attached({"Arcade Stick", ""}));
  EXPECT_EQ(Shown(form, Ctl::cmbJoyId), "2: a controller without a name");
  r.JoyPath = "\\\\?\\hid#pad2";
  EXPECT_EQ(ParseSettings(form.Save()), r);
}

// Twins of one make: each list shows where each is plugged in, takes the
// stored controller by its path wherever it is listed now, and saves the
// number with the path of the controller chosen, for each player.
TEST(SettingsFormTest, TwinControllersAreShownByPlaceAndChosenByPath) {
  const std::string p3 = "\\\\?\\hid#vid_16c0&pid_05e1#a", p4 = "\\\\?\\hid#vid_16c0&pid_05e1#b";
  // Two controllers with the same name at different ports. The digits after "Port_#" give the
  // number shown in brackets, so "Port_#0003.Hub_#0001" becomes "port 3".
  const ControllerEntry at3{{3}, "Arcade Stick", p3, "Port_#0003.Hub_#0001"}, at4{{4}, "Arcade Stick", p4,
                                                                                  "Port_#0004.Hub_#0001"};
  const ControllerEntry gamepad{{9}, "Gamepad", "\\\\?\\hid#g", "Port_#0001.Hub_#0002"};
  SettingsRecord r = DefaultSettings();
  // Each player is stored with a number and a path that agreed when they were saved. The listing
  // below is swapped, so number and path now point to different pads and the path has to win.
  r.JoyId = 1;
  r.JoyPath = p3;
  r.JoyId2 = 2;
  r.JoyPath2 = p4;
  SettingsForm form = Loaded(r);
  // Listed the other way round since they were stored.
  EXPECT_TRUE(form.ShowControllers({at4, at3, gamepad}));
  for (Ctl list : kControllerLists) {
    EXPECT_EQ(form.Items(list)[1], "1: Arcade Stick (port 4)");
    EXPECT_EQ(form.Items(list)[2], "2: Arcade Stick (port 3)");
    EXPECT_EQ(form.Items(list)[3], "3: Gamepad") << "a name alone tells it apart";
  }
  EXPECT_EQ(Shown(form, Ctl::cmbJoyId), "2: Arcade Stick (port 3)");
  EXPECT_EQ(Shown(form, Ctl::cmbJoyId2), "1: Arcade Stick (port 4)");
  std::string file = form.Save();
  // Number and path are saved as a pair that fits the present listing: player 1's pad is now
  // number 2, so 2 is written where 1 was loaded, with the path unchanged.
  EXPECT_EQ(Line(file, F::JoyId), " 2 ");
  EXPECT_EQ(Line(file, F::JoyPath), p3);
  EXPECT_EQ(Line(file, F::JoyId2), " 1 ");
  EXPECT_EQ(Line(file, F::JoyPath2), p4);

  // Chosen once: a later listing leaves the choice alone.
  EXPECT_FALSE(form.ShowControllers({at4, at3, gamepad}));
  ASSERT_TRUE(form.SetListIndex(Ctl::cmbJoyId, 3));
  // The twins change places and their labels with them, while the gamepad stays third. The stored
  // path must not pull the selection back to its pad now that the user has chosen another.
  form.ShowControllers({at3, at4, gamepad});
  EXPECT_EQ(Shown(form, Ctl::cmbJoyId), "3: Gamepad") << "the user's choice stays";
  EXPECT_EQ(Line(form.Save(), F::JoyPath), gamepad.path);

  // In the first case the gamepad is attached under number 1, the very number stored for player 1.
  // It must not lend its path to that setting: the stored pad is merely away, so its own path is
  // kept. Choosing any other item drops the stored path, as it belongs to the controller that was
  // given up.
  struct Case {
    const char* what;
    std::vector<ControllerEntry> listed;
    int choose;  // the item then chosen; -1: Load's
    std::string joy_id, path;
  } cases[] = {
      {"stored and not attached: both kept", {gamepad}, -1, " 1 ", p3},
      {"another not attached: no path", {gamepad}, 5, " 5 ", ""},
      {"None", {at3, at4}, 0, " 0 ", ""},
      {"nothing chosen", {at3, at4}, -2, "-1 ", ""},
      {"attached where the number says", {at3, at4}, -1, " 1 ", p3},
  };
  for (const Case& k : cases) {
    SettingsForm f = Loaded(r);
    f.ShowControllers(k.listed);
    if (k.choose != -1) {
      // The table uses -1 for "leave what Load chose", so clearing the list needs a value of its
      // own. -2 stands for it and is turned into the -1 that SetListIndex understands.
      ASSERT_TRUE(f.SetListIndex(Ctl::cmbJoyId, k.choose == -2 ? -1 : k.choose)) << k.what;
    }
    file = f.Save();
    EXPECT_EQ(Line(file, F::JoyId), k.joy_id) << k.what;
    EXPECT_EQ(Line(file, F::JoyPath), k.path) << k.what;
  }
}

// What the window says as it opens, the file port asked whether Save can
// write qova.cfg.
TEST(SettingsFormTest, TheOpeningNoticeNamesUnreadLinesAndWhatStopsSave) {
  const std::string path = "C:\\Cab\\qova.cfg";
  const std::vector<SettingsProblem> unread = {{9, "KeyL", "", "", std::string("Left")}};
  struct Case {
    const char* name;
    std::function<void(fake::FakeSystem&)> set;
    std::vector<SettingsProblem> unread;
    std::string text;
  };
  // Built by the function that has its own test, so this table checks how the parts are chosen and
  // joined and need not repeat the wording about unread lines.
  const std::string nine = UnreadLinesNotice(unread);
  // The paths put into the fake system are in lower case while the notice is asked for
  // "C:\Cab\qova.cfg". The state must be found all the same, and the message must show the path as
  // it was given.
  const std::vector<Case> cases = {
      {"nothing to say", [](fake::FakeSystem&) {}, {}, ""},
      {"unread lines alone", [](fake::FakeSystem&) {}, unread, nine},
      {"a folder in its place", [&](fake::FakeSystem& sys) { sys.folders.insert("c:\\cab\\qova.cfg"); }, {},
       path + " is a folder, not a file: Save cannot write the settings there."},
      {"a read-only file", [&](fake::FakeSystem& sys) { sys.read_only_files.insert("c:\\cab\\qova.cfg"); }, {},
       path + " is read-only: Save will not work until it may be written."},
      {"a folder that takes no file",
       [](fake::FakeSystem& sys) { sys.folders_refusing_files["c:\\cab"] = "Access is denied"; }, {},
       "Save will not work in this folder: Access is denied."},
      {"both, the unread lines first",
       [](fake::FakeSystem& sys) { sys.read_only_files.insert("c:\\cab\\qova.cfg"); }, unread,
       nine + "\n" + path + " is read-only: Save will not work until it may be written."},
  };
  for (const Case& c : cases) {
    fake::FakeSystem sys;
    c.set(sys);
    const OpeningNotice notice = NoticeAtOpening(c.unread, sys, path);
    EXPECT_EQ(notice.text, c.text) << c.name;
    // Each part takes one line, so the expected count is the line ends plus one, and 0 for an
    // empty text. With both an unread line and a read-only file that makes 2.
    const int lines = c.text.empty() ? 0 : 1 + static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n'));
    EXPECT_EQ(notice.parts, lines) << c.name;
  }
}

// --- key capture

// In cocktail mode a player 2 key that is also a coin, start or exit key
// does both: Save names each such key and what it does besides.
TEST(SettingsFormTest, APlayer2KeyThatIsACoinStartOrExitKeyIsNamed) {
  // Key codes for the cases below. The default coin key is 67 for both coins, so a single clash
  // with it gives two sentences, one for each coin setting.
  constexpr std::int32_t kQ = 81, kW = 87, kC = 67, kEscape = 27;
  struct Case {
    const char* what;
    std::function<void(SettingsRecord&)> set;
    std::optional<std::string> said;
  } cases[] = {
      {"none alike", [](SettingsRecord&) {}, std::nullopt},
      {"jump on the coin key",
       [&](SettingsRecord& s) { s.Key2J = kC; },
       "Player 2 (Cocktail Mode), Jump has the same key as Keyboard Controls, Coin 1 (67): a press of it also "
       "inserts a coin.\nPlayer 2 (Cocktail Mode), Jump has the same key as Keyboard Controls, Coin 2 (67): a press "
       "of it also inserts a coin."},
      {"up on start 2", [&](SettingsRecord& s) { s.Key2U = 50; },
       "Player 2 (Cocktail Mode), Up has the same key as Keyboard Controls, Start 2 (50): a press of it also starts "
       "a two-player game."},
      {"fix on the exit key", [&](SettingsRecord& s) { s.Key2F = kEscape; },
       "Player 2 (Cocktail Mode), Fix It has the same key as Keyboard Controls, Exit (27): a press of it also ends "
       "the run."},
      {"the second exit key counts only with AND", [&](SettingsRecord& s) {
         // Both settings hold 81, yet without ExitKeysAnd the second exit key has no effect and
         // there is nothing to report. The next case differs in that flag alone and gets its
         // sentence.
         s.KeyExit2 = kQ;
         s.Key2L = kQ;
       },
       std::nullopt},
      {"the second exit key with AND", [&](SettingsRecord& s) {
         s.KeyExit2 = kQ;
         s.ExitKeysAnd = true;
         s.Key2L = kQ;
       },
       "Player 2 (Cocktail Mode), Left has the same key as Keyboard Controls, Exit (the second one) (81): a press "
       "of it also counts as one of the two exit keys."},
      {"without cocktail mode player 2's keys do nothing", [&](SettingsRecord& s) {
         s.Cocktail = false;
         s.Key2J = kC;
       },
       std::nullopt},
      {"a player 2 key on a key of player 1's own is not the question", [&](SettingsRecord& s) { s.Key2R = 39; },
       std::nullopt},
      {"a rebound coin key", [&](SettingsRecord& s) {
         // Moves coin 1 and leaves coin 2 on its default, so one sentence comes back. It shows
         // that the comparison uses the record's present keys and not the default ones.
         s.KeyC1 = kW;
         s.Key2U = kW;
       },
       "Player 2 (Cocktail Mode), Up has the same key as Keyboard Controls, Coin 1 (87): a press of it also inserts "
       "a coin."},
  };
  for (const Case& c : cases) {
    SettingsRecord s = DefaultSettings();
    s.Cocktail = true;
    // Keys for player 2 that clash with none of the coin, start and exit defaults, as the first
    // case confirms. They are set before the case makes its change, so any clash reported is the
    // case's own.
    s.Key2U = 73, s.Key2D = 75, s.Key2L = 74, s.Key2R = 76, s.Key2J = 71, s.Key2F = 72;
    c.set(s);
    EXPECT_EQ(Player2KeyClashes(s), c.said) << c.what;
  }
}

TEST(KeyCaptureTest, EachKeyBoxCapturesIntoItselfOnly) {
  const std::vector<std::pair<Ctl, std::string>> boxes = {
      {Ctl::txtC1, "c1"}, {Ctl::txtC2, "c2"}, {Ctl::txtS1, "s1"},     {Ctl::txtS2, "s2"},
      {Ctl::txtJ, "j"},   {Ctl::txtF, "f"},   {Ctl::txtU, "u"},       {Ctl::txtD, "d"},
      {Ctl::txtL, "l"},   {Ctl::txtR, "r"},   {Ctl::txtExit, "Exit"}, {Ctl::txtExit2, "Exit2"},
      {Ctl::txt2U, "2u"}, {Ctl::txt2D, "2d"}, {Ctl::txt2L, "2l"},     {Ctl::txt2R, "2r"},
      {Ctl::txt2J, "2j"}, {Ctl::txt2F, "2f"}, {Ctl::txtService, "svc"}};
  // Keeps the table complete: a key box added to the tags without a row here fails at once and
  // does not go untested.
  ASSERT_EQ(boxes.size(), kKeyBoxTags.size());
  for (const auto& [box, tag] : boxes) {
    SettingsForm form = Loaded(SettingsRecord{});
    KeyCapture capture(form);
    ASSERT_TRUE(capture.KeyBoxClick(box));
    EXPECT_EQ(capture.CaptureTarget, tag);
    // KeyDown returns the box it wrote to, found by way of the tag that the click stored. Code 16
    // differs from the 0 every box starts with, so the loop below can see any box written by
    // mistake.
    EXPECT_EQ(capture.KeyDown(16), box) << tag;
    for (const auto& [other, other_tag] : boxes)
      EXPECT_EQ(form.Text(other), other == box ? "16" : "0") << "capturing " << tag << ", box " << other_tag;
  }
}

TEST(KeyCaptureTest, TheLastClickedBoxTakesTheKeyAndTheTagStays) {
  SettingsForm form = Loaded(SettingsRecord{});
  form.cmdDefaults_Click();
  KeyCapture capture(form);
  // Two clicks with no key between them: the second replaces the target of the first. The exit box
  // must keep its default of 27, and the key goes to start 1 alone.
  capture.KeyBoxClick(Ctl::txtExit);
  capture.KeyBoxClick(Ctl::txtS1);
  EXPECT_EQ(capture.KeyDown(49), Ctl::txtS1);
  EXPECT_EQ(form.Text(Ctl::txtS1), "49");
  EXPECT_EQ(form.Text(Ctl::txtExit), "27");
  // The target is not cleared by a key press. A further key would go to the same box and replace
  // the 49, until another box is clicked.
  EXPECT_EQ(capture.CaptureTarget, "s1");

  capture.KeyBoxClick(Ctl::txtExit2);
  EXPECT_EQ(capture.KeyDown(27), Ctl::txtExit2);
  EXPECT_EQ(form.Text(Ctl::txtExit2), "27");
}

TEST(KeyCaptureTest, OnlyKeyBoxesStartACaptureAndUnknownTagsWriteNothing) {
  SettingsForm form = Loaded(SettingsRecord{});
  KeyCapture capture(form);
  for (Ctl not_a_key_box : {Ctl::txtBzZoom, Ctl::txtRsDelay, Ctl::cmbJ, Ctl::cmdSave})
    EXPECT_FALSE(capture.KeyBoxClick(not_a_key_box));
  // Tags are compared exactly, capitals and blanks included. "Exit" and "s1" are real tags, so
  // "exit", "S1" and "Exit " must all find no box, and KeyDown then returns nothing.
  for (const char* tag : {"", "EXIT", "exit", "S1", "x", "Exit "}) {
    capture.CaptureTarget = tag;
    EXPECT_EQ(capture.KeyDown(32), std::nullopt) << '"' << tag << '"';
  }
  for (const ControlDesign& d : kDesign)
    if (TagOf(d.ctl)) {
      EXPECT_EQ(form.Text(d.ctl), "0");
    }
}

// --- design

TEST(FormDesignTest, EveryControlLiesInsideItsFrameAndItsPage) {
  for (const ControlDesign& d : kDesign) {
    // Positions count from the surrounding frame, or from the page for a control without one. The
    // limits are therefore the width and height of that parent, not a place on the page.
    const Twips outer = d.frame ? DesignOf(*d.frame).at : kPageRoom;
    EXPECT_GE(d.at.left, 0) << ControlId(d.ctl);
    EXPECT_GE(d.at.top, 0) << ControlId(d.ctl);
    // The full-screen check box is designed wider than the room right of it;
    // its caption still fits.
    if (d.ctl != Ctl::chkFullscreen) {
      EXPECT_LE(d.at.left + d.at.width, outer.width) << ControlId(d.ctl);
    }
    EXPECT_LE(d.at.top + d.at.height, outer.height) << ControlId(d.ctl);
    if (d.label.caption) {
      EXPECT_GT(LabelInPage(d).width, 0) << ControlId(d.ctl);
    }
    // The id given to the window and the control must lead back to each other, or a message from a
    // window would be handled as another control's.
    EXPECT_EQ(ControlFromId(ControlId(d.ctl)), d.ctl);
  }
  EXPECT_EQ(ControlFromId(999), std::nullopt);
  // Expects no control at the id just after fraService. A control added there makes this fail, and
  // the similar check on label ids further down has to be moved along with it.
  EXPECT_EQ(ControlFromId(ControlId(Ctl::fraService) + 1), std::nullopt);
}

// The first page is the form every qova has had: each of its controls,
// Save aside, lies there and nowhere else.
TEST(FormDesignTest, TheFormsOwnControlsAreOnTheFirstPage) {
  const Ctl own[] = {Ctl::cmbOrientation, Ctl::cmbZoom, Ctl::chkFullscreen, Ctl::txtBzZoom, Ctl::txtRsDelay,
                     Ctl::fraKeyboard,    Ctl::txtC1,   Ctl::txtC2,         Ctl::txtS1,     Ctl::txtS2,
                     Ctl::txtExit,        Ctl::chkExKAnd, Ctl::txtExit2,    Ctl::txtJ,      Ctl::txtF,
                     Ctl::txtU,           Ctl::txtD,    Ctl::txtL,          Ctl::txtR,      Ctl::cmdDefaults,
                     Ctl::fraJoystick,    Ctl::cmbJoyId, Ctl::chkJSForce,   Ctl::cmbC1,     Ctl::cmbC2,
                     Ctl::cmbS1,          Ctl::cmbS2,   Ctl::cmbJ,          Ctl::cmbF,      Ctl::cmbExit,
                     Ctl::chkExJAnd,      Ctl::cmbExit2, Ctl::Command2,     Ctl::fraDips,   Ctl::chkFreeplay,
                     Ctl::cmbLives,       Ctl::chkCocktail};
  for (const ControlDesign& d : kDesign) {
    const bool is_own = std::find(std::begin(own), std::end(own), d.ctl) != std::end(own);
    if (d.ctl == Ctl::cmdSave) continue;
    // Checks both directions at once: a control in the list must be on the first page, and one
    // that is not in the list must be elsewhere. Save is skipped above because it belongs to no
    // page.
    EXPECT_EQ(PageOf(d.ctl) == Page::kMain, is_own) << FieldName(d.ctl);
  }
  EXPECT_EQ(PageOf(Ctl::cmdSave), std::nullopt) << "below the pages, on each of them";
}

// Which page each window of frmSettings lies on, by its id, as the window
// shows and hides them.
TEST(FormDesignTest, EachWindowLiesOnItsPage) {
  // A key box has three windows, the box, its label and the name of its key, each with an id from
  // its own function. All three must give the same page, or part of a setting would stay visible
  // after a switch. Windows that belong to no page, such as Save, the notice and the tabs, give
  // nullopt and so are not hidden.
  const struct {
    const char* what;
    int id;
    std::optional<Page> page;
  } cases[] = {
      {"Jump's box", ControlId(Ctl::txtJ), Page::kMain},
      {"Jump's label", LabelId(Ctl::txtJ), Page::kMain},
      {"Jump's key name", KeyNameId(Ctl::txtJ), Page::kMain},
      {"player 2's joystick", ControlId(Ctl::cmbJoyId2), Page::kPlayer2},
      {"player 2's frame", ControlId(Ctl::fraPlayer2), Page::kPlayer2},
      {"player 2's Fix It label", LabelId(Ctl::txt2F), Page::kPlayer2},
      {"player 2's Up key name", KeyNameId(Ctl::txt2U), Page::kPlayer2},
      {"hold exit", ControlId(Ctl::txtExitHold), Page::kOptions},
      {"hold exit's label", LabelId(Ctl::txtExitHold), Page::kOptions},
      {"restart after a crash", ControlId(Ctl::chkRestart), Page::kOptions},
      {"the screen", ControlId(Ctl::cmbScreen), Page::kOptions},
      {"start with Windows", kStartup.id, Page::kOptions},
      {"the input test", kOpenTest.id, Page::kOptions},
      {"the service key", ControlId(Ctl::txtService), Page::kService},
      {"the service key's name", KeyNameId(Ctl::txtService), Page::kService},
      {"the service button", ControlId(Ctl::cmbJoyService), Page::kService},
      {"the PIN", ControlId(Ctl::txtServicePin), Page::kService},
      {"lockdown", ControlId(Ctl::chkLockdown), Page::kService},
      {"the service frame", ControlId(Ctl::fraService), Page::kService},
      {"the last run", kLastRun.id, Page::kAudits},
      {"the audits", kOpenAudits.id, Page::kAudits},
      {"the metrics folder", ControlId(Ctl::txtMetrics), Page::kAudits},
      {"the metrics folder's label", LabelId(Ctl::txtMetrics), Page::kAudits},
      {"Save", ControlId(Ctl::cmdSave), std::nullopt},
      {"the notice", kNoticeId, std::nullopt},
      {"the tabs", kTabsId, std::nullopt},
      {"no window of the form", 0, std::nullopt},
      {"past the labels", LabelId(Ctl::fraService) + 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PageOfId(c.id), c.page) << c.what;

  // Every page holds something the keyboard can reach.
  for (int p = 0; p < kPageCount; ++p) {
    // Frames are left out because they take no input themselves. A page holding nothing but frames
    // would leave a keyboard user with nowhere to go.
    const bool reachable = std::any_of(kDesign.begin(), kDesign.end(), [&](const ControlDesign& d) {
      return d.kind != Kind::kFrame && PageOf(d.ctl) == static_cast<Page>(p);
    });
    EXPECT_TRUE(reachable) << PageName(static_cast<Page>(p));
  }
}

TEST(FormDesignTest, AnAcceleratorNamesThePageOfItsControl) {
  const struct {
    char key;
    std::optional<Page> page;
  } cases[] = {
      {'t', Page::kOptions}, {'T', Page::kOptions}, {'a', Page::kAudits}, {'A', Page::kAudits},
      // The audits' window's own, not the editor's.
      {'c', std::nullopt},   {'s', std::nullopt},   {'x', std::nullopt}, {'&', std::nullopt},
  };
  // Capital and small letters must give the same page. A letter that belongs to none of the
  // editor's controls gives nullopt, so that no page is turned for it.
  for (const auto& c : cases) EXPECT_EQ(PageOfAccelerator(c.key), c.page) << c.key;
}

TEST(FormDesignTest, CtrlTabTurnsThePagesRoundInBothDirections) {
  // The order is Main, Player 2, Options, Service, Audits and then Main again. The step back from
  // Main is the delicate one: 0 - 1 is -1, and the % operator of C++ keeps the minus sign, so a
  // plain remainder would not give the last page.
  const struct {
    Page from;
    int step;
    Page to;
  } cases[] = {
      {Page::kMain, 1, Page::kPlayer2},     {Page::kPlayer2, 1, Page::kOptions}, {Page::kOptions, 1, Page::kService},
      {Page::kService, 1, Page::kAudits},   {Page::kAudits, 1, Page::kMain},     {Page::kMain, -1, Page::kAudits},
      {Page::kAudits, -1, Page::kService},  {Page::kPlayer2, -1, Page::kMain},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Turned(c.from, c.step), c.to) << PageName(c.from) << " " << c.step;
  EXPECT_STREQ(PageName(Page::kMain), "Main");
  EXPECT_STREQ(PageName(Page::kAudits), "Audits");
}

}  // namespace
}  // namespace qova::editor
