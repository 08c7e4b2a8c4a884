// The design of the settings editor's two windows: every control of
// frmSettings with its kind, page, place in twips, caption and label, and
// frmKeypress. The Win32 window builds itself from this table; the
// end-to-end tests find the controls by the ids given here.
//
// frmSettings shows its controls on pages of a tab control: the first page
// holds the form every qova has had, each control where it always stood;
// what came later has a page of its own. Save lies below the pages, so it
// is at hand on each of them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace qova::editor {

// The controls of frmSettings, in tab order, which is also the order in
// which they lie over one another (the design lets none overlap another).
enum class Ctl : int {
  cmbOrientation,
  cmbZoom,
  chkFullscreen,
  txtBzZoom,
  txtC1,
  txtS1,
  txtC2,
  txtS2,
  txtExit,
  txtExit2,
  chkExKAnd,
  txtJ,
  txtF,
  txtU,
  txtD,
  txtL,
  txtR,
  cmdDefaults,
  txtRsDelay,
  cmbJoyId,
  chkJSForce,
  cmbC1,
  cmbS1,
  cmbC2,
  cmbS2,
  cmbJ,
  cmbF,
  cmbExit,
  cmbExit2,
  chkExJAnd,
  Command2,
  chkFreeplay,
  cmbLives,
  chkCocktail,
  txtExitHold,
  chkRestart,
  cmbScreen,
  cmbJoyId2,
  txt2U,
  txt2D,
  txt2J,
  txt2L,
  txt2R,
  txt2F,
  txtMetrics,
  txtService,
  cmbJoyService,
  txtServicePin,
  chkLockdown,
  cmdSave,
  fraKeyboard,
  fraJoystick,
  fraDips,
  fraPlayer2,
  fraService,
};
inline constexpr std::size_t kControlCount = static_cast<std::size_t>(Ctl::fraService) + 1;

constexpr std::size_t Index(Ctl c) { return static_cast<std::size_t>(c); }

// Window control ids: stable numbers outside the range dialogs reserve for
// their own buttons (IDOK, IDCANCEL, ...).
constexpr int ControlId(Ctl c) { return 1000 + static_cast<int>(c); }
constexpr std::optional<Ctl> ControlFromId(int id) {
  if (id < 1000 || id >= 1000 + static_cast<int>(kControlCount)) return std::nullopt;
  return static_cast<Ctl>(id - 1000);
}
// The label that stands before a control: its own id, so that it goes with
// its control's page.
constexpr int LabelId(Ctl c) { return 1100 + static_cast<int>(c); }
constexpr std::optional<Ctl> ControlOfLabel(int id) {
  if (id < 1100 || id >= 1100 + static_cast<int>(kControlCount)) return std::nullopt;
  return static_cast<Ctl>(id - 1100);
}

// The pages, in the tab control's order, each with its tab's text.
enum class Page : int { kMain, kPlayer2, kOptions, kService, kAudits };
inline constexpr int kPageCount = 5;
inline constexpr std::array<const char*, kPageCount> kPageNames = {"Main", "Player 2", "Options and screen",
                                                                   "Service and Lockdown", "Audits"};
constexpr const char* PageName(Page p) { return kPageNames[static_cast<std::size_t>(p)]; }
// The page `step` tabs on from `p` (Ctrl+Tab 1, Ctrl+Shift+Tab -1), round
// from the last to the first and back.
constexpr Page Turned(Page p, int step) {
  return static_cast<Page>(((static_cast<int>(p) + step) % kPageCount + kPageCount) % kPageCount);
}

enum class Kind { kFrame, kButton, kDropDown, kCheckBox, kTextBox };

struct Twips {
  int left = 0, top = 0, width = 0, height = 0;
};

// The label that stands before a control; no caption means no label.
struct Label {
  const char* caption = nullptr;
  int left = 0, top = 0;
};

struct ControlDesign {
  Ctl ctl;
  Kind kind;
  // Positions are relative to this frame, or to the page.
  std::optional<Ctl> frame;
  Twips at;
  const char* caption;
  Label label;
  // The page of a control outside a frame (one inside lies on its frame's);
  // none for Save, below the pages.
  std::optional<Page> page = Page::kMain;
};

