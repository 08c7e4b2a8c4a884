#include "settings/settings.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace qova {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number: optional sign, digits, optional fraction. No
// exponent, grouping, hex or locale separator, so "1e400", "inf" and "nan"
// are not numbers.
struct Decimal {
  bool negative = false;
  std::string_view whole;     // digits before the point
  std::string_view fraction;  // digits after the point
};

std::optional<Decimal> ScanDecimal(std::string_view text) {
  text = TrimBlanks(text);
  Decimal d;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    d.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  d.whole = text.substr(0, i);
  if (i < text.size() && text[i] == '.') {
    const std::size_t start = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    d.fraction = text.substr(start, i - start);
  }
  if (i != text.size() || (d.whole.empty() && d.fraction.empty())) return std::nullopt;
  return d;
}

bool HasNonZeroDigit(std::string_view digits) {
  return digits.find_first_not_of('0') != std::string_view::npos;
}

// Rounds to the nearest integer, halves to even, and range-checks. Works on
// the digit text so long or huge inputs cannot overflow.
std::optional<std::int64_t> ConvertInteger(std::string_view text, std::int64_t min,
                                           std::int64_t max) {
  const auto d = ScanDecimal(text);
  if (!d) return std::nullopt;

  std::string_view whole = d->whole;
  const std::size_t first = whole.find_first_not_of('0');
  whole = first == std::string_view::npos ? std::string_view{} : whole.substr(first);
  // Eleven significant digits already exceed every range used here.
  if (whole.size() > 11) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (const char c : whole) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');

  if (!d->fraction.empty()) {
    const char lead = d->fraction.front();
    const bool above_half =
        lead > '5' || (lead == '5' && HasNonZeroDigit(d->fraction.substr(1)));
    const bool exact_half = lead == '5' && !above_half;
    if (above_half || (exact_half && magnitude % 2 == 1)) ++magnitude;
  }

  const auto value = static_cast<std::int64_t>(magnitude);
  const std::int64_t signed_value = d->negative ? -value : value;
  if (signed_value < min || signed_value > max) return std::nullopt;
  return signed_value;
}

}  // namespace

RotationSetting::RotationSetting(std::string text) : text_(std::move(text)) {
  if (text_ == "0") turn_ = Turn::k0;
  if (text_ == "90") turn_ = Turn::k90;
  if (text_ == "180") turn_ = Turn::k180;
  if (text_ == "270") turn_ = Turn::k270;
}

