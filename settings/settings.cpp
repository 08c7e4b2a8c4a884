#include "settings/settings.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>
#include <utility>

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

}  // namespace qova
