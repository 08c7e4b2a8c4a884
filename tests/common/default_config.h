// qova.cfg as the tests start from it, line by line: the editor's defaults
// from the settings store's table of lines, except ExtraLives, which holds 3
// extra lives instead of 2. With 2 qova leaves the game's own lives setting
// alone; with 3 it writes the setting into the game, so a test sees it. It
// is the file the settings store documents after both "Rest to Default"
// buttons with 3 extra lives chosen. For the host's unit tests and the
// Windows end-to-end tests alike.
#pragma once

#include <string>
#include <vector>

#include "settings/settings.h"

namespace qova::fixtures {

struct ConfigLines {
  static std::vector<std::string> Defaults() {
    const SettingsRecord defaults = DefaultSettings();
    std::vector<std::string> lines;
    for (SettingsField field : kSettingsFields) lines.push_back(LineText(defaults, field));
    lines.at(Index(SettingsField::ExtraLives)) = " 3 ";
    return lines;
  }

  // Each line's text without the CR LF that ends it.
  std::vector<std::string> lines = Defaults();

  // The field's line.
  std::string& at(SettingsField field) { return lines.at(Index(field)); }
  const std::string& at(SettingsField field) const { return lines.at(Index(field)); }

  static std::size_t Index(SettingsField field) { return static_cast<std::size_t>(LineOf(field) - 1); }

  std::string Bytes() const {
    std::string bytes;
    for (const std::string& line : lines) bytes += TextLine(line);
    return bytes;
  }
};

}  // namespace qova::fixtures