std::optional<std::int32_t> ConvertInt32(std::string_view text) {
  const auto v = ConvertInteger(text, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max());
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::optional<std::int16_t> ConvertInt16(std::string_view text) {
  const auto v = ConvertInteger(text, std::numeric_limits<std::int16_t>::min(),
                                std::numeric_limits<std::int16_t>::max());
  if (!v) return std::nullopt;
  return static_cast<std::int16_t>(*v);
}

std::optional<bool> ConvertFlag(std::string_view text) {
  const std::string_view word = TrimBlanks(text);
  const auto equals_ignoring_case = [word](std::string_view lower) {
    if (word.size() != lower.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = word[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != lower[i]) return false;
    }
    return true;
  };
  if (equals_ignoring_case("true")) return true;
  if (equals_ignoring_case("false")) return false;
  // Any number, fractions included, is true unless it is zero.
  const auto d = ScanDecimal(text);
  if (!d) return std::nullopt;
  return HasNonZeroDigit(d->whole) || HasNonZeroDigit(d->fraction);
}

std::optional<float> ConvertSingle(std::string_view text) {
  const auto d = ScanDecimal(text);
  if (!d) return std::nullopt;
  // from_chars takes no sign; it gets only the validated digits and point.
  const std::string_view trimmed = TrimBlanks(text);
  std::string_view digits = trimmed;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  float value = 0.0f;
  const auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value,
                      std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Too large fails; too small to represent is zero.
    if (HasNonZeroDigit(d->whole)) return std::nullopt;
    value = 0.0f;
  } else if (ec != std::errc{} || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return d->negative ? -value : value;
}

SettingsRecord ParseSettings(const std::optional<std::string>& file_bytes) {
  SettingsRecord r;
  if (!file_bytes) return r;
  const std::string_view bytes = *file_bytes;

  std::size_t pos = 0;
  std::string buffer;  // keeps the last line read; a failed read leaves it
  bool any_read = false;

  // Reads the next line into the buffer. A line ends at CR or CR LF; a lone
  // LF is ordinary text. Past the end the read fails.
  const auto read_line = [&]() -> const std::string& {
    if (pos >= bytes.size()) return buffer;
    const std::size_t cr = bytes.find('\r', pos);
    const std::size_t end = cr == std::string_view::npos ? bytes.size() : cr;
    buffer.assign(bytes.substr(pos, end - pos));
    pos = end;
    if (pos < bytes.size()) {
      ++pos;  // the CR
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    any_read = true;
    return buffer;
  };

  const auto int32 = [&](std::int32_t& field) {
    if (const auto v = ConvertInt32(read_line())) field = *v;
  };
  const auto int16 = [&](std::int16_t& field) {
    if (const auto v = ConvertInt16(read_line())) field = *v;
  };
  const auto flag = [&](bool& field) {
    if (const auto v = ConvertFlag(read_line())) field = *v;
  };
  const auto single = [&](float& field) {
    if (const auto v = ConvertSingle(read_line())) field = *v;
  };
  const auto text = [&](auto& field) { field = read_line(); };

  int32(r.KeyS1);
  int32(r.KeyS2);
  int32(r.KeyC1);
  int32(r.KeyC2);
  int32(r.KeyJ);
  int32(r.KeyF);
  int32(r.KeyU);
  int32(r.KeyD);
  int32(r.KeyL);
  int32(r.KeyR);
  int32(r.KeyExit);
  int32(r.KeyExit2);
  flag(r.ExitKeysAnd);
  int32(r.JoyS1);
  int32(r.JoyS2);
  int32(r.JoyC1);
  int32(r.JoyC2);
  int32(r.JoyJ);
  int32(r.JoyF);
  int32(r.JoyExit);
  int32(r.JoyExit2);
  read_line();
  if (any_read) r.ExitButtonsAnd = buffer;
  int32(r.JoyId);
  flag(r.JoyForcePoll);
  text(r.Zoom);
  text(r.Rotation);
  flag(r.Fullscreen);
  single(r.BezelZoom);
  int16(r.ResizeDelay);
  flag(r.FreePlay);
  int16(r.ExtraLives);
  flag(r.Cocktail);
  return r;
}

std::string SettingsSummary(const SettingsRecord& s) {
  const auto flag = [](bool b) { return b ? "on" : "off"; };
  const auto n = [](auto v) { return std::to_string(v); };
  std::string exit = n(s.KeyExit);
  if (s.ExitKeysAnd) exit += " and " + n(s.KeyExit2);
  std::string buttons_exit = n(s.JoyExit);
  if (s.ExitButtonsAndSet()) buttons_exit += " and " + n(s.JoyExit2);
  return "settings: keys up " + n(s.KeyU) + " down " + n(s.KeyD) + " left " + n(s.KeyL) + " right " + n(s.KeyR) +
         " jump " + n(s.KeyJ) + " fix " + n(s.KeyF) + " coin " + n(s.KeyC1) + "/" + n(s.KeyC2) + " start " +
         n(s.KeyS1) + "/" + n(s.KeyS2) + " exit " + exit + "; controller " + n(s.JoyId) + " (force polling " +
         flag(s.JoyForcePoll) + ", exit button " + buttons_exit + "); zoom \"" + s.Zoom + "\", rotation \"" +
         s.Rotation.text() + "\", full screen " + flag(s.Fullscreen) + ", bezel zoom " + n(s.BezelZoom) +
         "; free play " + flag(s.FreePlay) + ", lives " + n(s.ExtraLives) + ", cocktail " + flag(s.Cocktail);
}

std::string TextLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return line;
}

std::string FlagLine(bool value) { return value ? "True\r\n" : "False\r\n"; }

std::string NumberLine(std::int32_t value) {
  std::string line = value >= 0 ? " " : "";
  line += std::to_string(value);
  line += " \r\n";
  return line;
}

// ---- Checking qova.cfg

namespace {

// What one line of qova.cfg may hold. Every text the settings editor writes
// passes, so a file saved by it is never refused; beyond that the rules are
// what the line's users can work with.
struct LineRule {
  const char* field;
  const char* meaning;
  const char* expected;
  bool (*accepts)(std::string_view text);
  // Copies the field from one record to another.
  void (*take)(SettingsRecord& to, const SettingsRecord& from);
};

template <auto Member>
void Take(SettingsRecord& to, const SettingsRecord& from) {
  to.*Member = from.*Member;
}

bool Int32Within(std::string_view text, std::int32_t low, std::int32_t high) {
  const auto v = ConvertInt32(text);
  return v && *v >= low && *v <= high;
}

// Virtual-key codes are one byte; 0 is no key. The key capture gives 1 to 255.
bool IsKey(std::string_view text) { return Int32Within(text, 0, 255); }
bool IsFlag(std::string_view text) { return ConvertFlag(text).has_value(); }
// A controller reports 32 buttons, 0 to 31; -1 is none. The editor offers
// -1 to 16; higher buttons set by hand still work.
bool IsButton(std::string_view text) { return Int32Within(text, -1, 31); }
// DirectInput's controllers as the editor numbers them; 0 is none.
bool IsJoyId(std::string_view text) { return Int32Within(text, 0, 16); }
// The lives dip switch.
bool IsExtraLives(std::string_view text) {
  const auto v = ConvertInt16(text);
  return v && *v >= 2 && *v <= 5;
}
// Zoom and Rotation go onto the game's command line as they are, so they
// must be plain digits: no blank, quote or sign that would split or change
// the game's options, and short.
bool IsDigits(std::string_view text, std::size_t longest, int low, int high) {
  if (text.empty() || text.size() > longest) return false;
  int value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}
bool IsZoom(std::string_view text) { return IsDigits(text, 4, 1, 1000); }
bool IsRotation(std::string_view text) { return IsDigits(text, 3, 0, 359); }
// ExitButtonsAnd counts as set only for "True"; BezelZoom reads as 1 when it
// cannot be used; nothing reads ResizeDelay. The editor writes its boxes'
// texts to these lines, so no text there is refused.
bool AnyText(std::string_view) { return true; }

constexpr const char* kKey = "a key code from 0 to 255 (0: no key)";
constexpr const char* kFlag = "True or False";
constexpr const char* kButton = "a button number from 0 to 31, or -1 for none";

using R = SettingsRecord;
constexpr std::array<LineRule, 32> kLineRules = {{
    {"KeyS1", "Start 1 key", kKey, IsKey, Take<&R::KeyS1>},
    {"KeyS2", "Start 2 key", kKey, IsKey, Take<&R::KeyS2>},
    {"KeyC1", "Coin 1 key", kKey, IsKey, Take<&R::KeyC1>},
    {"KeyC2", "Coin 2 key", kKey, IsKey, Take<&R::KeyC2>},
    {"KeyJ", "Jump key", kKey, IsKey, Take<&R::KeyJ>},
    {"KeyF", "Fix It key", kKey, IsKey, Take<&R::KeyF>},
    {"KeyU", "Up key", kKey, IsKey, Take<&R::KeyU>},
    {"KeyD", "Down key", kKey, IsKey, Take<&R::KeyD>},
    {"KeyL", "Left key", kKey, IsKey, Take<&R::KeyL>},
    {"KeyR", "Right key", kKey, IsKey, Take<&R::KeyR>},
    {"KeyExit", "Exit key", kKey, IsKey, Take<&R::KeyExit>},
    {"KeyExit2", "second Exit key", kKey, IsKey, Take<&R::KeyExit2>},
    {"ExitKeysAnd", "both Exit keys together", kFlag, IsFlag, Take<&R::ExitKeysAnd>},
    {"JoyS1", "Start 1 button", kButton, IsButton, Take<&R::JoyS1>},
    {"JoyS2", "Start 2 button", kButton, IsButton, Take<&R::JoyS2>},
    {"JoyC1", "Coin 1 button", kButton, IsButton, Take<&R::JoyC1>},
    {"JoyC2", "Coin 2 button", kButton, IsButton, Take<&R::JoyC2>},
    {"JoyJ", "Jump button", kButton, IsButton, Take<&R::JoyJ>},
    {"JoyF", "Fix It button", kButton, IsButton, Take<&R::JoyF>},
    {"JoyExit", "Exit button", kButton, IsButton, Take<&R::JoyExit>},
    {"JoyExit2", "second Exit button", kButton, IsButton, Take<&R::JoyExit2>},
    {"ExitButtonsAnd", "both Exit buttons together", kFlag, AnyText, Take<&R::ExitButtonsAnd>},
    {"JoyId", "controller number", "a controller number from 1 to 16, or 0 for none", IsJoyId, Take<&R::JoyId>},
    {"JoyForcePoll", "Force Polling", kFlag, IsFlag, Take<&R::JoyForcePoll>},
    {"Zoom", "zoom level", "a zoom in percent from 1 to 1000 in digits alone, such as 100", IsZoom,
     Take<&R::Zoom>},
    {"Rotation", "orientation", "a rotation in degrees from 0 to 359 in digits alone, such as 0 or 90", IsRotation,
     Take<&R::Rotation>},
    {"Fullscreen", "full screen", kFlag, IsFlag, Take<&R::Fullscreen>},
    {"BezelZoom", "bezel zoom", "a decimal number above 0, such as 1 or 0.5", AnyText, Take<&R::BezelZoom>},
    {"ResizeDelay", "delay for resize", "a number of milliseconds", AnyText, Take<&R::ResizeDelay>},
    {"FreePlay", "free play", kFlag, IsFlag, Take<&R::FreePlay>},
    {"ExtraLives", "extra lives", "a number of extra lives from 2 to 5", IsExtraLives, Take<&R::ExtraLives>},
    {"Cocktail", "cocktail mode", kFlag, IsFlag, Take<&R::Cocktail>},
}};

// Up to `count` lines as the reader sees them: a line ends at CR or CR LF,
// a lone LF is text, and a last line without its end still counts.
std::vector<std::string_view> SettingsLines(std::string_view bytes, std::size_t count) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < bytes.size() && lines.size() < count) {
    const std::size_t cr = bytes.find('\r', pos);
    const std::size_t end = cr == std::string_view::npos ? bytes.size() : cr;
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end;
    if (pos < bytes.size()) {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
  }
  return lines;
}

// A line's text as a message can show it: printable ASCII as it is, every
// other byte (the file's code page is not the message's) as \xNN, and cut.
std::string Shown(std::string_view text) {
  constexpr std::size_t kLongest = 24;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kLongest; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[i];
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  if (text.size() > kLongest) out += "...";
  return out;
}

}  // namespace