inline constexpr const char* kSettingsCaption = "Brambleton Settings";
// The room of each page inside the tab control's frame. The tab control
// stands kPagesMargin from the client area's top left; its header's height
// is its font's. Below it, by as much again, Save, as wide as the tab
// control, and the client area's bottom and right edge.
inline constexpr Twips kPageRoom{0, 0, 9390, 5535};
inline constexpr int kPagesMargin = 120;
inline constexpr int kTabsId = 998;

// The line above Save that names the lines of qova.cfg that could not be
// read, shown only then: it takes Save's place, two text lines high, and
// Save and the window's bottom move down by as much. Its control id lies
// outside the designed controls' ids.
inline constexpr int kNoticeId = 999;
inline constexpr int kNoticeHeight = 480;

inline constexpr const char* kKeypressCaption = "Key Detector";
inline constexpr Twips kKeypressClient{0, 0, 3120, 810};
inline constexpr Twips kKeypressLabel{0, 0, 3015, 735};
inline constexpr const char* kKeypressText = "Press Any Key";
inline constexpr const char* kKeypressFont = "MS Sans Serif";
inline constexpr int kKeypressPoints = 18;

inline constexpr int kTwipsPerInch = 1440;

inline constexpr std::optional<Ctl> kWindow = std::nullopt;

