// The bezel backdrop: which picture file, and where it goes on the screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

// The names tried in the program folder, in order: the one for the rotation,
// then the plain one (the same name twice when the rotation text is empty).
std::vector<std::string> BezelFileNames(const std::string& rotation);

// The first of those names that is a normal file, as a full path.
std::optional<std::string> FindBezel(FilePort& files, const std::string& program_folder,
                                     const std::string& rotation);

// The picture's rectangle in screen pixels, single precision, before any
// check: it keeps the picture's proportions, fills the screen height (upright
// rotations) or width (any other), and is centred, so it may reach past the
// screen's edges.
struct BezelGeometry {
  float left = 0, top = 0, width = 0, height = 0;
};
BezelGeometry BezelRectangle(ScreenSize screen, PictureSize picture, const SettingsRecord& settings);

// The same rectangle in whole pixels, or nullopt with the reason in `why`
// when it is not finite, negative, or too large for a window to draw.
std::optional<Rect> PlaceBezel(ScreenSize screen, PictureSize picture, const SettingsRecord& settings,
                               std::string* why);


}  // namespace qova
