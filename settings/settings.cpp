#include "settings/settings.h"

#include "settings/run_log.h"
#include "settings/screen_choice.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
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

namespace {

// The number line's text without its CR LF: " 7 ", "-1 ".
std::string NumberText(std::int32_t value) {
  std::string text = value >= 0 ? " " : "";
  text += std::to_string(value);
  text += ' ';
  return text;
}

}  // namespace

std::string TextLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return line;
}

std::string FlagLine(bool value) { return value ? "True\r\n" : "False\r\n"; }

std::string NumberLine(std::int32_t value) { return NumberText(value) + "\r\n"; }

std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

std::vector<std::string_view> TextFileLines(std::string_view bytes, bool keep_end_blanks) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  std::vector<std::string_view> lines = SplitLines(bytes);
  if (keep_end_blanks) return lines;
  for (std::string_view& line : lines)
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return lines;
}

namespace {

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

SettingsText DecodeSettings(std::string_view bytes) {
  const bool little = bytes.substr(0, 2) == "\xFF\xFE";
  if (!little && bytes.substr(0, 2) != "\xFE\xFF") return {std::string(bytes), ""};
  SettingsText decoded;
  if (bytes.size() % 2 != 0)
    decoded.damage =
        "the file is saved as UTF-16 but has an odd number of bytes, so it is cut short or damaged; "
        "its last byte is not read";
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
    return little ? first | (second << 8) : (first << 8) | second;
  };
  constexpr std::uint32_t kReplacement = 0xFFFD;  // an unpaired surrogate
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    std::uint32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacement;
    }
    AppendUtf8(decoded.text, c);
  }
  return decoded;
}

// ---- The lines of qova.cfg

namespace {

// What one line of qova.cfg may hold. Every text the settings editor writes
// passes, so a file saved by it is never refused; beyond that the rules are
// what the line's users can work with.

bool IsFlag(std::string_view text) { return ConvertFlag(text).has_value(); }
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
// The game is never drawn at size 0 or below.
bool IsScreen(std::string_view text) { return ParseScreen(text).has_value(); }
bool IsScale(std::string_view text) {
  const auto v = ConvertSingle(text);
  return v && *v > 0.0f;
}
// ExitButtonsAnd counts as set only for "True"; nothing reads ResizeDelay.
// The editor writes its boxes' texts to these lines, so no text there is
// refused.
bool AnyText(std::string_view) { return true; }
// The stick's moves after the service control: up, down, left, right.
bool IsPin(std::string_view text) {
  return text.size() <= 8 && text.find_first_not_of("UDLR") == std::string_view::npos;
}

// A whole UTF-8 character at the front of `text`: its length, or 0 for a
// byte that starts none (a file saved in a code page, say).
std::size_t Utf8Length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t n = 0;
  std::uint32_t low = 0, c = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) n = 2, low = 0x80, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead < 0xF0) n = 3, low = 0x800, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead < 0xF5) n = 4, low = 0x10000, c = lead & 0x07;
  else return 0;
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and beyond U+10FFFF name no character.
  if (c < low || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return 0;
  return n;
}

