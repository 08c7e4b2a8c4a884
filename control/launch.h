// Pure decisions of start-up and game launch.
#pragma once

#include <string>
#include <string_view>

#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

inline constexpr const char* kGameExe = "\\brambleton.exe";
inline constexpr const char* kFreePlayExe = "\\brambletonfp.exe";
inline constexpr const char* kFreePlayExeAsMade = "\\BrambletonFP.exe";
inline constexpr const char* kSettingsFile = "\\qova.cfg";

enum class Mode { kGame, kEditor };

// The argument string, trimmed of spaces and lower-cased, equal to "-settings"
// selects the editor.
Mode ChooseMode(std::string_view arguments);

// The game's command line: executable name, then " -zoom=", " -rotate=",
// " -fullscreen" as the settings ask.
std::string GameCommandLine(const SettingsRecord& settings);

// The executable that command line names, as a file in the program folder.
std::string GameExecutablePath(const SettingsRecord& settings, const std::string& program_folder);

// The free-play copy: the game's bytes with the banner overwritten at its
// fixed offset (the file grows with zeros when it is shorter than that).
std::string MakeFreePlayImage(std::string game_bytes);

// Whether the main window covers the screen and shows the bezel: not when the
// game runs full screen turned sideways.
bool CoversScreen(const SettingsRecord& settings);

bool IsFirstOfApril(const Date& date);

}  // namespace qova
