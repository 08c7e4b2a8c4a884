// The desktop stays hidden while the game runs: a taskbar shown again, or
// one that appears, is hidden within a second, and shown again at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "control/app.h"
#include "tests/common/default_config.h"
#include "tests/unit/fake_cabinet.h"

namespace qova {
namespace {

using cabinet::FakeCabinet;
using cabinet::kTaskbar;

// Runs a fake cabinet with a taskbar and a Start button, adds a second taskbar midway, and checks
// that each one is hidden soon after it shows. The run has to notice by itself, as the test only
// changes window records and lets the fake's clock run. Ending the run must bring all three back.
constexpr Hwnd kStartButton = 501, kSecondTaskbar = 502;

TEST(TaskbarTest, ATaskbarShownAgainOrNewIsHiddenWithinASecond) {
  FakeCabinet cab;
  cab.sys.windows[kStartButton] = {"Button", "Start", 9, 0, false, true, {0, 1040, 40, 1080}};
  cab.Config(fixtures::ConfigLines{}.Bytes());
  ASSERT_TRUE(cab.StartAndAttach());
  ASSERT_FALSE(cab.TaskbarVisible());
  ASSERT_FALSE(cab.sys.windows[kStartButton].visible);
  struct Shown {
    const char* what;
    Hwnd window;
  } shown[] = {
      {"the taskbar shown again by another program", kTaskbar},
      {"the Start button shown again", kStartButton},
      {"the taskbar shown again once more", kTaskbar},
      {"a second taskbar, new", kSecondTaskbar},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.what);
    // The second taskbar has no entry until this pass, so it is entered whole; the others exist
    // already and only have their visible flag raised.
    if (s.window == kSecondTaskbar)
      cab.sys.windows[kSecondTaskbar] = {"Shell_TrayWnd", "", 9, 0, false, true, {1920, 1040, 3840, 1080}};
    else
      cab.sys.windows[s.window].visible = true;
    const std::int64_t shown_ms = cab.sys.now_ms;
    ASSERT_TRUE(cab.RunUntil([&] { return !cab.sys.windows[s.window].visible; }));
    EXPECT_LT(cab.sys.now_ms - shown_ms, 1000);
    EXPECT_EQ(cab.sys.windows[s.window].rect.left, s.window == kSecondTaskbar ? 1920 : 0) << "never moved";
  }
  EXPECT_TRUE(cab.sys.Logged("taskbar: the taskbar was shown again while the game runs"));
  // Four showings, each hidden in under 1000 ms, fit in about 4 seconds, so one line a minute
  // leaves a single line for all of them.
  EXPECT_EQ(std::count_if(cab.sys.journal.begin(), cab.sys.journal.end(),
                          [](const std::string& line) { return line.find("taskbar: ") != std::string::npos; }),
            1)
      << "told once a minute at most";

  cab.app.KeyDown(27);
  ASSERT_EQ(cab.sys.Run(cab.app), Code(ExitCode::kOrderly));
  for (Hwnd w : {kTaskbar, kStartButton, kSecondTaskbar}) EXPECT_TRUE(cab.sys.windows[w].visible) << w;
}

}  // namespace
}  // namespace qova
