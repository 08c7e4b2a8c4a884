#include "editor/settings_form.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
  kCheck,    // a check box: checked for "True" alone
  kList,     // a drop-down: the item that writes the line's text
};

struct ControlLine {
  Ctl ctl;
  Shows shows;
  // Drop-downs: the item selected before the line's own (-1: none), and
  // what follows a value the list does not offer once it shows it.
  int first_item = -1;
  const char* unoffered_suffix = "";
};

// The control of each line of qova.cfg, line 1 to 32.
constexpr std::array<ControlLine, kSettingsLines> kControlLines = {{
    {Ctl::txtS1, Shows::kKeyCode},
    {Ctl::txtS2, Shows::kKeyCode},
    {Ctl::txtC1, Shows::kKeyCode},
    {Ctl::txtC2, Shows::kKeyCode},
    {Ctl::txtJ, Shows::kKeyCode},
    {Ctl::txtF, Shows::kKeyCode},
    {Ctl::txtU, Shows::kKeyCode},
    {Ctl::txtD, Shows::kKeyCode},
    {Ctl::txtL, Shows::kKeyCode},
    {Ctl::txtR, Shows::kKeyCode},
    {Ctl::txtExit, Shows::kKeyCode},
    {Ctl::txtExit2, Shows::kKeyCode},
    {Ctl::chkExKAnd, Shows::kCheck},
    {Ctl::cmbS1, Shows::kList},
    {Ctl::cmbS2, Shows::kList},
    {Ctl::cmbC1, Shows::kList},
    {Ctl::cmbC2, Shows::kList},
    {Ctl::cmbJ, Shows::kList},
    {Ctl::cmbF, Shows::kList},
    {Ctl::cmbExit, Shows::kList},
    {Ctl::cmbExit2, Shows::kList},
    {Ctl::chkExJAnd, Shows::kCheck},
    {Ctl::cmbJoyId, Shows::kList},
    {Ctl::chkJSForce, Shows::kCheck},
    {Ctl::cmbZoom, Shows::kList, kZoom100, "%"},
    {Ctl::cmbOrientation, Shows::kList, kNormal, " Clockwise"},
    {Ctl::chkFullscreen, Shows::kCheck},
    {Ctl::txtBzZoom, Shows::kScale},
    {Ctl::txtRsDelay, Shows::kDelay},
    {Ctl::chkFreeplay, Shows::kCheck},
    {Ctl::cmbLives, Shows::kList, 0},
    {Ctl::chkCocktail, Shows::kCheck},
}};

const ControlLine& ControlLineOf(int line) { return kControlLines.at(static_cast<std::size_t>(line - 1)); }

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

Ctl ControlOfLine(int line) { return ControlLineOf(line).ctl; }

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
  const std::array<std::pair<const char*, const char*>, 4> orientations = {
      {{"Normal", "0"}, {"90 Clockwise", "90"}, {"180", "180"}, {"90 Counter-clockwise", "270"}}};
  for (const auto& [item, line] : orientations) AddItem(Ctl::cmbOrientation, item, line);
  for (const char* zoom : {"33", "50", "100", "200"}) AddItem(Ctl::cmbZoom, std::string(zoom) + "%", zoom);
  AddItem(Ctl::cmbJoyId, "None", NumberText(0));
  for (int n = 1; n <= 16; ++n) AddItem(Ctl::cmbJoyId, std::to_string(n), NumberText(n));
  for (int lives = 2; lives <= 5; ++lives) AddItem(Ctl::cmbLives, std::to_string(lives), NumberText(lives));
  // With nothing chosen a list writes the number one below its first item's.
  state(Ctl::cmbJoyId).none_line = NumberText(-1);
  state(Ctl::cmbLives).none_line = NumberText(1);
  for (Ctl list : kButtonLists) state(list).none_line = NumberText(-2);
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
  for (Ctl list : kButtonLists) AddItem(list, "None", NumberText(-1));
  for (int n = 0; n <= 16; ++n)
    for (Ctl list : kButtonLists) AddItem(list, std::to_string(n), NumberText(n));
  for (int line = 1; line <= kSettingsLines; ++line) ShowLine(line, LineText(record, line));
}

void SettingsForm::ShowLine(int line, const std::string& text) {
  const ControlLine& c = ControlLineOf(line);
  switch (c.shows) {
    case Shows::kKeyCode:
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
    case Shows::kCheck:
      SetValue(c.ctl, text == "True" ? 1 : 0);
      break;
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
      } else if (LineAccepted(line, text)) {
        // qova runs on it: shown and saved as it is, not as the nearest item.
        std::string_view value = WithoutEndBlanks(text);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        AddItem(c.ctl, std::string(value) + c.unoffered_suffix, text);
        SetListIndex(c.ctl, static_cast<long long>(s.items.size()) - 1);
      }
      break;
    }
  }
}

std::string SettingsForm::LineOf(int line) const {
  const ControlLine& c = ControlLineOf(line);
  switch (c.shows) {
    case Shows::kKeyCode:
    case Shows::kScale:
    case Shows::kDelay:
      return Text(c.ctl);
    case Shows::kCheck:
      return Checked(c.ctl) ? "True" : "False";
    case Shows::kList: {
      const State& s = state(c.ctl);
      return s.index < 0 ? s.none_line : s.item_lines[static_cast<std::size_t>(s.index)];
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
  for (int line = 1; line <= kSettingsLines; ++line) file += TextLine(LineOf(line));
  return file;
}

std::optional<std::string> SettingsForm::SaveProblem(const std::string& file) const {
  const std::vector<std::string_view> lines = TextFileLines(file);
  for (int line = 1; line <= kSettingsLines; ++line) {
    const auto i = static_cast<std::size_t>(line - 1);
    // A line end typed into a box would move every line after it.
    const bool its_own = i < lines.size() && lines[i] == WithoutEndBlanks(LineOf(line));
    if (!its_own || !LineAccepted(line, lines[i])) return Refusal(line);
  }
  return std::nullopt;
}

std::string SettingsForm::Refusal(int line) const {
  const ControlLine& c = ControlLineOf(line);
  const std::string quoted = FieldName(c.ctl) + ": \"" + Text(c.ctl) + "\" is not ";
  switch (c.shows) {
    case Shows::kList:
      return FieldName(c.ctl) + ": nothing is chosen. Choose one of its items.";
    case Shows::kScale:
      return quoted + "a number above 0. Type a plain decimal number, with a point, such as 1 or 0.75.";
    case Shows::kKeyCode:
    case Shows::kDelay:
    case Shows::kCheck:
      break;
  }
  return quoted + LineExpected(line) + ". Click the box and press the key.";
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