SettingsRecord DefaultSettings() {
  SettingsRecord r;
  r.KeyS1 = 49;
  r.KeyS2 = 50;
  r.KeyC1 = 67;
  r.KeyC2 = 67;
  r.KeyJ = 32;
  r.KeyF = 88;
  r.KeyU = 38;
  r.KeyD = 40;
  r.KeyL = 37;
  r.KeyR = 39;
  r.KeyExit = 27;
  r.KeyExit2 = 0;
  r.JoyS1 = 7;
  r.JoyS2 = 5;
  r.JoyC1 = 6;
  r.JoyC2 = -1;
  r.JoyJ = 0;
  r.JoyF = 1;
  r.JoyExit = 4;
  r.JoyExit2 = -1;
  r.ExitButtonsAnd = "False";
  r.Zoom = "100";
  r.Rotation = "0";
  r.BezelZoom = 1.0f;
  r.ResizeDelay = 50;
  r.ExtraLives = 2;
  return r;
}

std::string SettingsProblem::Text() const {
  std::string text = "line " + std::to_string(line) + ", " + field + " (" + meaning + "): expected " + expected;
  if (!found) return text + ", but the file ends before it";
  text += ", found \"" + Shown(*found) + "\"";
  if (found->find('\n') != std::string::npos)
    text += " (its lines end in LF alone; Settings.exe ends them in CR LF)";
  return text;
}

