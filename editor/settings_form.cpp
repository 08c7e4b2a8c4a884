#include "editor/settings_form.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qova::editor {

namespace {

// Line texts of cmbOrientation's and cmbZoom's items, by index.
constexpr std::array<const char*, 4> kRotations = {"0", "90", "180", "270"};
constexpr std::array<const char*, 4> kZooms = {"33", "50", "100", "200"};

constexpr int kNormal = 0;
constexpr int kUpsideDown = 2;
constexpr int kZoom100 = 2;
constexpr int kMinResizeDelay = 50;

// The key boxes in the order of their file lines.
constexpr std::array<Ctl, 12> kKeyLines = {Ctl::txtS1, Ctl::txtS2, Ctl::txtC1, Ctl::txtC2, Ctl::txtJ,    Ctl::txtF,
                                           Ctl::txtU,  Ctl::txtD,  Ctl::txtL,  Ctl::txtR,  Ctl::txtExit, Ctl::txtExit2};
// The button lists in the order of their file lines.
constexpr std::array<Ctl, 8> kButtonLines = {Ctl::cmbS1, Ctl::cmbS2, Ctl::cmbC1,   Ctl::cmbC2,
                                             Ctl::cmbJ,  Ctl::cmbF,  Ctl::cmbExit, Ctl::cmbExit2};

std::string ItemText(const std::array<const char*, 4>& texts, int index) {
  return index >= 0 && index < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(index)] : "";
}

int Flag(bool b) { return b ? 1 : 0; }

}  // namespace

