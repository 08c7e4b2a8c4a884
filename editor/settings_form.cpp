#include "editor/settings_form.h"

#include "joystick/presence.h"
#include "settings/screen_choice.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

namespace qova::editor {

namespace {

constexpr int kNormal = 0;
constexpr int kUpsideDown = 2;
constexpr int kZoom100 = 2;
constexpr std::int16_t kMinResizeDelay = 50;

// How a control shows its line of qova.cfg and writes it back.
enum class Shows {
  kKeyCode,  // a key box: the line's text
  kScale,    // the bezel-zoom box: the number in up to seven digits; "1" when not above 0
  kDelay,    // the delay box: the line's text, and no number below 50
  kNumber,   // a number box: the number without the line's blanks, written as a number line
  kCheck,    // a check box: checked for "True" alone
  kList,     // a drop-down: the item that writes the line's text
  kIdentity,  // where the controller a drop-down chooses is plugged in: kept
              // with that drop-down, which is the previous row's control
  kText,      // a text box: the line's text as it is, in UTF-8
};

struct ControlLine {
  SettingsField field;
  Ctl ctl;
  Shows shows;
  Restores restored_by = Restores::kNeither;
  // Drop-downs: the item selected before the line's own (-1: none), and
  // what follows a value the list does not offer once it shows it.
  int first_item = -1;
  const char* unoffered_suffix = "";
};

using F = SettingsField;
constexpr Restores kKeys = Restores::kKeyboard;
constexpr Restores kButtons = Restores::kJoystick;
constexpr Restores kNeither = Restores::kNeither;

// The control of each line of qova.cfg, in file order.
// clang-format off
constexpr ControlLine kControlLines[] = {
    {F::KeyS1, Ctl::txtS1, Shows::kKeyCode, kKeys},
    {F::KeyS2, Ctl::txtS2, Shows::kKeyCode, kKeys},
    {F::KeyC1, Ctl::txtC1, Shows::kKeyCode, kKeys},
    {F::KeyC2, Ctl::txtC2, Shows::kKeyCode, kKeys},
    {F::KeyJ, Ctl::txtJ, Shows::kKeyCode, kKeys},
    {F::KeyF, Ctl::txtF, Shows::kKeyCode, kKeys},
    {F::KeyU, Ctl::txtU, Shows::kKeyCode, kKeys},
    {F::KeyD, Ctl::txtD, Shows::kKeyCode, kKeys},
    {F::KeyL, Ctl::txtL, Shows::kKeyCode, kKeys},
    {F::KeyR, Ctl::txtR, Shows::kKeyCode, kKeys},
    {F::KeyExit, Ctl::txtExit, Shows::kKeyCode, kKeys},
    {F::KeyExit2, Ctl::txtExit2, Shows::kKeyCode, kKeys},
    {F::ExitKeysAnd, Ctl::chkExKAnd, Shows::kCheck, kKeys},
    {F::JoyS1, Ctl::cmbS1, Shows::kList, kButtons},
    {F::JoyS2, Ctl::cmbS2, Shows::kList, kButtons},
    {F::JoyC1, Ctl::cmbC1, Shows::kList, kButtons},
    {F::JoyC2, Ctl::cmbC2, Shows::kList, kButtons},
    {F::JoyJ, Ctl::cmbJ, Shows::kList, kButtons},
    {F::JoyF, Ctl::cmbF, Shows::kList, kButtons},
    {F::JoyExit, Ctl::cmbExit, Shows::kList, kButtons},
    {F::JoyExit2, Ctl::cmbExit2, Shows::kList, kButtons},
    {F::ExitButtonsAnd, Ctl::chkExJAnd, Shows::kCheck, kButtons},
    // The controller's choice and Force Polling are the cabinet's, not bindings.
    {F::JoyId, Ctl::cmbJoyId, Shows::kList, kNeither},
    {F::JoyForcePoll, Ctl::chkJSForce, Shows::kCheck, kNeither},
    {F::Zoom, Ctl::cmbZoom, Shows::kList, kNeither, kZoom100, "%"},
    {F::Rotation, Ctl::cmbOrientation, Shows::kList, kNeither, kNormal, " Clockwise"},
    {F::Fullscreen, Ctl::chkFullscreen, Shows::kCheck, kNeither},
    {F::BezelZoom, Ctl::txtBzZoom, Shows::kScale, kNeither},
    {F::ResizeDelay, Ctl::txtRsDelay, Shows::kDelay, kNeither},
    {F::FreePlay, Ctl::chkFreeplay, Shows::kCheck, kNeither},
    {F::ExtraLives, Ctl::cmbLives, Shows::kList, kNeither, 0},
    {F::Cocktail, Ctl::chkCocktail, Shows::kCheck, kNeither},
    {F::ExitHoldMs, Ctl::txtExitHold, Shows::kNumber, kNeither},
    {F::RestartGame, Ctl::chkRestart, Shows::kCheck, kNeither},
    {F::Screen, Ctl::cmbScreen, Shows::kList, kNeither, 0},
    {F::JoyId2, Ctl::cmbJoyId2, Shows::kList, kNeither},
    {F::Key2U, Ctl::txt2U, Shows::kKeyCode, kNeither},
    {F::Key2D, Ctl::txt2D, Shows::kKeyCode, kNeither},
    {F::Key2L, Ctl::txt2L, Shows::kKeyCode, kNeither},
    {F::Key2R, Ctl::txt2R, Shows::kKeyCode, kNeither},
    {F::Key2J, Ctl::txt2J, Shows::kKeyCode, kNeither},
    {F::Key2F, Ctl::txt2F, Shows::kKeyCode, kNeither},
    {F::JoyPath, Ctl::cmbJoyId, Shows::kIdentity, kNeither},
    {F::JoyPath2, Ctl::cmbJoyId2, Shows::kIdentity, kNeither},
    {F::MetricsFolder, Ctl::txtMetrics, Shows::kText, kNeither},
    {F::KeyService, Ctl::txtService, Shows::kKeyCode, kNeither},
    {F::JoyService, Ctl::cmbJoyService, Shows::kList, kNeither},
    {F::ServicePin, Ctl::txtServicePin, Shows::kText, kNeither},
    {F::Lockdown, Ctl::chkLockdown, Shows::kCheck, kNeither},
};
// clang-format on

// One row per field, in file order, and no control for two fields but a
// controller list, which also keeps where its controller is plugged in.
constexpr bool OneControlPerField() {
  if (std::size(kControlLines) != static_cast<std::size_t>(kSettingsLines)) return false;
  for (std::size_t i = 0; i < std::size(kControlLines); ++i) {
    if (kControlLines[i].field != static_cast<SettingsField>(i)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kControlLines[j].ctl != kControlLines[i].ctl) continue;
      const bool identity = kControlLines[i].shows == Shows::kIdentity && kControlLines[j].shows == Shows::kList &&
                            (kControlLines[j].field == F::JoyId || kControlLines[j].field == F::JoyId2);
      if (!identity) return false;
    }
  }
  return true;
}
static_assert(OneControlPerField(), "kControlLines holds one row per SettingsField, each with a control of its own");

const ControlLine& Row(SettingsField field) { return kControlLines[static_cast<std::size_t>(field)]; }

// A drop-down whose items are the numbers of its field's range rather than
// texts of the window's design.
bool Numbered(const ControlLine& c) { return c.shows == Shows::kList && RangeOf(c.field).has_value(); }

// The joystick-button lists are filled by Load; the others come with the
// window.
bool FilledAtLoad(const ControlLine& c) { return Numbered(c) && c.restored_by == Restores::kJoystick; }

// The number line's text without its CR LF: " 7 ", "-1 ".
std::string NumberText(int value) {
  std::string line = NumberLine(value);
  line.resize(line.size() - 2);
  return line;
}

std::string_view WithoutEndBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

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

Ctl ControlOf(SettingsField field) { return Row(field).ctl; }

std::string JoyIdItem(int number, const std::optional<std::string>& product, const std::string& place) {
  const std::string n = std::to_string(number);
  if (!product) return n + ": nothing attached";
  return n + ": " + (product->empty() ? std::string("a controller without a name") : *product) +
         (place.empty() ? "" : " (" + place + ")");
}

OpeningNotice NoticeAtOpening(const std::vector<SettingsProblem>& unread, FilePort& files,
                              const std::string& settings_path) {
  OpeningNotice notice;
  auto add = [&](const std::string& text) {
    if (text.empty()) return;
    notice.text += (notice.parts++ ? "\n" : "") + text;
  };
  add(UnreadLinesNotice(unread));
  const WriteCheck check = files.WhyCannotWrite(settings_path);
  switch (check.block) {
    case WriteBlock::kNone: break;
    case WriteBlock::kFolderInItsPlace:
      add(settings_path + " is a folder, not a file: Save cannot write the settings there.");
      break;
    case WriteBlock::kReadOnly:
      add(settings_path + " is read-only: Save will not work until it may be written.");
      break;
    case WriteBlock::kFolderRefuses:
      add("Save will not work in this folder: " + check.reason + ".");
      break;
  }
  return notice;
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

std::optional<std::string> Player2KeyClashes(const SettingsRecord& s) {
  if (!s.Cocktail) return std::nullopt;
  const std::string exit_does = s.ExitKeysAnd ? "counts as one of the two exit keys" : "ends the run";
  const struct {
    Ctl ctl;
    std::int32_t key;
    std::string does;
  } shared[] = {{Ctl::txtC1, s.KeyC1, "inserts a coin"},      {Ctl::txtC2, s.KeyC2, "inserts a coin"},
                {Ctl::txtS1, s.KeyS1, "starts a one-player game"}, {Ctl::txtS2, s.KeyS2, "starts a two-player game"},
                {Ctl::txtExit, s.KeyExit, exit_does},
                // The second exit key counts only with the AND rule.
                {Ctl::txtExit2, s.ExitKeysAnd ? s.KeyExit2 : 0, exit_does}};
  const struct {
    Ctl ctl;
    std::int32_t key;
  } player2[] = {{Ctl::txt2U, s.Key2U}, {Ctl::txt2D, s.Key2D}, {Ctl::txt2L, s.Key2L},
                 {Ctl::txt2R, s.Key2R}, {Ctl::txt2J, s.Key2J}, {Ctl::txt2F, s.Key2F}};
  std::string text;
  for (const auto& p : player2) {
    if (p.key <= 0) continue;
    for (const auto& k : shared)
      if (k.key == p.key)
        text += (text.empty() ? "" : "\n") + FieldName(p.ctl) + " has the same key as " + FieldName(k.ctl) + " (" +
                std::to_string(p.key) + "): a press of it also " + k.does + ".";
  }
  if (text.empty()) return std::nullopt;
  return text;
}

std::string UnreadLinesNotice(const std::vector<SettingsProblem>& all) {
  // What is wrong with the file as a whole comes first, in its own words.
  std::string whole;
  std::vector<SettingsProblem> problems;
  for (const SettingsProblem& p : all) {
    if (p.line == 0) whole += "qova.cfg: " + p.Text() + ". ";
    else problems.push_back(p);
  }
  if (problems.empty()) return whole.empty() ? whole : whole + "Save writes every line anew.";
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
  return whole + (one ? "Line " : "Lines ") + lines + " of qova.cfg could not be read; " +
         (one ? "its setting shows its default." : "their settings show their defaults.") +
         " Save writes every line anew.";
}

SettingsForm::SettingsForm() {
  AddItem(Ctl::cmbScreen, "Primary monitor", "");
  const std::array<std::pair<const char*, const char*>, 4> orientations = {
      {{"Normal", "0"}, {"90 Clockwise", "90"}, {"180", "180"}, {"90 Counter-clockwise", "270"}}};
  for (const auto& [item, line] : orientations) AddItem(Ctl::cmbOrientation, item, line);
  for (const char* zoom : {"33", "50", "100", "200"}) AddItem(Ctl::cmbZoom, std::string(zoom) + "%", zoom);
  for (const ControlLine& c : kControlLines)
    if (Numbered(c)) {
      if (!FilledAtLoad(c)) AddNumbers(c.field);
      // With nothing chosen a list writes the number one below its first item's.
      state(c.ctl).none_line = NumberText(RangeOf(c.field)->low - 1);
    }
}

void SettingsForm::AddNumbers(SettingsField field) {
  // The numbers the settings store offers; the lowest is "None" where it
  // stands for none.
  const SettingsRange range = *RangeOf(field);
  for (std::int32_t n = range.low; n <= range.offered_high; ++n)
    AddItem(Row(field).ctl, n == range.low && range.low_is_none ? "None" : std::to_string(n), NumberText(n));
}

bool SettingsForm::ShowControllers(const std::vector<ControllerEntry>& listed) {
  listed_ = listed;
  const std::vector<std::string> places = PlacesOfTwins(listed);
  bool changed = false;
  for (Ctl c : kControllerLists) {
    State& list = state(c);
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      const auto n = ConvertInt32(list.item_lines[i]);
      if (!n || *n < 1) continue;  // "None"
      const auto at = static_cast<std::size_t>(*n - 1);
      std::string item = at < listed.size() ? JoyIdItem(*n, listed[at].product, places[at]) : JoyIdItem(*n, std::nullopt);
      if (item == list.items[i]) continue;
      list.items[i] = std::move(item);
      changed = true;
    }
    // The stored controller by its path before its number, as the cabinet
    // takes it, unless the user has chosen since.
    if (list.identity_found || list.index != list.identity_index) continue;
    const ConfiguredChoice choice = ChooseConfigured(listed, 1, list.identity);
    if (!choice.by_path) continue;
    list.identity_found = true;
    const auto item = std::find(list.item_lines.begin(), list.item_lines.end(), NumberText(choice.n));
    if (item == list.item_lines.end()) continue;
    const int index = static_cast<int>(item - list.item_lines.begin());
    changed = changed || index != list.index;
    list.index = list.identity_index = index;
  }
  return changed;
}

void SettingsForm::ListMonitors(const std::vector<MonitorInfo>& monitors) {
  monitors_ = monitors;
  for (std::size_t i = 0; i < monitors.size(); ++i) AddItem(Ctl::cmbScreen, MonitorItem(i, monitors[i]), ScreenText(monitors[i]));
}

std::string SettingsForm::ScreenItem(std::string_view text) const {
  const std::optional<ScreenWanted> wanted = ParseScreen(text);
  if (!wanted) return std::string(text);
  const std::string size = std::to_string(wanted->width) + "x" + std::to_string(wanted->height);
  const std::optional<std::size_t> now = ChooseMonitor(monitors_, *wanted);
  const std::string where = now ? " (now " + MonitorItem(*now, monitors_[*now]) + ")" : " (not attached)";
  if (wanted->by_size()) return "Any monitor of " + size + where;
  return (wanted->name.empty() ? std::string("Monitor") : wanted->name) + ", " + size + where;
}

void SettingsForm::AddItem(Ctl c, std::string item, std::string line) {
  State& s = state(c);
  s.items.push_back(std::move(item));
  s.item_lines.push_back(std::move(line));
}

bool SettingsForm::SetListIndex(Ctl c, long long index) {
  State& s = state(c);
  if (index < -1 || index >= static_cast<long long>(s.items.size())) return false;
  s.index = static_cast<int>(index);
  return true;
}

void SettingsForm::Load(const SettingsRecord& record) {
  for (const ControlLine& c : kControlLines)
    if (FilledAtLoad(c)) AddNumbers(c.field);
  for (SettingsField field : kSettingsFields) ShowLine(field, LineText(record, field));
}

void SettingsForm::ShowLine(SettingsField field, const std::string& text) {
  const ControlLine& c = Row(field);
  switch (c.shows) {
    case Shows::kKeyCode:
    case Shows::kText:
      SetText(c.ctl, text);
      break;
    case Shows::kScale: {
      const auto zoom = ConvertSingle(text);
      SetText(c.ctl, zoom && *zoom > 0 ? SingleText(*zoom) : "1");
      break;
    }
    case Shows::kDelay: {
      const auto delay = ConvertInt16(text);
      SetText(c.ctl, delay && *delay < kMinResizeDelay ? std::to_string(kMinResizeDelay) : text);
      break;
    }
    case Shows::kNumber: {
      const auto number = ConvertInt32(text);
      SetText(c.ctl, number ? std::to_string(*number) : text);
      break;
    }
    case Shows::kCheck:
      SetValue(c.ctl, text == "True" ? 1 : 0);
      break;
    case Shows::kIdentity: {
      // After the number's line: the path goes with the item it chose.
      State& s = state(c.ctl);
      s.identity = text;
      s.identity_index = s.index;
      s.identity_found = false;
      break;
    }
    case Shows::kList: {
      State& s = state(c.ctl);
      if (c.first_item >= 0) SetListIndex(c.ctl, c.first_item);
      const auto item = std::find(s.item_lines.begin(), s.item_lines.end(), text);
      if (item != s.item_lines.end()) {
        SetListIndex(c.ctl, item - s.item_lines.begin());
      } else if (!text.empty() && text == s.none_line) {
        // A numbered list selects the value's item; the one below the first
        // selects none. A text list has no such value.
        SetListIndex(c.ctl, -1);
      } else if (LineAccepted(field, text)) {
        // qova runs on it: shown and saved as it is, not as the nearest item.
        std::string_view value = WithoutEndBlanks(text);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        AddItem(c.ctl, field == F::Screen ? ScreenItem(text) : std::string(value) + c.unoffered_suffix, text);
        SetListIndex(c.ctl, static_cast<long long>(s.items.size()) - 1);
      }
      break;
    }
  }
}

std::string SettingsForm::WrittenLine(SettingsField field) const {
  const ControlLine& c = Row(field);
  switch (c.shows) {
    case Shows::kKeyCode:
    case Shows::kScale:
    case Shows::kDelay:
    case Shows::kText:
      return Text(c.ctl);
    case Shows::kNumber: {
      // A box that holds no whole number is written as it is, and refused.
      const auto number = ConvertInt32(Text(c.ctl));
      return number && std::to_string(*number) == Text(c.ctl) ? NumberText(*number) : Text(c.ctl);
    }
    case Shows::kCheck:
      return Checked(c.ctl) ? "True" : "False";
    case Shows::kList: {
      const State& s = state(c.ctl);
      return s.index < 0 ? s.none_line : s.item_lines[static_cast<std::size_t>(s.index)];
    }
    case Shows::kIdentity: {
      // The stored controller still chosen keeps its path, attached or not;
      // another chosen gives its own; none for "None" or a number nothing
      // is attached as.
      const State& s = state(c.ctl);
      const auto n = s.index < 0 ? std::nullopt : ConvertInt32(s.item_lines[static_cast<std::size_t>(s.index)]);
      if (!n || *n < 1) return {};
      if (s.index == s.identity_index && !s.identity.empty()) return s.identity;
      if (static_cast<std::size_t>(*n) <= listed_.size()) return listed_[static_cast<std::size_t>(*n - 1)].path;
      return {};
    }
  }
  return {};
}

std::string SettingsForm::Save() {
  // Full screen upright or upside down runs at the game's own scale.
  const int orientation = ListIndex(Ctl::cmbOrientation);
  if (Checked(Ctl::chkFullscreen) && (orientation == kNormal || orientation == kUpsideDown))
    SetListIndex(Ctl::cmbZoom, kZoom100);

  std::string file;
  for (SettingsField field : kSettingsFields) file += TextLine(WrittenLine(field));
  return file;
}

std::optional<SettingsField> SettingsForm::FirstRefused(const std::string& file) const {
  const std::vector<std::string_view> lines = TextFileLines(file);
  for (SettingsField field : kSettingsFields) {
    const auto i = static_cast<std::size_t>(LineOf(field) - 1);
    // A line end typed into a box would move every line after it.
    const bool its_own = i < lines.size() && lines[i] == WithoutEndBlanks(WrittenLine(field));
    if (!its_own || !LineAccepted(field, lines[i])) return field;
  }
  return std::nullopt;
}

std::optional<std::string> SettingsForm::SaveProblem(const std::string& file) const {
  if (const auto field = FirstRefused(file)) return Refusal(*field);
  return std::nullopt;
}

std::optional<Ctl> SettingsForm::SaveProblemAt(const std::string& file) const {
  if (const auto field = FirstRefused(file)) return Row(*field).ctl;
  return std::nullopt;
}

std::string SettingsForm::Refusal(SettingsField field) const {
  const ControlLine& c = Row(field);
  const std::string quoted = FieldName(c.ctl) + ": \"" + Text(c.ctl) + "\" is not ";
  switch (c.shows) {
    case Shows::kList:
      return FieldName(c.ctl) + ": nothing is chosen. Choose one of its items.";
    case Shows::kScale:
      return quoted + "a number above 0. Type a plain decimal number, with a point, such as 1 or 0.75.";
    case Shows::kNumber:
      return quoted + LineExpected(field) + ". Type a whole number.";
    case Shows::kIdentity:
      return FieldName(c.ctl) + ": the place it is plugged in is not a single line. Choose the controller again.";
    case Shows::kText:
      return quoted + LineExpected(field) + ".";
    case Shows::kKeyCode:
    case Shows::kDelay:
    case Shows::kCheck:
      break;
  }
  return quoted + LineExpected(field) + ". Click the box and press the key.";
}

void SettingsForm::ShowDefaults(Restores which) {
  for (const ControlLine& c : kControlLines)
    if (c.restored_by == which) ShowLine(c.field, LineDefault(c.field));
}

void SettingsForm::cmdDefaults_Click() { ShowDefaults(Restores::kKeyboard); }

void SettingsForm::Command2_Click() { ShowDefaults(Restores::kJoystick); }

}  // namespace qova::editor
