/*
 * Converts between a monitor choice and its text, and finds the chosen monitor in a list. The text
 * is either a size such as "1920x1080" or name, device path and size parted by two bars.
 * ScreenText writes it from a monitor, ParseScreen checks and splits it, and ChooseMonitor matches
 * the result against the monitors present.
 */
#include "settings/screen_choice.h"

#include <charconv>

namespace qova {

namespace {

constexpr std::size_t kLongest = 600;

std::optional<std::pair<int, int>> ParseSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  // Five digits at most keep the value within int. The end test refuses trailing characters, so
  // "1920x1080x2" fails on "1080x2"; zero and negative numbers fail too.
  auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value <= 0) return std::nullopt;
    return value;
  };
  const auto w = number(text.substr(0, x)), h = number(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return std::pair{*w, *h};
}

int Width(const Rect& r) { return r.right - r.left; }
int Height(const Rect& r) { return r.bottom - r.top; }

}  // namespace

std::optional<ScreenWanted> ParseScreen(std::string_view text) {
  ScreenWanted wanted;
  // Empty text is valid and gives the defaults, unlike nullopt, which means malformed.
  if (text.empty()) return wanted;
  if (text.size() > kLongest) return std::nullopt;
  for (const char c : text)
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  const std::size_t first = text.find('|');
  std::string_view size = text;
  if (first != std::string_view::npos) {
    const std::size_t second = text.find('|', first + 1);
    if (second == std::string_view::npos || text.find('|', second + 1) != std::string_view::npos) return std::nullopt;
    wanted.name = std::string(text.substr(0, first));
    wanted.device_path = std::string(text.substr(first + 1, second - first - 1));
    size = text.substr(second + 1);
    // "||1920x1080" is refused: a size alone is written without bars, as ScreenText does.
    if (wanted.name.empty() && wanted.device_path.empty()) return std::nullopt;
  }
  const auto wh = ParseSize(size);
  if (!wh) return std::nullopt;
  wanted.width = wh->first;
  wanted.height = wh->second;
  return wanted;
}

std::string ScreenText(const MonitorInfo& m) {
  // Drops what ParseScreen would refuse, and any '|', which would shift the fields.
  auto clean = [](const std::string& s) {
    std::string out;
    for (const char c : s)
      if (c >= 0x20 && c <= 0x7E && c != '|') out += c;
    return out;
  };
  std::string name = clean(m.name), path = clean(m.device_path);
  const std::string size = std::to_string(Width(m.rect)) + "x" + std::to_string(Height(m.rect));
  // A monitor the system names in no way is known by its size alone.
  if (name.empty() && path.empty()) return size;
  return name + "|" + path + "|" + size;
}

// Falls back to 0 even for an empty list, so the caller must rule that out first, as ChooseMonitor
// does.
std::size_t PrimaryMonitor(std::span<const MonitorInfo> monitors) {
  for (std::size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].primary) return i;
  return 0;
}

// A matching device path wins whatever the monitor's size now is. Otherwise the first monitor of
// the wanted size is taken, which must also bear the wanted name unless by_size() holds; with no
// match the result is nullopt.
std::optional<std::size_t> ChooseMonitor(std::span<const MonitorInfo> monitors, const ScreenWanted& wanted) {
  if (monitors.empty()) return std::nullopt;
  if (wanted.primary()) return PrimaryMonitor(monitors);
  auto sized = [&](const MonitorInfo& m) { return Width(m.rect) == wanted.width && Height(m.rect) == wanted.height; };
  if (!wanted.device_path.empty())
    for (std::size_t i = 0; i < monitors.size(); ++i)
      if (monitors[i].device_path == wanted.device_path) return i;
  for (std::size_t i = 0; i < monitors.size(); ++i)
    if ((wanted.by_size() || (!wanted.name.empty() && monitors[i].name == wanted.name)) && sized(monitors[i]))
      return i;
  return std::nullopt;
}

// Counts from 1 for display: an unnamed primary at index 0 reads "1: Monitor, 1920x1080, primary".
std::string MonitorItem(std::size_t index, const MonitorInfo& m) {
  return std::to_string(index + 1) + ": " + (m.name.empty() ? std::string("Monitor") : m.name) + ", " +
         std::to_string(Width(m.rect)) + "x" + std::to_string(Height(m.rect)) + (m.primary ? ", primary" : "");
}

}  // namespace qova