// A folder's full path as Windows takes it: a drive ("C:\...") or a share
// ("\\server\share..."), in whole UTF-8 characters, without those no
// file name may hold (control characters, < > " | ? *, a colon but the
// drive's). Empty: none. A relative path would hang on the folder qova
// happens to start in.
bool IsFolderPath(std::string_view text) {
  if (text.empty()) return true;
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  const char letter = static_cast<char>(text[0] | 0x20);
  const bool drive = text.size() >= 3 && letter >= 'a' && letter <= 'z' && text[1] == ':' && separator(text[2]);
  const bool share = text.size() >= 3 && separator(text[0]) && separator(text[1]) && !separator(text[2]);
  if (!drive && !share) return false;
  for (std::size_t i = drive ? 2 : 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || std::string_view("<>\"|?*:").find(static_cast<char>(c)) != std::string_view::npos) return false;
    const std::size_t n = Utf8Length(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

constexpr const char* kKey = "a key code from 0 to 255 (0: no key)";
constexpr const char* kTrueOrFalse = "True or False";
constexpr const char* kButton = "a button number from 0 to 31, or -1 for none";

// The field a line fills, by the member's type: 32- or 16-bit integer, flag,
// float, text, the optional text of line 22, or the rotation.
using R = SettingsRecord;
using Field = std::variant<std::int32_t R::*, std::int16_t R::*, bool R::*, float R::*, std::string R::*,
                           std::optional<std::string> R::*, RotationSetting R::*>;

// How the editor writes a line: the text as it is, a number line (" 7 ",
// "-1 ") or a flag line ("True", "False").
enum class Form { kText, kNumber, kFlag };

// What a line may hold: a number within a range (by the member's type), or
// a rule of its own.
struct Rule {
  SettingsRange range;
  bool (*accepts)(std::string_view text) = nullptr;
};
constexpr Rule Within(std::int32_t low, std::int32_t high, std::int32_t offered_high, bool low_is_none) {
  return {{low, high, offered_high, low_is_none}, nullptr};
}
constexpr Rule By(bool (*accepts)(std::string_view text)) { return {{}, accepts}; }

// Virtual-key codes are one byte; 0 is no key. The key capture gives 1 to 255.
constexpr Rule kKeyCode = Within(0, 255, 255, true);
// A controller reports 32 buttons, 0 to 31; -1 is none. The editor offers
// -1 to 16; higher buttons set by hand still work.
constexpr Rule kButtonNumber = Within(-1, 31, 16, true);

struct SettingsLine {
  SettingsField field;
  Field member;
  Form form;
  const char* meaning;   // what the field is, "Jump key"
  const char* expected;  // what the line must hold
  Rule rule;
  // The line the editor writes after both "Rest to Default" buttons, every
  // other control as it opens for a missing file.
  const char* default_text;
  // A text the line cannot use reads as its default and is no problem.
  bool unusable_reads_as_default = false;
  // A line after 32: when the file ends before it, it is its default, never
  // a problem, and never the last line read again.
  bool optional = false;
  // What a missing optional line reads as, where that is not the editor's
  // default: a file written before the line keeps running as it did.
  const char* missing_text = nullptr;
};

using F = SettingsField;

// qova.cfg, line by line.
// clang-format off
constexpr SettingsLine kLines[] = {
    {F::KeyS1, &R::KeyS1, Form::kText, "Start 1 key", kKey, kKeyCode, "49"},
    {F::KeyS2, &R::KeyS2, Form::kText, "Start 2 key", kKey, kKeyCode, "50"},
    {F::KeyC1, &R::KeyC1, Form::kText, "Coin 1 key", kKey, kKeyCode, "67"},
    {F::KeyC2, &R::KeyC2, Form::kText, "Coin 2 key", kKey, kKeyCode, "67"},
    {F::KeyJ, &R::KeyJ, Form::kText, "Jump key", kKey, kKeyCode, "32"},
    {F::KeyF, &R::KeyF, Form::kText, "Fix It key", kKey, kKeyCode, "88"},
    {F::KeyU, &R::KeyU, Form::kText, "Up key", kKey, kKeyCode, "38"},
    {F::KeyD, &R::KeyD, Form::kText, "Down key", kKey, kKeyCode, "40"},
    {F::KeyL, &R::KeyL, Form::kText, "Left key", kKey, kKeyCode, "37"},
    {F::KeyR, &R::KeyR, Form::kText, "Right key", kKey, kKeyCode, "39"},
    {F::KeyExit, &R::KeyExit, Form::kText, "Exit key", kKey, kKeyCode, "27"},
    {F::KeyExit2, &R::KeyExit2, Form::kText, "second Exit key", kKey, kKeyCode, "0"},
    {F::ExitKeysAnd, &R::ExitKeysAnd, Form::kFlag, "both Exit keys together", kTrueOrFalse, By(IsFlag), "False"},
    {F::JoyS1, &R::JoyS1, Form::kNumber, "Start 1 button", kButton, kButtonNumber, " 7 "},
    {F::JoyS2, &R::JoyS2, Form::kNumber, "Start 2 button", kButton, kButtonNumber, " 5 "},
    {F::JoyC1, &R::JoyC1, Form::kNumber, "Coin 1 button", kButton, kButtonNumber, " 6 "},
    {F::JoyC2, &R::JoyC2, Form::kNumber, "Coin 2 button", kButton, kButtonNumber, "-1 "},
    {F::JoyJ, &R::JoyJ, Form::kNumber, "Jump button", kButton, kButtonNumber, " 0 "},
    {F::JoyF, &R::JoyF, Form::kNumber, "Fix It button", kButton, kButtonNumber, " 1 "},
    {F::JoyExit, &R::JoyExit, Form::kNumber, "Exit button", kButton, kButtonNumber, " 4 "},
    {F::JoyExit2, &R::JoyExit2, Form::kNumber, "second Exit button", kButton, kButtonNumber, "-1 "},
    {F::ExitButtonsAnd, &R::ExitButtonsAnd, Form::kFlag, "both Exit buttons together", kTrueOrFalse, By(AnyText),
     "False"},
    // DirectInput's controllers as the editor numbers them; 0 is none.
    {F::JoyId, &R::JoyId, Form::kNumber, "controller number", "a controller number from 1 to 16, or 0 for none",
     Within(0, 16, 16, true), " 0 "},
    {F::JoyForcePoll, &R::JoyForcePoll, Form::kFlag, "Force Polling", kTrueOrFalse, By(IsFlag), "False"},
    {F::Zoom, &R::Zoom, Form::kText, "zoom level", "a zoom in percent from 1 to 1000 in digits alone, such as 100",
     By(IsZoom), "100"},
    {F::Rotation, &R::Rotation, Form::kText, "orientation",
     "a rotation in degrees from 0 to 359 in digits alone, such as 0 or 90", By(IsRotation), "0"},
    {F::Fullscreen, &R::Fullscreen, Form::kFlag, "full screen", kTrueOrFalse, By(IsFlag), "False"},
    {F::BezelZoom, &R::BezelZoom, Form::kText, "bezel zoom", "a decimal number above 0, such as 1 or 0.5",
     By(IsScale), "1", true},
    {F::ResizeDelay, &R::ResizeDelay, Form::kText, "delay for resize", "a number of milliseconds", By(AnyText), "50"},
    {F::FreePlay, &R::FreePlay, Form::kFlag, "free play", kTrueOrFalse, By(IsFlag), "False"},
    // The lives dip switch.
    {F::ExtraLives, &R::ExtraLives, Form::kNumber, "extra lives", "a number of extra lives from 2 to 5",
     Within(2, 5, 5, false), " 2 "},
    {F::Cocktail, &R::Cocktail, Form::kFlag, "cocktail mode", kTrueOrFalse, By(IsFlag), "False"},
    // Optional lines: a file of 32 lines runs as it always has.
    {F::ExitHoldMs, &R::ExitHoldMs, Form::kNumber, "exit hold time",
     "a number of milliseconds from 0 to 10000 (0: at once)", Within(0, 10000, 10000, false), " 0 ", false, true},
    {F::RestartGame, &R::RestartGame, Form::kFlag, "restart a crashed game", kTrueOrFalse, By(IsFlag), "False",
     false, true},
    {F::Screen, &R::Screen, Form::kText, "screen",
     "nothing for the primary monitor, a size such as 1280x1024, or a monitor as the settings editor writes it",
     By(IsScreen), "", false, true},
    // Player 2's side of a cocktail table.
    {F::JoyId2, &R::JoyId2, Form::kNumber, "player 2's controller number",
     "a controller number from 1 to 16, or 0 for none", Within(0, 16, 16, true), " 0 ", false, true},
    {F::Key2U, &R::Key2U, Form::kText, "player 2's Up key", kKey, kKeyCode, "0", false, true},
    {F::Key2D, &R::Key2D, Form::kText, "player 2's Down key", kKey, kKeyCode, "0", false, true},
    {F::Key2L, &R::Key2L, Form::kText, "player 2's Left key", kKey, kKeyCode, "0", false, true},
    {F::Key2R, &R::Key2R, Form::kText, "player 2's Right key", kKey, kKeyCode, "0", false, true},
    {F::Key2J, &R::Key2J, Form::kText, "player 2's Jump key", kKey, kKeyCode, "0", false, true},
    {F::Key2F, &R::Key2F, Form::kText, "player 2's Fix It key", kKey, kKeyCode, "0", false, true},
    // A path no controller has now is kept: that controller may come back.
    {F::JoyPath, &R::JoyPath, Form::kText, "where player 1's controller is plugged in",
     "a controller's device path as the settings editor writes it, or nothing", By(AnyText), "", false, true},
    {F::JoyPath2, &R::JoyPath2, Form::kText, "where player 2's controller is plugged in",
     "a controller's device path as the settings editor writes it, or nothing", By(AnyText), "", false, true},
    // Fleet health: where qova.prom goes.
    {F::MetricsFolder, &R::MetricsFolder, Form::kText, "metrics folder",
     "a folder's full path, such as C:\\Program Files\\windows_exporter\\textfile_inputs, or nothing for none",
     By(IsFolderPath), "", false, true},
    // The service control and the lockdown.
    {F::KeyService, &R::KeyService, Form::kText, "service key", kKey, kKeyCode, "0", false, true},
    {F::JoyService, &R::JoyService, Form::kNumber, "service button", kButton, kButtonNumber, "-1 ", false, true},
    {F::ServicePin, &R::ServicePin, Form::kText, "service PIN",
     "a PIN of up to 8 of the letters U, D, L and R (the stick's moves, such as UUDL), or nothing", By(IsPin), "", false,
     true},
    {F::Lockdown, &R::Lockdown, Form::kFlag, "lockdown", kTrueOrFalse, By(IsFlag), "True", false, true, "False"},
};
// clang-format on

// Row i is line i + 1's field, every field has its row, and the first 32 are
// the lines every file holds.
constexpr bool RowsFollowTheFields() {
  if (std::size(kLines) != static_cast<std::size_t>(kSettingsLines)) return false;
  for (std::size_t i = 0; i < std::size(kLines); ++i) {
    if (kLines[i].field != static_cast<SettingsField>(i)) return false;
    if (kLines[i].optional != (static_cast<int>(i) >= kRequiredSettingsLines)) return false;
  }
  return true;
}
static_assert(RowsFollowTheFields(), "kLines holds one row per SettingsField, in file order");

// Reading one line's text into its field; a text that does not convert
// leaves the field as it was.
void Read(std::int32_t& field, std::string_view text) {
  if (const auto v = ConvertInt32(text)) field = *v;
}
void Read(std::int16_t& field, std::string_view text) {
  if (const auto v = ConvertInt16(text)) field = *v;
}
void Read(bool& field, std::string_view text) {
  if (const auto v = ConvertFlag(text)) field = *v;
}
void Read(float& field, std::string_view text) {
  if (const auto v = ConvertSingle(text)) field = *v;
}
void Read(std::string& field, std::string_view text) { field = std::string(text); }
void Read(std::optional<std::string>& field, std::string_view text) { field = std::string(text); }
void Read(RotationSetting& field, std::string_view text) { field = RotationSetting(std::string(text)); }

// A field's value as its line's text.
std::string Write(std::int32_t value, Form form) {
  return form == Form::kNumber ? NumberText(value) : std::to_string(value);
}
std::string Write(std::int16_t value, Form form) { return Write(std::int32_t{value}, form); }
std::string Write(bool value, Form) { return value ? "True" : "False"; }
std::string Write(float value, Form) {
  // The shortest plain decimal that reads back to the same float; the
  // reader takes no exponent.
  char buf[128];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return ec == std::errc{} ? std::string(buf, end) : std::string();
}
std::string Write(const std::string& value, Form) { return value; }
std::string Write(const std::optional<std::string>& value, Form) { return value.value_or("False"); }
std::string Write(const RotationSetting& value, Form) { return value.text(); }

void ReadLine(SettingsRecord& record, const SettingsLine& line, std::string_view text) {
  std::visit([&](auto member) { Read(record.*member, text); }, line.member);
}

std::string WriteLine(const SettingsRecord& record, const SettingsLine& line) {
  return std::visit([&](auto member) { return Write(record.*member, line.form); }, line.member);
}

void TakeLine(SettingsRecord& to, const SettingsRecord& from, const SettingsLine& line) {
  std::visit([&](auto member) { to.*member = from.*member; }, line.member);
}

const SettingsLine& Row(SettingsField field) { return kLines[static_cast<std::size_t>(field)]; }

bool Accepts(const SettingsLine& line, std::string_view text) {
  if (line.rule.accepts) return line.rule.accepts(text);
  const auto v = ConvertInt32(text);
  return v && *v >= line.rule.range.low && *v <= line.rule.range.high;
}

// Reads the lines of a file into the record: one of lines 1 to 32 missing
// at the end converts the last line read again, as one shared line buffer
// gives it; a missing optional line is its default.
void ReadLines(SettingsRecord& r, const std::vector<std::string_view>& lines) {
  for (std::size_t i = 0; i < std::size(kLines); ++i) {
    const SettingsLine& line = kLines[i];
    if (i < lines.size()) ReadLine(r, line, lines[i]);
    // A file written before the line runs as it did; nothing read at all
    // is the editor's defaults.
    else if (line.optional)
      ReadLine(r, line, line.missing_text && !lines.empty() ? line.missing_text : line.default_text);
    else if (!lines.empty()) ReadLine(r, line, lines.back());
  }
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

SettingsRecord ParseSettings(const std::optional<std::string>& file_bytes) {
  SettingsRecord r;
  const std::string text = file_bytes ? DecodeSettings(*file_bytes).text : std::string();
  ReadLines(r, TextFileLines(text));
  return r;
}

std::string LineText(const SettingsRecord& record, SettingsField field) { return WriteLine(record, Row(field)); }

bool LineAccepted(SettingsField field, std::string_view text) { return Accepts(Row(field), text); }

std::string LineExpected(SettingsField field) { return Row(field).expected; }

std::string LineDefault(SettingsField field) { return Row(field).default_text; }

std::bitset<256> KeysBound(const SettingsRecord& record) {
  std::bitset<256> keys;
  for (const SettingsLine& line : kLines)
    if (line.expected == kKey) {
      const std::int32_t vk = record.*std::get<std::int32_t R::*>(line.member);
      if (vk > 0 && vk < 256) keys.set(static_cast<std::size_t>(vk));
    }
  return keys;
}

std::optional<SettingsRange> RangeOf(SettingsField field) {
  if (Row(field).rule.accepts) return std::nullopt;
  return Row(field).rule.range;
}

std::string SettingsFile(const SettingsRecord& record) {
  std::string file;
  for (const SettingsLine& line : kLines) file += TextLine(WriteLine(record, line));
  return file;
}

SettingsRecord DefaultSettings() {
  SettingsRecord r;
  for (const SettingsLine& line : kLines) ReadLine(r, line, line.default_text);
  return r;
}

std::string SettingsSummary(const SettingsRecord& record) {
  std::string summary(runlog::kSettings);
  for (const SettingsLine& line : kLines) {
    summary += std::string(line.field == kLines[0].field ? "" : ", ") + std::string(NameOf(line.field)) + " ";
    const std::string text = WriteLine(record, line);
    // Texts in quotes, so that an empty one and blanks show; numbers bare.
    const bool is_text = std::visit(
        [](auto member) {
          using T = std::remove_reference_t<decltype(std::declval<R&>().*member)>;
          return std::is_same_v<T, std::string> || std::is_same_v<T, RotationSetting>;
        },
        line.member);
    if (line.field == F::ExitButtonsAnd && !record.ExitButtonsAnd) summary += "none";
    else if (is_text) summary += "\"" + text + "\"";
    else summary += std::string(TrimBlanks(text));
  }
  return summary;
}

std::string SettingsProblem::Text() const {
  if (line == 0) return expected;
  std::string text = "line " + std::to_string(line) + ", " + field + " (" + meaning + "): expected " + expected;
  if (!found) return text + ", but the file ends before it";
  return text + ", found \"" + Shown(*found) + "\"";
}

CheckedSettings CheckSettings(std::string_view bytes, const SettingsRecord& fallback) {
  CheckedSettings checked;
  checked.record = ParseSettings(std::string(bytes));
  const SettingsText decoded = DecodeSettings(bytes);
  if (!decoded.damage.empty()) checked.problems.push_back({0, "", "", decoded.damage, std::nullopt});
  const std::vector<std::string_view> lines = TextFileLines(decoded.text);
  for (std::size_t i = 0; i < std::size(kLines); ++i) {
    const SettingsLine& line = kLines[i];
    const bool present = i < lines.size();
    if (!present && line.optional) continue;
    if (present && (line.unusable_reads_as_default || Accepts(line, lines[i]))) continue;
    TakeLine(checked.record, fallback, line);
    SettingsProblem problem{LineOf(line.field), std::string(NameOf(line.field)), line.meaning, line.expected,
                            std::nullopt};
    if (present) problem.found = std::string(lines[i]);
    checked.problems.push_back(std::move(problem));
  }
  // A value such a line cannot use, read or taken, is its default.
  for (const SettingsLine& line : kLines)
    if (line.unusable_reads_as_default && !Accepts(line, WriteLine(checked.record, line)))
      ReadLine(checked.record, line, line.default_text);
  return checked;
}

std::string DescribeProblems(const std::vector<SettingsProblem>& problems, std::size_t most) {
  std::vector<std::string> sentences;
  std::size_t first_missing = problems.size();
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (problems[i].line == 0) {
      sentences.push_back(problems[i].Text());
      continue;
    }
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