// clang-format off
inline constexpr std::array<ControlDesign, kControlCount> kDesign = {{
  {Ctl::cmbOrientation, Kind::kDropDown, kWindow, {1320, 240, 3375, 315}, nullptr, {"Orientation:", 240, 240}},
  {Ctl::cmbZoom, Kind::kDropDown, kWindow, {1320, 600, 3375, 315}, nullptr, {"Zoom Level:", 240, 600}},
  {Ctl::chkFullscreen, Kind::kCheckBox, kWindow, {4800, 270, 3375, 255}, "Fullscreen (Works in ANY Orientation!)", {}},
  {Ctl::txtBzZoom, Kind::kTextBox, kWindow, {6000, 600, 615, 285}, nullptr, {"Bezel Zoom:", 4800, 600}},
  {Ctl::txtC1, Kind::kTextBox, Ctl::fraKeyboard, {840, 240, 615, 375}, nullptr, {"Coin 1:", 240, 300}},
  {Ctl::txtS1, Kind::kTextBox, Ctl::fraKeyboard, {3240, 240, 615, 375}, nullptr, {"Start 1:", 2640, 300}},
  {Ctl::txtC2, Kind::kTextBox, Ctl::fraKeyboard, {840, 660, 615, 375}, nullptr, {"Coin 2:", 240, 720}},
  {Ctl::txtS2, Kind::kTextBox, Ctl::fraKeyboard, {3240, 660, 615, 375}, nullptr, {"Start 2:", 2640, 720}},
  {Ctl::txtExit, Kind::kTextBox, Ctl::fraKeyboard, {840, 1080, 615, 375}, nullptr, {"Exit:", 480, 1140}},
  {Ctl::txtExit2, Kind::kTextBox, Ctl::fraKeyboard, {3240, 1080, 615, 375}, nullptr, {}},
  {Ctl::chkExKAnd, Kind::kCheckBox, Ctl::fraKeyboard, {2580, 1140, 630, 255}, "AND", {}},
  {Ctl::txtJ, Kind::kTextBox, Ctl::fraKeyboard, {840, 1500, 615, 375}, nullptr, {"Jump:", 240, 1560}},
  {Ctl::txtF, Kind::kTextBox, Ctl::fraKeyboard, {3240, 1500, 615, 375}, nullptr, {"Fix It:", 2640, 1560}},
  {Ctl::txtU, Kind::kTextBox, Ctl::fraKeyboard, {840, 1920, 615, 375}, nullptr, {"Up:", 240, 1980}},
  {Ctl::txtD, Kind::kTextBox, Ctl::fraKeyboard, {3240, 1920, 615, 375}, nullptr, {"Down:", 2640, 1980}},
  {Ctl::txtL, Kind::kTextBox, Ctl::fraKeyboard, {840, 2340, 615, 375}, nullptr, {"Left:", 240, 2400}},
  {Ctl::txtR, Kind::kTextBox, Ctl::fraKeyboard, {3240, 2340, 615, 375}, nullptr, {"Right:", 2640, 2400}},
  {Ctl::cmdDefaults, Kind::kButton, Ctl::fraKeyboard, {240, 2880, 4710, 375}, "Rest to Default", {}},
  {Ctl::txtRsDelay, Kind::kTextBox, kWindow, {2280, 4500, 975, 285}, nullptr, {"Delay for Resize (in ms):", 360, 4515}},
  {Ctl::cmbJoyId, Kind::kDropDown, Ctl::fraJoystick, {1080, 240, 2295, 315}, nullptr, {"Joystick#:", 120, 240}},
  {Ctl::chkJSForce, Kind::kCheckBox, Ctl::fraJoystick, {1080, 600, 2295, 255}, "Force Polling", {}},
  {Ctl::cmbC1, Kind::kDropDown, Ctl::fraJoystick, {840, 1020, 855, 315}, nullptr, {"Coin 1:", 240, 1050}},
  {Ctl::cmbS1, Kind::kDropDown, Ctl::fraJoystick, {2520, 1020, 855, 315}, nullptr, {"Start 1:", 1920, 1050}},
  {Ctl::cmbC2, Kind::kDropDown, Ctl::fraJoystick, {840, 1440, 855, 315}, nullptr, {"Coin 2:", 240, 1470}},
  {Ctl::cmbS2, Kind::kDropDown, Ctl::fraJoystick, {2520, 1440, 855, 315}, nullptr, {"Start 2:", 1920, 1470}},
  {Ctl::cmbJ, Kind::kDropDown, Ctl::fraJoystick, {840, 1860, 855, 315}, nullptr, {"Jump:", 240, 1890}},
  {Ctl::cmbF, Kind::kDropDown, Ctl::fraJoystick, {2520, 1860, 855, 315}, nullptr, {"Fix it:", 1920, 1890}},
  {Ctl::cmbExit, Kind::kDropDown, Ctl::fraJoystick, {840, 2280, 855, 315}, nullptr, {"Exit:", 240, 2310}},
  {Ctl::cmbExit2, Kind::kDropDown, Ctl::fraJoystick, {2520, 2280, 855, 315}, nullptr, {}},
  {Ctl::chkExJAnd, Kind::kCheckBox, Ctl::fraJoystick, {1800, 2310, 690, 255}, "AND", {}},
  {Ctl::Command2, Kind::kButton, Ctl::fraJoystick, {240, 2760, 3135, 375}, "Rest to Default", {}},
  {Ctl::chkFreeplay, Kind::kCheckBox, Ctl::fraDips, {240, 360, 1095, 255}, "Freeplay", {}},
  {Ctl::cmbLives, Kind::kDropDown, Ctl::fraDips, {2640, 360, 855, 315}, nullptr, {"Extra Lives:", 1680, 360}},
  {Ctl::chkCocktail, Kind::kCheckBox, Ctl::fraDips, {240, 720, 3255, 255}, "Cocktail Mode (Experimental)", {}},
  // The options and the screen, each on a line of its own.
  {Ctl::txtExitHold, Kind::kTextBox, kWindow, {2280, 240, 975, 285}, nullptr, {"Hold Exit for (ms):", 240, 255},
   Page::kOptions},
  {Ctl::chkRestart, Kind::kCheckBox, kWindow, {240, 660, 4800, 255}, "Start the Game Again After a Crash", {},
   Page::kOptions},
  {Ctl::cmbScreen, Kind::kDropDown, kWindow, {1320, 1425, 7830, 315}, nullptr, {"Screen:", 240, 1455},
   Page::kOptions},
  // Player 2's side of a cocktail table: three columns, each a label, a box
  // and room for the key's name.
  {Ctl::cmbJoyId2, Kind::kDropDown, Ctl::fraPlayer2, {1080, 300, 2295, 315}, nullptr, {"Joystick#:", 120, 300}},
  {Ctl::txt2U, Kind::kTextBox, Ctl::fraPlayer2, {720, 720, 615, 375}, nullptr, {"Up:", 120, 780}},
  {Ctl::txt2D, Kind::kTextBox, Ctl::fraPlayer2, {3690, 720, 615, 375}, nullptr, {"Down:", 3090, 780}},
  {Ctl::txt2J, Kind::kTextBox, Ctl::fraPlayer2, {6660, 720, 615, 375}, nullptr, {"Jump:", 6060, 780}},
  {Ctl::txt2L, Kind::kTextBox, Ctl::fraPlayer2, {720, 1140, 615, 375}, nullptr, {"Left:", 120, 1200}},
  {Ctl::txt2R, Kind::kTextBox, Ctl::fraPlayer2, {3690, 1140, 615, 375}, nullptr, {"Right:", 3090, 1200}},
  {Ctl::txt2F, Kind::kTextBox, Ctl::fraPlayer2, {6660, 1140, 615, 375}, nullptr, {"Fix It:", 6060, 1200}},
  // The folder qova.prom goes to, with the cabinet's other records.
  {Ctl::txtMetrics, Kind::kTextBox, kWindow, {1800, 1440, 7350, 285}, nullptr, {"Metrics Folder:", 240, 1455},
   Page::kAudits},
  // The service control and the lockdown.
  {Ctl::txtService, Kind::kTextBox, Ctl::fraService, {1440, 300, 615, 375}, nullptr, {"Service key:", 120, 360}},
  {Ctl::cmbJoyService, Kind::kDropDown, Ctl::fraService, {4680, 330, 855, 315}, nullptr,
   {"Service button:", 3360, 360}},
  {Ctl::txtServicePin, Kind::kTextBox, Ctl::fraService, {7320, 330, 1350, 285}, nullptr,
   {"Service PIN:", 6120, 345}},
  {Ctl::chkLockdown, Kind::kCheckBox, Ctl::fraService, {120, 780, 8640, 255},
   "Lockdown: no Windows keys, Alt+Tab, Alt+F4 or Sticky Keys during a run", {}},
  // Below the pages: its place is relative to the tab control's bottom left,
  // and it is as wide as the tab control.
  {Ctl::cmdSave, Kind::kButton, kWindow, {0, kPagesMargin, kPageRoom.width, 375}, "Save", {}, std::nullopt},
  {Ctl::fraKeyboard, Kind::kFrame, kWindow, {240, 960, 5190, 3375}, "Keyboard Controls:", {}},
  {Ctl::fraJoystick, Kind::kFrame, kWindow, {5535, 960, 3615, 3255}, "Joystick Controls", {}},
  {Ctl::fraDips, Kind::kFrame, kWindow, {5535, 4320, 3615, 1095}, "Dip Switches", {}},
  {Ctl::fraPlayer2, Kind::kFrame, kWindow, {240, 240, 8910, 1650}, "Player 2 (Cocktail Mode)", {}, Page::kPlayer2},
  {Ctl::fraService, Kind::kFrame, kWindow, {240, 240, 8910, 1125}, "Service and Lockdown", {}, Page::kService},
}};
// clang-format on

// The table is indexed by Ctl.
static_assert([] {
  for (std::size_t i = 0; i < kDesign.size(); ++i)
    if (Index(kDesign[i].ctl) != i) return false;
  return true;
}());

constexpr const ControlDesign& DesignOf(Ctl c) { return kDesign[Index(c)]; }

// The page a control lies on; none for Save.
constexpr std::optional<Page> PageOf(Ctl c) {
  const ControlDesign& d = DesignOf(c);
  return d.frame ? DesignOf(*d.frame).page : d.page;
}

// A control's place on its page, in twips.
constexpr Twips InPage(const ControlDesign& d) {
  Twips at = d.at;
  if (d.frame) {
    at.left += DesignOf(*d.frame).at.left;
    at.top += DesignOf(*d.frame).at.top;
  }
  return at;
}

// The label's place on its page: it reaches from its given left to the
// control it stands before, one text line high.
constexpr Twips LabelInPage(const ControlDesign& d) {
  constexpr int kLineHeight = 255;
  Twips origin = d.frame ? DesignOf(*d.frame).at : Twips{};
  return {origin.left + d.label.left, origin.top + d.label.top, d.at.left - d.label.left, kLineHeight};
}

}  // namespace qova::editor
