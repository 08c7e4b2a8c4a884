#include "editor/settings_form.h"

#include <cctype>
#include <charconv>
#include <cstdint>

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
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
  if (ec != std::errc()) return {};
  std::string s(buf, end);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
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
