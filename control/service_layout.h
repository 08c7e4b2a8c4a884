// Where the service menu's parts lie on the cabinet's screen. A cabinet's
// screen is read from a few steps away, from a 640x480 monitor to a 4K TV,
// so every size comes from the screen's height: about 14 of the menu's
// lines fill it. A screen taller than it is wide (a monitor turned for an
// upright game) is sized as the 4:3 area its width holds, so that a line
// keeps room for its words. A view with more lines than fit is made
// smaller, never cut. Pure: the screen and the view's shape in, pixels out.
#pragma once

#include <cstddef>
#include <vector>

#include "ports/ports.h"

namespace qova {

struct ServiceLayout {
  Rect panel;  // the opaque panel, in desktop pixels, inside the screen
  // The rest in the panel's own pixels, (0, 0) at its top left.
  int border = 0;  // the frame's width
  int margin = 0;  // between the frame and the words, left and right
  int title_font = 0, line_font = 0, note_font = 0, hint_font = 0;  // character heights
  Rect title;
  std::vector<Rect> lines;  // one a line of the view, top to bottom, the chosen one's band
  Rect message;             // empty when the view has none
  Rect hint;                // empty when the view has none
};

// About this many lines of the menu fill the screen's height.
inline constexpr int kServiceLinesPerScreen = 14;

ServiceLayout LayOutService(const Rect& screen, std::size_t lines, bool message, bool hint);
inline ServiceLayout LayOutService(const Rect& screen, const ServiceView& view) {
  return LayOutService(screen, view.lines.size(), !view.message.empty(), !view.hint.empty());
}

// The heights a text too wide for its row is tried at, largest first:
// from `font` down to `smallest` in at most eight even steps, so that a
// question or a hint of any length is drawn whole at one of a few sizes.
std::vector<int> FontSteps(int font, int smallest);

}  // namespace qova