std::string SingleText(float value) {
  if (!std::isfinite(value)) return {};
  // Seven significant digits, d.dddddde+XX, then the point put in its place.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 6);
  if (ec != std::errc()) return {};
  std::string text(buf, end);
  std::string sign;
  if (text.front() == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  const std::size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return "0";
  const auto whole = static_cast<std::size_t>(exponent + 1);
  if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

Ctl ControlOfLine(int line) {
  if (line >= 1 && line <= 12) return kKeyLines[static_cast<std::size_t>(line - 1)];
  if (line >= 14 && line <= 21) return kButtonLines[static_cast<std::size_t>(line - 14)];
  switch (line) {
    case 13: return Ctl::chkExKAnd;
    case 22: return Ctl::chkExJAnd;
    case 23: return Ctl::cmbJoyId;
    case 24: return Ctl::chkJSForce;
    case 25: return Ctl::cmbZoom;
    case 26: return Ctl::cmbOrientation;
    case 27: return Ctl::chkFullscreen;
    case 28: return Ctl::txtBzZoom;
    case 29: return Ctl::txtRsDelay;
    case 30: return Ctl::chkFreeplay;
    case 31: return Ctl::cmbLives;
    default: return Ctl::chkCocktail;
  }
}

std::string FieldName(Ctl c) {
  const ControlDesign& d = DesignOf(c);
  std::string name = d.label.caption ? d.label.caption : d.caption ? d.caption : "";
  // The second exit key and button stand right of "AND", without a label.
  if (c == Ctl::txtExit2 || c == Ctl::cmbExit2) name = "Exit (the second one)";
  if (c == Ctl::chkExKAnd || c == Ctl::chkExJAnd) name = "Exit AND";
  if (!name.empty() && name.back() == ':') name.pop_back();
  if (!d.frame) return name;
  std::string frame = DesignOf(*d.frame).caption;
  if (!frame.empty() && frame.back() == ':') frame.pop_back();
  return frame + ", " + name;
}

std::string UnreadLinesNotice(const std::vector<SettingsProblem>& problems) {
  if (problems.empty()) return {};
  // Single lines and runs of three or more: "5, 9, 10 and 28 to 32".
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < problems.size();) {
    std::size_t j = i;
    while (j + 1 < problems.size() && problems[j + 1].line == problems[j].line + 1) ++j;
    if (j >= i + 2) {
      runs.push_back(std::to_string(problems[i].line) + " to " + std::to_string(problems[j].line));
      i = j + 1;
    } else {
      runs.push_back(std::to_string(problems[i].line));
      ++i;
    }
  }
  std::string lines;
  for (std::size_t i = 0; i < runs.size(); ++i)
    lines += (i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + runs[i];
  const bool one = problems.size() == 1;
  return std::string(one ? "Line " : "Lines ") + lines + " of qova.cfg could not be read; " +
         (one ? "its setting shows its default." : "their settings show their defaults.") +
         " Save writes every line anew.";
}

SettingsForm::SettingsForm() {
  state(Ctl::cmbOrientation).items = {"Normal", "90 Clockwise", "180", "90 Counter-clockwise"};
  state(Ctl::cmbZoom).items = {"33%", "50%", "100%", "200%"};
  auto& joy_ids = state(Ctl::cmbJoyId).items;
  joy_ids.push_back("None");
  for (int n = 1; n <= 16; ++n) joy_ids.push_back(std::to_string(n));
  state(Ctl::cmbLives).items = {"2", "3", "4", "5"};
}

bool SettingsForm::SetListIndex(Ctl c, long long index) {
  State& s = state(c);
  if (index < -1 || index >= static_cast<long long>(s.items.size())) return false;
  s.index = static_cast<int>(index);
  return true;
}

void SettingsForm::Load(const SettingsRecord& r) {
  for (Ctl list : kButtonLists) state(list).items.push_back("None");
  for (int n = 0; n <= 16; ++n)
    for (Ctl list : kButtonLists) state(list).items.push_back(std::to_string(n));

  const std::array<std::int32_t, 12> keys = {r.KeyS1, r.KeyS2, r.KeyC1, r.KeyC2, r.KeyJ,    r.KeyF,
                                             r.KeyU,  r.KeyD,  r.KeyL,  r.KeyR,  r.KeyExit, r.KeyExit2};
  for (std::size_t i = 0; i < keys.size(); ++i) SetText(kKeyLines[i], std::to_string(keys[i]));
  SetValue(Ctl::chkExKAnd, Flag(r.ExitKeysAnd));

  // The items stand in the order of the turns; any other text shows "Normal".
  static_assert(static_cast<int>(Turn::k90) == 1 && static_cast<int>(Turn::k270) == 3);
  SetListIndex(Ctl::cmbOrientation, kNormal);
  if (r.Rotation.turn() != Turn::kOther) SetListIndex(Ctl::cmbOrientation, static_cast<int>(r.Rotation.turn()));

  SetListIndex(Ctl::cmbZoom, kZoom100);
  for (int i = 0; i < 4; ++i)
    if (r.Zoom == kZooms[static_cast<std::size_t>(i)]) SetListIndex(Ctl::cmbZoom, i);

  SetValue(Ctl::chkFullscreen, Flag(r.Fullscreen));

  SetListIndex(Ctl::cmbLives, 0);
  SetListIndex(Ctl::cmbLives, static_cast<long long>(r.ExtraLives) - 2);

  SetValue(Ctl::chkFreeplay, Flag(r.FreePlay));

  const std::array<std::int32_t, 8> buttons = {r.JoyS1, r.JoyS2, r.JoyC1,   r.JoyC2,
                                               r.JoyJ,  r.JoyF,  r.JoyExit, r.JoyExit2};
  for (std::size_t i = 0; i < buttons.size(); ++i) SetListIndex(kButtonLines[i], static_cast<long long>(buttons[i]) + 1);

  SetValue(Ctl::chkExJAnd, Flag(r.ExitButtonsAndSet()));
  SetListIndex(Ctl::cmbJoyId, r.JoyId);
  SetValue(Ctl::chkJSForce, Flag(r.JoyForcePoll));

  SetText(Ctl::txtRsDelay, std::to_string(r.ResizeDelay));
  if (r.ResizeDelay < kMinResizeDelay) SetText(Ctl::txtRsDelay, std::to_string(kMinResizeDelay));

  SetText(Ctl::txtBzZoom, r.BezelZoom > 0 ? SingleText(r.BezelZoom) : "1");

  SetValue(Ctl::chkCocktail, Flag(r.Cocktail));
}

std::string SettingsForm::Save() {
  std::string file;
  for (Ctl box : kKeyLines) file += TextLine(Text(box));
  file += FlagLine(Checked(Ctl::chkExKAnd));
  for (Ctl list : kButtonLines) file += NumberLine(ListIndex(list) - 1);
  file += FlagLine(Checked(Ctl::chkExJAnd));
  file += NumberLine(ListIndex(Ctl::cmbJoyId));
  file += FlagLine(Checked(Ctl::chkJSForce));

  // Full screen upright or upside down runs at the game's own scale.
  const int orientation = ListIndex(Ctl::cmbOrientation);
  if (Checked(Ctl::chkFullscreen) && (orientation == kNormal || orientation == kUpsideDown))
    SetListIndex(Ctl::cmbZoom, kZoom100);

  file += TextLine(ItemText(kZooms, ListIndex(Ctl::cmbZoom)));
  file += TextLine(ItemText(kRotations, orientation));
  file += FlagLine(Checked(Ctl::chkFullscreen));
  file += TextLine(Text(Ctl::txtBzZoom));
  file += TextLine(Text(Ctl::txtRsDelay));
  file += FlagLine(Checked(Ctl::chkFreeplay));
  file += NumberLine(ListIndex(Ctl::cmbLives) + 2);
  file += FlagLine(Checked(Ctl::chkCocktail));
  return file;
}

std::optional<std::string> SettingsForm::SaveProblem(const std::string& file) const {
  // qova takes any bezel zoom, as 1 when it cannot read it; the editor
  // writes none it cannot read.
  const std::string& zoom = Text(Ctl::txtBzZoom);
  if (const auto z = ConvertSingle(zoom); !z || !(*z > 0.0f))
    return FieldName(Ctl::txtBzZoom) + ": \"" + zoom +
           "\" is not a number above 0. Type a plain decimal number, with a point, such as 1 or 0.75.";
  const CheckedSettings checked = CheckSettings(file, SettingsRecord{});
  if (checked.problems.empty()) return std::nullopt;
  const SettingsProblem& problem = checked.problems.front();
  const Ctl c = ControlOfLine(problem.line);
  if (DesignOf(c).kind == Kind::kDropDown) return FieldName(c) + ": nothing is chosen. Choose one of its items.";
  return FieldName(c) + ": \"" + Text(c) + "\" is not " + problem.expected +
         ". Click the box and press the key.";
}

void SettingsForm::cmdDefaults_Click() {
  SetText(Ctl::txtExit, "27");
  SetText(Ctl::txtExit2, "0");
  SetValue(Ctl::chkExKAnd, 0);
  SetText(Ctl::txtC1, "67");
  SetText(Ctl::txtC2, "67");
  SetText(Ctl::txtS1, "49");
  SetText(Ctl::txtS2, "50");
  SetText(Ctl::txtJ, "32");
  SetText(Ctl::txtF, "88");
  SetText(Ctl::txtU, "38");
  SetText(Ctl::txtD, "40");
  SetText(Ctl::txtL, "37");
  SetText(Ctl::txtR, "39");
}

void SettingsForm::Command2_Click() {
  SetListIndex(Ctl::cmbJ, 1);
  SetListIndex(Ctl::cmbF, 2);
  SetListIndex(Ctl::cmbC1, 7);
  SetListIndex(Ctl::cmbC2, 0);
  SetListIndex(Ctl::cmbS1, 8);
  SetListIndex(Ctl::cmbS2, 6);
  SetListIndex(Ctl::cmbExit, 5);
  SetListIndex(Ctl::cmbExit2, 0);
  SetValue(Ctl::chkExJAnd, 0);
}

}  // namespace qova::editor
