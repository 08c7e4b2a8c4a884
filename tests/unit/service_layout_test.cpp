// The service menu's layout on the cabinet's screen: sized from the screen's
// height, from a 640x480 monitor to a 4K TV, a turned monitor and a view
// too long for the usual size.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "control/service_layout.h"

namespace qova {
namespace {

std::string Text(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

struct Case {
  const char* name;
  Rect screen;
  std::size_t lines;
  bool message, hint;
  // What the layout must give.
  Rect panel;
  int line_font, title_font, line_height;
};

TEST(ServiceLayoutTest, SizesFollowTheScreensHeight) {
  const Case cases[] = {
      // A line is 480 / 14 high; the panel is 1.2 of the height wide, centred.
      {"640x480", {0, 0, 640, 480}, 4, false, true, {32, 107, 608, 373}, 24, 34, 34},
      {"1920x1080", {0, 0, 1920, 1080}, 4, false, true, {312, 241, 1608, 839}, 54, 77, 77},
      {"3840x2160", {0, 0, 3840, 2160}, 4, false, true, {624, 482, 3216, 1678}, 108, 154, 154},
      // A second monitor of 1280x1024 right of the first: its own 4:3 area.
      {"1280x1024 beside", {1920, 0, 3200, 1024}, 4, true, true, {1984, 203, 3136, 820}, 48, 69, 69},
      // Turned for an upright game: sized as the 4:3 area of its width.
      {"720x1280 turned", {0, 0, 720, 1280}, 4, false, true, {36, 490, 684, 789}, 27, 39, 38},
      // 20 lines and a question do not fit at 1080 / 14: smaller, not cut.
      {"20 lines", {0, 0, 1920, 1080}, 20, true, true, {312, 21, 1608, 1058}, 29, 41, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ServiceLayout l = LayOutService(c.screen, c.lines, c.message, c.hint);
    EXPECT_EQ(Text(l.panel), Text(c.panel));
    EXPECT_EQ(l.line_font, c.line_font);
    EXPECT_EQ(l.title_font, c.title_font);
    ASSERT_EQ(l.lines.size(), c.lines);
    EXPECT_EQ(l.lines[0].bottom - l.lines[0].top, c.line_height);
    // The note and the hint are smaller than a line's words, never tiny.
    EXPECT_LT(l.note_font, l.line_font);
    EXPECT_LT(l.hint_font, l.line_font);
    EXPECT_GE(l.note_font * 2, l.line_font);

    // All of it on the screen, and inside the panel: title, the lines one
    // under the other without a gap, the message, the hint.
    EXPECT_GE(l.panel.left, c.screen.left);
    EXPECT_GE(l.panel.top, c.screen.top);
    EXPECT_LE(l.panel.right, c.screen.right);
    EXPECT_LE(l.panel.bottom, c.screen.bottom);
    const int height = l.panel.bottom - l.panel.top, width = l.panel.right - l.panel.left;
    int y = l.title.bottom;
    EXPECT_GT(l.title.top, 0);
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
      SCOPED_TRACE(i);
      if (i > 0) EXPECT_EQ(l.lines[i].top, l.lines[i - 1].bottom);
      else EXPECT_GT(l.lines[i].top, y);
      EXPECT_EQ(l.lines[i].left, l.border);
      EXPECT_EQ(l.lines[i].right, width - l.border);
      y = l.lines[i].bottom;
    }
    EXPECT_EQ(l.message == Rect{}, !c.message);
    if (c.message) {
      EXPECT_GT(l.message.top, y);
      y = l.message.bottom;
    }
    EXPECT_EQ(l.hint == Rect{}, !c.hint);
    if (c.hint) {
      EXPECT_GT(l.hint.top, y);
      y = l.hint.bottom;
    }
    EXPECT_LT(y, height);
  }
}

TEST(ServiceLayoutTest, TheViewsShapeDecidesTheRows) {
  ServiceView view;
  view.title = "Service";
  view.lines = {{"Dip switches", "", "", true}, {"Audits", "", "", false}};
  view.hint = "Up/Down choose, Jump opens, Fix It closes";
  const Rect screen{0, 0, 1920, 1080};
  EXPECT_EQ(LayOutService(screen, view).lines.size(), 2u);
  EXPECT_EQ(LayOutService(screen, view).message, Rect{});
  view.message = "Exit to the desktop? Jump again confirms";
  const ServiceLayout asked = LayOutService(screen, view);
  EXPECT_NE(asked.message, Rect{});
  // A question makes the panel taller by its row, the lines keep their size.
  EXPECT_GT(asked.panel.bottom - asked.panel.top,
            LayOutService(screen, 2, false, true).panel.bottom - LayOutService(screen, 2, false, true).panel.top);
  EXPECT_EQ(asked.line_font, LayOutService(screen, 2, false, true).line_font);
}

TEST(ServiceLayoutTest, NoScreenNoPanel) {
  for (const Rect& screen : {Rect{}, Rect{100, 100, 100, 900}, Rect{0, 0, 640, -480}}) {
    const ServiceLayout l = LayOutService(screen, 4, true, true);
    EXPECT_EQ(l.panel, Rect{});
    EXPECT_TRUE(l.lines.empty());
  }
}

TEST(ServiceLayoutTest, ATooWideTextIsTriedAtAFewSmallerSizes) {
  struct Steps {
    int font, smallest;
    std::vector<int> want;
  };
  const Steps cases[] = {
      {54, 39, {54, 52, 50, 48, 46, 45, 43, 41, 39}},  // a question at 1920x1080, down to the note's size
      {24, 17, {24, 23, 22, 21, 20, 19, 18, 17}},  // at 640x480: a height once
      {3, 1, {3, 2, 1}},
      {10, 10, {10}},
      {10, 40, {10}},  // never larger than the line's own
      {5, 0, {5, 4, 3, 2, 1}},
  };
  for (const Steps& c : cases) {
    SCOPED_TRACE(std::to_string(c.font) + " to " + std::to_string(c.smallest));
    EXPECT_EQ(FontSteps(c.font, c.smallest), c.want);
  }
}

}  // namespace
}  // namespace qova
