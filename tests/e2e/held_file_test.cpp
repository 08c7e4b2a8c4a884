// The real qova.exe under Wine with qova.cfg or HIScore.dat held open,
// unshared, by another program at its start, as a virus scanner at boot
// does: this test process holds the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

namespace cell = standin::cell;

// qova's box (titled "qova"), once it shows.
HWND WaitForBox(HANDLE qova, int ms) {
  const DWORD pid = ::GetProcessId(qova);
  HWND box = nullptr;
  WaitFor([&] {
    HWND w = ::FindWindowA("#32770", "qova");
    DWORD owner = 0;
    if (w) ::GetWindowThreadProcessId(w, &owner);
    return owner == pid && (box = w) != nullptr;
  }, ms);
  return box;
}

bool PressEscape() {
  HWND main = ::FindWindowA("QovaMain", nullptr);
  if (!main) return false;
  ::SetForegroundWindow(main);
  if (!WaitFor([&] { return ::GetForegroundWindow() == main; }, 3000)) return false;
  return XKeyTo(main, "Escape");
}

class HeldFile : public CabinetTest {};

// Held for 3 s: qova waits for it, then runs the game on the file's
// settings and the file's table, and the log says it waited.
TEST_F(HeldFile, AFileHeldForAFewSecondsAtStartIsReadOnceItIsFree) {
  const char* files[] = {"qova.cfg", "HIScore.dat"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    cfg.at(SettingsField::ExtraLives) = " 4 ";  // written after the table, the sign that attachment is over
    cab.Write("qova.cfg", cfg.Bytes());
    const std::string table = " 23456 \r\nAAA\r\nBBB\r\nCCC\r\nDDD\r\nEEE\r\n 7 \r\n";
    cab.Write("HIScore.dat", table);
    ::DeleteFileW(Wide(cab.Path("qova.log")).c_str());

    Held held(cab.Path(file));
    ASSERT_TRUE(held.holds());
    HANDLE qova = cab.StartQova();
    ASSERT_TRUE(WaitFor([&] { return Logged(cab.Path(file) + " is in use by another program"); }, 10000))
        << cab.Read("qova.log");
    const auto seen = std::chrono::steady_clock::now();
    ::Sleep(2500);
    EXPECT_EQ(standin::find_window(), nullptr) << "nothing starts while the file is held";
    EXPECT_TRUE(TaskbarVisible());
    held.Release();

    Game g = WaitForAttachedGame(4);
    ASSERT_TRUE(g) << cab.Read("qova.log");
    EXPECT_GE(std::chrono::steady_clock::now() - seen, std::chrono::milliseconds(2500));
    EXPECT_EQ(g.client->cell<std::int32_t>(cell::kHighScore), 23456) << "the file's table";
    EXPECT_EQ(g.client->text(cell::high_score_text(0), 15).substr(0, 3), "AAA");
    EXPECT_EQ(g.client->cell<std::int16_t>(cell::kCredits), 7);
    EXPECT_TRUE(Logged("for another program to let go of the files; start-up goes on")) << cab.Read("qova.log");

    ASSERT_TRUE(PressEscape());
    ASSERT_TRUE(Ends(qova, 10000));
    EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
    EXPECT_FALSE(FileExists(cab.Path("HIScore.bad"))) << "nothing set aside";
    EXPECT_EQ(cab.Read("HIScore.dat").rfind(" 23456 \r\nAAA", 0), 0u) << "the table kept";
    Cabinet::KillGames();
  }
}

// Held past the wait: a box says the file is in use, not damaged, and the
// program ends with its own code; nothing was started or changed.
TEST_F(HeldFile, AFileHeldForGoodIsNamedAsInUseWithItsCode) {
  const struct {
    const char* name;
    const char* arguments;
  } cases[] = {
      {"the cabinet", ""},
      {"the editor", "-settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cab.Write("qova.cfg", cfg.Bytes());
    Held held(cab.Path("qova.cfg"));
    ASSERT_TRUE(held.holds());
    const auto started = std::chrono::steady_clock::now();
    HANDLE qova = cab.StartQova(c.arguments);
    HWND box = WaitForBox(qova, 20000);
    ASSERT_TRUE(box) << cab.Read("qova.log");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "it waited first";
    const std::string text = MessageBoxText(box);
    EXPECT_NE(text.find(cab.Path("qova.cfg")), std::string::npos) << text;
    EXPECT_NE(text.find("qova.cfg is in use: another program holds it open"), std::string::npos) << text;
    EXPECT_EQ(text.find("damaged"), std::string::npos) << text;
    EXPECT_EQ(text.find("cannot be used"), std::string::npos) << text;
    EXPECT_TRUE(TaskbarVisible()) << "the taskbar is never hidden";
    EXPECT_EQ(standin::find_window(), nullptr) << "no game is started";
    EXPECT_EQ(::FindWindowA(nullptr, "Brambleton Settings"), nullptr) << "no editor opens";

    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(Ends(qova, 5000));
    EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kFileInUse));
    EXPECT_TRUE(Logged("failure: Could not read " + cab.Path("qova.cfg") + ": qova.cfg is in use"))
        << cab.Read("qova.log");
    held.Release();
    EXPECT_EQ(cab.Read("qova.cfg"), cfg.Bytes()) << "kept byte for byte";
  }
}

}  // namespace
}  // namespace qova::e2e
