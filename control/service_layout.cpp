#include "control/service_layout.h"

#include <algorithm>
#include <cmath>

namespace qova {

namespace {

// The panel's rows in quarters of a line, top to bottom.
constexpr int kPad = 2, kTitle = 6, kGap = 1, kLine = 4, kMessage = 4, kHint = 3;
// The most of the screen's height the panel takes.
constexpr double kMostOfHeight = 0.96;

int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

ServiceLayout LayOutService(const Rect& screen, std::size_t lines, bool message, bool hint) {
  ServiceLayout out;
  const ScreenSize size = SizeOf(screen);
  if (size.width <= 0 || size.height <= 0) return out;
  const double base = std::min<double>(size.height, size.width * 3.0 / 4.0);
  const int quarters = kPad + kTitle + kGap + static_cast<int>(lines) * kLine + (message ? kGap + kMessage : 0) +
                       (hint ? kGap + kHint : 0) + kPad;
  // A line's height; smaller when the view would not fit otherwise.
  const double line = std::min(base / kServiceLinesPerScreen, size.height * kMostOfHeight * kLine / quarters);
  // Every edge from its distance in quarters from the top, so that no
  // rounding adds up down the panel.
  auto y = [&](int q) { return Round(q * line / kLine); };

  const int width = std::min(size.width, Round(base * 1.2));
  const int height = y(quarters);
  out.panel.left = screen.left + (size.width - width) / 2;
  out.panel.top = screen.top + (size.height - height) / 2;
  out.panel.right = out.panel.left + width;
  out.panel.bottom = out.panel.top + height;
  out.border = std::max(1, Round(line / 16));
  out.margin = Round(line / 2);
  out.title_font = std::max(1, Round(line));
  out.line_font = std::max(1, Round(line * 0.7));
  out.note_font = std::max(1, Round(line * 0.5));
  out.hint_font = std::max(1, Round(line * 0.55));

  const int inner_left = out.border, inner_right = width - out.border;
  int q = kPad;
  out.title = {inner_left, y(q), inner_right, y(q + kTitle)};
  q += kTitle + kGap;
  for (std::size_t i = 0; i < lines; ++i, q += kLine) out.lines.push_back({inner_left, y(q), inner_right, y(q + kLine)});
  if (message) {
    q += kGap;
    out.message = {inner_left, y(q), inner_right, y(q + kMessage)};
    q += kMessage;
  }
  if (hint) {
    q += kGap;
    out.hint = {inner_left, y(q), inner_right, y(q + kHint)};
  }
  return out;
}

std::vector<int> FontSteps(int font, int smallest) {
  smallest = std::max(1, std::min(smallest, font));
  std::vector<int> steps;
  constexpr int kSteps = 8;
  for (int i = 0; i <= kSteps; ++i) {
    const int h = font - Round(static_cast<double>(font - smallest) * i / kSteps);
    if (steps.empty() || h < steps.back()) steps.push_back(h);
  }
  return steps;
}

}  // namespace qova
