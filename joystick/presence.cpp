#include "joystick/presence.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "joystick/setup.h"

namespace qova {

JoystickState NeutralJoyState() {
  constexpr std::int32_t centre = (kJoyAxisSetup.range_min + kJoyAxisSetup.range_max) / 2;
  JoystickState s;
  s.lX = s.lY = s.lZ = centre;
  s.lRx = s.lRy = s.lRz = centre;
  s.rglSlider.fill(centre);
  s.rgdwPOV.fill(kHatCentred);
  s.rgbButtons.fill(0);
  return s;
}

JoystickState NeutralJoyState(const JoyLayout& layout) {
  JoystickState s = NeutralJoyState();
  auto centre = [](JoyRange r) { return static_cast<std::int32_t>((std::int64_t{r.min} + r.max) / 2); };
  s.lX = centre(layout.x);
  s.lY = centre(layout.y);
  return s;
}

JoyReadMeaning MeaningOf(JoyRead read) {
  switch (read) {
    case JoyRead::kOk: return JoyReadMeaning::kFresh;
    case JoyRead::kNotAcquired:
    case JoyRead::kInputLost: return JoyReadMeaning::kAcquireAgain;
    case JoyRead::kOther: break;
  }
  return JoyReadMeaning::kLast;
}

bool JoyLookDue(std::int64_t now_ms, std::int64_t last_look_ms) { return now_ms - last_look_ms >= kJoyLookIntervalMs; }

JoyLookCause JoyLooks::Due(std::int64_t now_ms, std::uint64_t device_changes) const {
  if (device_changes != seen_changes_) return JoyLookCause::kDeviceChange;
  return JoyLookDue(now_ms, last_look_ms_) ? JoyLookCause::kInterval : JoyLookCause::kNone;
}

std::int64_t JoyLooks::MsToInterval(std::int64_t now_ms) const {
  return std::max<std::int64_t>(0, last_look_ms_ + kJoyLookIntervalMs - now_ms);
}

JoyLook NextJoyLook(bool holds_device, int failed_acquires) {
  return holds_device && failed_acquires < kJoyAcquiresBeforeListing ? JoyLook::kAcquire : JoyLook::kList;
}

bool SamePath(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return !a.empty() && a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

ConfiguredChoice ChooseConfigured(std::span<const ControllerEntry> listed, std::int32_t joy_id,
                                  std::string_view path) {
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (SamePath(listed[i].path, path)) return {static_cast<std::int32_t>(i) + 1, true};
  return {ChosenJoyId(joy_id, static_cast<int>(listed.size())), false};
}

std::string ChoiceNews(const ConfiguredChoice& choice, std::string_view field, std::int32_t joy_id,
                       std::string_view path) {
  const std::string stored = "the device path stored with " + std::string(field) + " " + std::to_string(joy_id);
  if (choice.by_path) {
    if (choice.n == joy_id) return {};
    return "joystick " + std::to_string(choice.n) + " has " + stored + " and is used in its place";
  }
  if (path.empty() || choice.n < 1) return {};
  return "no controller attached has " + stored + " (" + std::string(path) + "); joystick " +
         std::to_string(choice.n) + " is used by its number";
}

std::array<PadChoice, 2> ChooseControllers(std::span<const ControllerEntry> listed,
                                           const std::array<PadWanted, 2>& players) {
  std::array<PadChoice, 2> chosen{};
  std::vector<bool> given(listed.size(), false);
  auto give = [&](std::size_t player, std::size_t i, PadBy by) {
    chosen[player] = {static_cast<std::int32_t>(i) + 1, by};
    given[i] = true;
  };
  auto without = [&](std::size_t player) { return players[player].joy_id > 0 && chosen[player].n < 1; };
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t i = 0; i < listed.size() && without(p); ++i)
      if (!given[i] && SamePath(listed[i].path, players[p].path)) give(p, i, PadBy::kPath);
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t i = 0; i < listed.size() && without(p); ++i)
      if (!given[i] && players[p].last && listed[i].instance == *players[p].last) give(p, i, PadBy::kLast);
  for (std::size_t p = 0; p < 2; ++p) {
    if (!without(p)) continue;
    const std::int32_t n = ChosenJoyId(players[p].joy_id, static_cast<int>(listed.size()));
    if (n >= 1 && !given[static_cast<std::size_t>(n - 1)])
      give(p, static_cast<std::size_t>(n - 1), n == players[p].joy_id ? PadBy::kNumber : PadBy::kLowered);
  }
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t i = 0; i < listed.size() && without(p); ++i)
      if (!given[i]) give(p, i, PadBy::kFree);
  return chosen;
}

bool StandsIn(const PadChoice& choice, std::string_view path) {
  switch (choice.by) {
    case PadBy::kPath:
    case PadBy::kNone: return false;
    case PadBy::kLast:
    case PadBy::kNumber: return !path.empty();
    case PadBy::kLowered:
    case PadBy::kFree: return true;
  }
  return true;
}

std::string PortOf(std::string_view location) {
  constexpr std::string_view kPort = "Port_#";
  if (location.substr(0, kPort.size()) != kPort) return {};
  std::uint32_t port = 0;
  std::size_t digits = 0;
  for (std::size_t i = kPort.size(); i < location.size() && location[i] >= '0' && location[i] <= '9'; ++i, ++digits) {
    port = port * 10 + static_cast<std::uint32_t>(location[i] - '0');
    if (digits >= 9) return {};  // no port number is that long
  }
  const std::size_t end = kPort.size() + digits;
  if (digits == 0 || (end < location.size() && location[end] != '.')) return {};
  return "port " + std::to_string(port);
}

std::string ControllerPlace(const ControllerEntry& entry) {
  if (std::string port = PortOf(entry.location); !port.empty()) return port;
  if (entry.path.empty()) return {};
  // FNV-1a over the path as Windows compares it (without case): the same
  // device gives the same label in every run and in every order.
  std::uint32_t hash = 2166136261u;
  for (char c : entry.path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string label = "id ";
  for (int shift = 28; shift >= 16; shift -= 4) label += kHex[(hash >> shift) & 0xF];
  return label;
}

std::vector<std::string> PlacesOfTwins(std::span<const ControllerEntry> listed) {
  std::vector<std::string> places(listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i)
    for (std::size_t j = 0; j < listed.size(); ++j)
      if (i != j && listed[i].product == listed[j].product) {
        places[i] = ControllerPlace(listed[i]);
        break;
      }
  return places;
}

}  // namespace qova
