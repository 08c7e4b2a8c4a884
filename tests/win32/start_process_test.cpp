// Starting the game: a path longer than the system takes is named as such,
// not as a file that is not there.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/base.h"
#include "platform/win32/win32_system.h"

namespace qova::win32 {
namespace {

TEST(StartProcessTest, APathTooLongForTheSystemIsNamed) {
  char temp[MAX_PATH];
  ::GetTempPathA(sizeof temp, temp);
  const std::string folder = std::string(temp) + std::string(250, 'q');
  Win32Processes processes;
  for (const auto& [executable, directory] :
       {std::pair{folder + "\\brambleton.exe", folder}, {std::string(temp) + "brambleton.exe", folder}}) {
    Failure failure;
    EXPECT_FALSE(processes.Start(executable, "Brambleton.exe", directory, &failure));
    EXPECT_EQ(failure.what, "Could not start " + executable);
    EXPECT_NE(failure.reason.find("the path is too long for the system"), std::string::npos) << failure.reason;
  }
}

TEST(StartProcessTest, AProgramThatIsNotThereIsNamedByTheSystem) {
  char temp[MAX_PATH];
  ::GetTempPathA(sizeof temp, temp);
  Win32Processes processes;
  Failure failure;
  EXPECT_FALSE(processes.Start(std::string(temp) + "no-such-game.exe", "no-such-game.exe", temp, &failure));
  EXPECT_EQ(failure.reason.find("too long"), std::string::npos) << failure.reason;
  EXPECT_FALSE(failure.reason.empty());
}

TEST(StartProcessTest, NoCrashBoxesGivesTheModeTheGameInherits) {
  // GoogleTest sets a mode of its own; a cabinet starts with the system's.
  const UINT before = ::SetErrorMode(0);
  Win32Processes processes;
  processes.NoCrashBoxes();
  const UINT mode = ::GetErrorMode();
  ::SetErrorMode(before);
  EXPECT_EQ(mode & (SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS), UINT{SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS});
}

}  // namespace
}  // namespace qova::win32