CheckedSettings CheckSettings(std::string_view bytes, const SettingsRecord& fallback) {
  CheckedSettings checked;
  checked.record = ParseSettings(std::string(bytes));
  const std::vector<std::string_view> lines = SettingsLines(bytes, kLineRules.size());
  for (std::size_t i = 0; i < kLineRules.size(); ++i) {
    const LineRule& rule = kLineRules[i];
    const bool present = i < lines.size();
    if (present && rule.accepts(lines[i])) continue;
    rule.take(checked.record, fallback);
    SettingsProblem problem{static_cast<int>(i + 1), rule.field, rule.meaning, rule.expected, std::nullopt};
    if (present) problem.found = std::string(lines[i]);
    checked.problems.push_back(std::move(problem));
  }
  // The game is never drawn at size 0 or below.
  if (!(checked.record.BezelZoom > 0.0f)) checked.record.BezelZoom = 1.0f;
  return checked;
}

std::string DescribeProblems(const std::vector<SettingsProblem>& problems, std::size_t most) {
  std::vector<std::string> sentences;
  std::size_t first_missing = problems.size();
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (!problems[i].found) {
      first_missing = i;
      break;
    }
    sentences.push_back(problems[i].Text());
  }
  if (first_missing < problems.size()) {
    const SettingsProblem& first = problems[first_missing];
    const SettingsProblem& last = problems.back();
    const std::string ends =
        first.line == 1 ? "the file is empty" : "the file ends after line " + std::to_string(first.line - 1);
    if (first.line == last.line)
      sentences.push_back("line " + std::to_string(first.line) + ", " + first.field + " (" + first.meaning +
                          ") is missing: " + ends);
    else
      sentences.push_back("lines " + std::to_string(first.line) + " to " + std::to_string(last.line) + ", " +
                          first.field + " to " + last.field + ", are missing: " + ends);
  }
  std::string text;
  for (std::size_t i = 0; i < sentences.size() && i < most; ++i) text += (i ? "\n" : "") + sentences[i];
  if (sentences.size() > most) text += "\n... and " + std::to_string(sentences.size() - most) + " more";
  return text;
}

}  // namespace qova
