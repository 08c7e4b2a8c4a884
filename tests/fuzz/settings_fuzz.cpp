// Feeds arbitrary bytes to the settings reader and checks that what it
// reads survives a write through the table of lines and a second read
// unchanged; and that what the check of qova.cfg gives is always a good
// file's settings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The conversions agree with each other on one text.
void CheckConversions(std::string_view text) {
  const auto i32 = qova::ConvertInt32(text);
  const auto i16 = qova::ConvertInt16(text);
  const auto flag = qova::ConvertFlag(text);
  const auto single = qova::ConvertSingle(text);
  if (i16) Check(i32 && *i32 == *i16);
  if (i32) {
    Check(flag.has_value() && single.has_value());
    Check(std::isfinite(*single));
    Check(std::fabs(static_cast<double>(*single) - *i32) <= 0.5 + std::fabs(*single) * 1e-6);
    if (*i32 >= INT16_MIN && *i32 <= INT16_MAX) Check(i16.has_value());
    if (*i32 != 0) Check(*flag);
    const std::string line = qova::NumberLine(*i32);
    Check(qova::ConvertInt32(line.substr(0, line.size() - 2)) == i32);
  }
  if (single) Check(std::isfinite(*single));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const qova::SettingsRecord r = qova::ParseSettings(bytes);

  if (!r.ExitButtonsAnd) {
    // Nothing was read, so nothing can have left the zero state.
    Check(qova::TextFileLines(qova::DecodeSettings(bytes).text).empty());
    Check(r == qova::SettingsRecord{});
  } else {
    const std::string written = qova::SettingsFile(r);
    Check(qova::ParseSettings(written) == r);
    Check(qova::SettingsFile(qova::ParseSettings(written)) == written);
  }

  // A byte-order mark before a file that has none changes nothing.
  const std::string mark = "\xEF\xBB\xBF";
  const bool utf16 = bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0;
  if (bytes.rfind(mark, 0) != 0 && !utf16) Check(qova::ParseSettings(mark + bytes) == r);

  // Line texts never hold the line end that ends them, nor the blanks
  // before it.
  for (const std::string& text :
       {r.Zoom, r.Rotation.text(), r.ExitButtonsAnd.value_or(""), r.Screen, r.JoyPath, r.JoyPath2}) {
    Check(text.find_first_of("\r\n") == std::string::npos);
    Check(text.empty() || (text.back() != ' ' && text.back() != '\t'));
  }

  CheckConversions(bytes.substr(0, 256));

  const qova::SettingsRecord fallback = qova::DefaultSettings();
  const qova::CheckedSettings checked = qova::CheckSettings(bytes, fallback);
  // The whole file's problem (line 0) comes first.
  int last_line = -1;
  for (const qova::SettingsProblem& p : checked.problems) {
    Check(p.line > last_line && p.line <= qova::kSettingsLines);
    last_line = p.line;
    Check(!p.Text().empty());
  }
  Check(checked.record.BezelZoom > 0.0f);
  if (checked.problems.empty()) {
    qova::SettingsRecord read = r;
    if (!(read.BezelZoom > 0.0f)) read.BezelZoom = 1.0f;
    Check(checked.record == read);
  }
  // Whatever was refused, the settings used instead make a good file.
  const qova::CheckedSettings again = qova::CheckSettings(qova::SettingsFile(checked.record), fallback);
  Check(again.problems.empty());
  Check(again.record == checked.record);
  return 0;
}
