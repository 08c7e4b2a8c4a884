// The desktop stays hidden while the game runs, with the real qova.exe and
// the stand-in game under Wine: the taskbar shown again by another program,
// or by Wine's explorer after the screen changed its mode, is hidden again
// within a second.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

constexpr std::int16_t kLives = 5;  // written at attachment: the sign that it is over

class Desktop : public CabinetTest {
 protected:
  void Start() {
    cfg.at(SettingsField::ExtraLives) = " 5 ";
    cab.Write("qova.cfg", cfg.Bytes());
    qova = cab.StartQova();
    game = WaitForAttachedGame(kLives);
    ASSERT_TRUE(game);
    ASSERT_NE(Taskbar(), nullptr) << "Wine's desktop has a taskbar";
    ASSERT_TRUE(WaitFor([] { return !TaskbarVisible(); }, 5000)) << "hidden as the run starts";
  }
  // Watches the taskbar for `ms`: the longest it stayed shown, in ms.
  int LongestShown(int ms) {
    int longest = 0;
    DWORD shown_since = 0;
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < static_cast<DWORD>(ms);) {
      const DWORD now = ::GetTickCount();
      if (TaskbarVisible()) {
        if (!shown_since) shown_since = now;
        longest = std::max(longest, static_cast<int>(now - shown_since));
      } else {
        shown_since = 0;
      }
      ::Sleep(5);
    }
    return longest;
  }
  void TearDown() override {
    if (qova && ::WaitForSingleObject(qova, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(qova, 0);
      ::WaitForSingleObject(qova, 5000);
    }
    CabinetTest::TearDown();
  }

  HANDLE qova = nullptr;
  Game game;
};

TEST_F(Desktop, ATaskbarShownAgainByAnotherProgramIsHiddenAgainWithinASecond) {
  Start();
  for (int time = 0; time < 3; ++time) {
    SCOPED_TRACE(time);
    ::ShowWindow(Taskbar(), SW_SHOWNA);
    ASSERT_TRUE(WaitFor([] { return TaskbarVisible(); }, 2000)) << "shown";
    const DWORD shown = ::GetTickCount();
    EXPECT_TRUE(WaitFor([] { return !TaskbarVisible(); }, 1000))
        << "still shown " << ::GetTickCount() - shown << " ms later";
  }
  EXPECT_TRUE(Logged("taskbar: the taskbar was shown again while the game runs")) << cab.Read("qova.log");
  EXPECT_EQ(LongestShown(1000), 0) << "and it stays hidden";
  ASSERT_TRUE(KeysToMainWindow("Escape"));
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_TRUE(TaskbarVisible()) << "shown again at the end";
}

TEST_F(Desktop, TheTaskbarStaysHiddenAfterTheScreenChangesItsMode) {
  Start();
  DisplayModeBack mode_back;
  for (const auto& [width, height] : {std::pair{1280, 720}, {1920, 1080}}) {
    SCOPED_TRACE(width);
    ASSERT_EQ(ChangeScreenMode(width, height), DISP_CHANGE_SUCCESSFUL);
    const std::string placed = "display: the screen changed, now " + std::to_string(width) + "x" +
                               std::to_string(height);
    // Until qova has followed the change, and a second beyond it.
    int longest = 0;
    ASSERT_TRUE(WaitFor([&] {
      longest = std::max(longest, LongestShown(100));
      return Logged(placed);
    }, 10000)) << cab.Read("qova.log");
    longest = std::max(longest, LongestShown(1500));
    EXPECT_LT(longest, 1000) << "the taskbar stayed shown for " << longest << " ms";
    EXPECT_FALSE(TaskbarVisible()) << cab.Read("qova.log");
  }
  ASSERT_TRUE(KeysToMainWindow("Escape")) << cab.Read("qova.log");
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_TRUE(TaskbarVisible());
}

}  // namespace
}  // namespace qova::e2e
