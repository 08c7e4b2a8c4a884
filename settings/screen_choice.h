// Which monitor the cabinet uses: the Screen setting's forms, the choice
// among the monitors attached, and how the editor names each one. Pure.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ports/ports.h"

namespace qova {

// What a Screen setting asks for. Its forms: empty, the primary monitor;
// "1280x1024", the first monitor of that size; and as the editor writes a
// chosen one, "name|device path|WIDTHxHEIGHT", the monitor by its identity,
// which survives reboots and re-plugging.
struct ScreenWanted {
  std::string name;
  std::string device_path;
  int width = 0, height = 0;
  bool primary() const { return width == 0; }
  bool by_size() const { return width > 0 && name.empty() && device_path.empty(); }
};
// nullopt when the text is none of the forms.
std::optional<ScreenWanted> ParseScreen(std::string_view text);

// The setting that names `monitor`, in the editor's form.
std::string ScreenText(const MonitorInfo& monitor);

// The monitor `wanted` names among `monitors`: the primary one; or the one
// with its device path, else the one of its name and size; or, by size, the
// first of that size. nullopt when it is not attached.
std::optional<std::size_t> ChooseMonitor(std::span<const MonitorInfo> monitors, const ScreenWanted& wanted);
// The primary monitor's index (the first one when none says it is).
std::size_t PrimaryMonitor(std::span<const MonitorInfo> monitors);

// "1: DELL U2415, 1920x1200, primary" for monitor `index` (0-based).
std::string MonitorItem(std::size_t index, const MonitorInfo& monitor);

}  // namespace qova
