// The settings editor's controls for setting a cabinet up by looking: the
// key names beside the key boxes, "Start the cabinet when Windows starts",
// the button that opens the input test, the last run's line; and the input
// test's own window. Places in twips like form_design.h, on frmSettings'
// pages; the end-to-end tests find the controls by these ids, which lie
// outside the designed ones.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "editor/form_design.h"
#include "editor/input_test.h"

namespace qova::editor {

// The key boxes, each with its name right of it.
inline constexpr std::array<Ctl, 19> kKeyBoxes = {
    Ctl::txtC1, Ctl::txtC2, Ctl::txtS1, Ctl::txtS2, Ctl::txtExit, Ctl::txtExit2, Ctl::txtJ,      Ctl::txtF,
    Ctl::txtU,  Ctl::txtD,  Ctl::txtL,  Ctl::txtR,  Ctl::txt2U,   Ctl::txt2D,    Ctl::txt2J,     Ctl::txt2L,
    Ctl::txt2R, Ctl::txt2F, Ctl::txtService};
inline constexpr int kKeyNameGap = 60;
inline constexpr int kKeyNameWidth = 1035;
inline constexpr int kLineHeight = 255;

constexpr int KeyNameId(Ctl box) { return 1200 + static_cast<int>(box); }

// The key name's place on its box's page: right of its box, centred on it.
constexpr Twips KeyNameInPage(Ctl box) {
  const Twips b = InPage(DesignOf(box));
  return {b.left + b.width + kKeyNameGap, b.top + (b.height - kLineHeight) / 2, kKeyNameWidth, kLineHeight};
}

struct SetupControl {
  int id;
  Twips at;  // in the client area, or on frmSettings' page
  const char* caption;
  Page page = Page::kMain;  // frmSettings' only
};

inline constexpr SetupControl kStartup{1300, {240, 1020, 5190, 255}, "Start the cabinet when Windows starts",
                                       Page::kOptions};
inline constexpr SetupControl kOpenTest{1301, {240, 1980, 2160, 375}, "&Test the Controls...", Page::kOptions};
// The cabinet's records: how the last run ended (two text lines: a failure
// may follow the cause), the audits and, from the form, the metrics folder.
inline constexpr SetupControl kLastRun{1302, {240, 240, 8910, 480}, nullptr, Page::kAudits};
inline constexpr SetupControl kOpenAudits{1303, {240, 840, 1335, 375}, "&Audits...", Page::kAudits};
inline constexpr std::array<SetupControl, 4> kSetupControls = {kStartup, kOpenTest, kLastRun, kOpenAudits};

// The page a window of frmSettings lies on, by its id: a designed control,
// its label, a key name or one of the controls above; none for what stands
// on every page (Save, the notice, the tab control) and for other ids.
constexpr std::optional<Page> PageOfId(int id) {
  if (const auto c = ControlFromId(id)) return PageOf(*c);
  if (const auto c = ControlOfLabel(id)) return PageOf(*c);
  for (Ctl box : kKeyBoxes)
    if (KeyNameId(box) == id) return PageOf(box);
  for (const SetupControl& c : kSetupControls)
    if (c.id == id) return c.page;
  return std::nullopt;
}

// The page of the control whose caption has `key` as its accelerator (the
// letter after its "&", pressed with Alt, in either case); none when no
// control of frmSettings has it. Alt and the letter bring that page to the
// front, so that the accelerators work from every page as they did before
// the pages.
constexpr std::optional<Page> PageOfAccelerator(char key) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto has = [&](const char* caption) {
    for (const char* p = caption; p && *p && p[1]; ++p)
      if (*p == '&' && p[1] != '&' && lower(p[1]) == lower(key)) return true;
    return false;
  };
  for (const ControlDesign& d : kDesign)
    if (has(d.caption)) return PageOf(d.ctl);
  for (const SetupControl& c : kSetupControls)
    if (has(c.caption)) return c.page;
  return std::nullopt;
}

// The input test's window: a line for the controller, one control per game
// function in two columns, the controller's raw state, and a note.
inline constexpr const char* kTestCaption = "Input Test";
inline constexpr Twips kTestClient{0, 0, 7200, 4380};
inline constexpr SetupControl kTestController{1400, {240, 240, 6720, 480}, nullptr};
constexpr int FunctionId(GameFunction f) { return 1410 + static_cast<int>(f); }
constexpr Twips FunctionInWindow(GameFunction f) {
  const int i = static_cast<int>(f);
  const int column = i < 6 ? 0 : 1, row = i < 6 ? i : i - 6;
  return {240 + column * 3480, 900 + row * 300, 3240, kLineHeight};
}
inline constexpr SetupControl kTestStick{1430, {240, 2820, 6720, 255}, nullptr};
inline constexpr SetupControl kTestHat{1431, {240, 3120, 6720, 255}, nullptr};
inline constexpr SetupControl kTestButtons{1432, {240, 3420, 6720, 255}, nullptr};
inline constexpr SetupControl kTestNote{1433, {240, 3840, 6720, 480},
                                           "What the game would see now, through the settings on screen, saved or "
                                           "not. Keys count while this window or the editor has the keyboard."};
// In cocktail mode the window is wider by a third column, player 2's: their
// controller's line at its top and their own functions, Up to Fix It, beside
// player 1's.
inline constexpr Twips kTestCocktailClient{0, 0, 10680, 4380};
inline constexpr SetupControl kTestController2{1434, {7200, 240, 3240, 600}, nullptr};
constexpr int Player2FunctionId(GameFunction f) { return 1440 + static_cast<int>(f); }
constexpr Twips Player2FunctionInWindow(GameFunction f) {
  return {240 + 2 * 3480, 900 + static_cast<int>(f) * 300, 3240, kLineHeight};
}

// The audits' window: a line saying where the counts come from, the table
// (a row of period names, then a row per count, its name first), and the
// buttons.
inline constexpr const char* kAuditsCaption = "Audits";
inline constexpr Twips kAuditsClient{0, 0, 9360, 5000};
inline constexpr SetupControl kAuditsStatus{1500, {240, 120, 8880, 480}, nullptr};
inline constexpr int kAuditNameWidth = 1920, kAuditCellWidth = 1160, kAuditRowHeight = 300;
// Row 0 holds the period names (two lines: "Since" over its date), rows 1
// to 10 the counts; column 0 the counts' names, columns 1 to 6 the periods.
constexpr int AuditCellId(int row, int column) { return 1510 + row * 10 + column; }
constexpr Twips AuditCellInWindow(int row, int column) {
  const int left = column == 0 ? 240 : 240 + kAuditNameWidth + (column - 1) * kAuditCellWidth;
  const int width = column == 0 ? kAuditNameWidth : kAuditCellWidth - 60;
  if (row == 0) return {left, 690, width, 2 * kLineHeight};
  return {left, 690 + 2 * kLineHeight + 60 + (row - 1) * kAuditRowHeight, width, kLineHeight};
}
inline constexpr SetupControl kAuditsClear{1501, {240, 4440, 1500, 375}, "&Clear..."};
inline constexpr SetupControl kAuditsSaveCopy{1502, {1860, 4440, 1800, 375}, "&Save a copy..."};
inline constexpr SetupControl kAuditsClose{1503, {7620, 4440, 1500, 375}, "Close"};

}  // namespace qova::editor
