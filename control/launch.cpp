#include "control/launch.h"

#include <algorithm>
#include <cctype>

#include "gamemem/game_map.h"

namespace qova {

Mode ChooseMode(std::string_view arguments) {
  while (!arguments.empty() && arguments.front() == ' ') arguments.remove_prefix(1);
  while (!arguments.empty() && arguments.back() == ' ') arguments.remove_suffix(1);
  constexpr std::string_view kSettings = "-settings";
  if (arguments.size() != kSettings.size()) return Mode::kGame;
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(arguments[i])) != kSettings[i]) return Mode::kGame;
  return Mode::kEditor;
}

std::string GameCommandLine(const SettingsRecord& s) {
  std::string line = s.FreePlay ? "brambletonfp.exe" : "Brambleton.exe";
  if (s.Zoom != "100") line += " -zoom=" + s.Zoom;
  if (s.Rotation.turn() != Turn::k0) line += " -rotate=" + s.Rotation.text();
  if (s.Fullscreen) line += " -fullscreen";
  return line;
}

std::string GameExecutablePath(const SettingsRecord& s, const std::string& program_folder) {
  return program_folder + (s.FreePlay ? kFreePlayExe : kGameExe);
}

std::string MakeFreePlayImage(std::string bytes) {
  using free_play_patch::kOffset, free_play_patch::kText;
  if (bytes.size() < kOffset + kText.size()) bytes.resize(std::max(bytes.size(), kOffset), '\0');
  bytes.replace(kOffset, std::min(kText.size(), bytes.size() - kOffset), kText);
  return bytes;
}

bool CoversScreen(const SettingsRecord& s) {
  return s.Rotation.Upright() || !s.Fullscreen;
}

bool IsFirstOfApril(const Date& date) { return date.month == 4 && date.day == 1; }

}  // namespace qova
