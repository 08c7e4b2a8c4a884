// The real qova.exe with the stand-in game in a temporary cabinet folder:
// start-up, the game's command line, attachment, high scores and the end of
// a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

using standin::Probe;
using standin::ProbeClient;
namespace cell = standin::cell;

// The settings editor's window class.
constexpr const char* kEditorClass = "QovaSettings";

// Attachment is done when the window is placed.
bool WaitAttached(const Game& g) {
  bool ok = WaitFor([&] { return StyleStripped(g.window); }, 10000);
  if (!ok) std::printf("game window style %08lx\n", static_cast<unsigned long>(::GetWindowLongA(g.window, GWL_STYLE)));
  return ok;
}

class CabinetRun : public CabinetTest {};

TEST_F(CabinetRun, MissingGameIsReportedAndNothingStarts) {
  Cabinet bare;
  bare.Install("qova.exe");
  for (const char* args : {"", "-settings"}) {
    HANDLE qova = bare.StartQova(args);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = ::FindWindowA("#32770", "Game Exe Missing!")) != nullptr; }))
        << "args '" << args << "'";
    EXPECT_EQ(MessageBoxText(box), "Brambleton not found!");
    EXPECT_EQ(standin::find_window(), nullptr);
    EXPECT_FALSE(FileExists(bare.Path("brambletonfp.exe")));
    EXPECT_TRUE(TaskbarVisible());
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Ends(qova, 5000));
  }
}

TEST_F(CabinetRun, FreePlayCopyIsMadeOnceByteForByte) {
  HANDLE qova = cab.StartQova("-settings");
  ASSERT_TRUE(WaitFor([&] { return FileExists(cab.Path("brambletonfp.exe")); }));
  ::TerminateProcess(qova, 0);
  ::WaitForSingleObject(qova, 5000);
  std::string game = cab.Read("brambleton.exe");
  std::string copy = cab.Read("brambletonfp.exe");
  ASSERT_GE(game.size(), 87416u);
  ASSERT_EQ(copy.size(), game.size());
  EXPECT_EQ(copy.substr(87404, 12), "FREE  PLAY  ");
  EXPECT_EQ(copy.substr(0, 87404), game.substr(0, 87404));
  EXPECT_EQ(copy.substr(87416), game.substr(87416));
  EXPECT_FALSE(FileExists(cab.Path("BrambletonFP.exe.new"))) << "no temporary file is left";

  // An existing copy is used unchanged, whatever it holds: by the time the
  // editor is up, start-up is past the copy.
  cab.Write("brambletonfp.exe", "not a program");
  qova = cab.StartQova("-settings");
  ASSERT_NE(WaitForWindowOf(qova, kEditorClass), nullptr) << "the editor never opened";
  EXPECT_EQ(cab.Read("brambletonfp.exe"), "not a program");
}

TEST_F(CabinetRun, SettingsInCapitalsWithSpacesSelectsTheEditor) {
  HANDLE qova = cab.Start("qova.exe", "qova.exe   -SETTINGS  ");
  ASSERT_NE(WaitForWindowOf(qova, kEditorClass), nullptr) << "the editor never opened";
  EXPECT_EQ(::WaitForSingleObject(qova, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the editor keeps qova running";
  EXPECT_EQ(standin::find_window(), nullptr) << "no game in editor mode";
  EXPECT_TRUE(TaskbarVisible());
}

TEST_F(CabinetRun, GameGetsTheExactCommandLine) {
  struct Case {
    const char* free_play;
    const char* zoom;
    const char* rotation;
    const char* fullscreen;
    const char* line;
  } cases[] = {
      {"False", "100", "0", "False", "Brambleton.exe"},
      {"True", "200", "270", "True", "brambletonfp.exe -zoom=200 -rotate=270 -fullscreen"},
      {"False", "33", "180", "False", "Brambleton.exe -zoom=33 -rotate=180"},
  };
  for (const Case& c : cases) {
    cfg.at(SettingsField::FreePlay) = c.free_play;
    cfg.at(SettingsField::Zoom) = c.zoom;
    cfg.at(SettingsField::Rotation) = c.rotation;
    cfg.at(SettingsField::Fullscreen) = c.fullscreen;
    cab.Write("qova.cfg", cfg.Bytes());
    HANDLE qova = cab.StartQova();
    Game g = WaitForGame();
    ASSERT_NE(g.window, nullptr) << c.line;
    EXPECT_EQ(g.CommandLine(), c.line);
    ::PostMessageA(g.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Ends(qova, 10000));
  }
}

TEST_F(CabinetRun, QovaEndsWithTheGameAndShowsTheTaskbar) {
  cab.Write("qova.cfg", cfg.Bytes());
  HANDLE qova = cab.StartQova();
  Game g = WaitForGame();
  ASSERT_NE(g.window, nullptr);
  ASSERT_TRUE(WaitAttached(g));
  EXPECT_FALSE(TaskbarVisible()) << "hidden during play";
  HANDLE game = ::OpenProcess(SYNCHRONIZE, FALSE, g.pid);
  ASSERT_NE(game, nullptr);
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  ASSERT_EQ(::WaitForSingleObject(game, 10000), WAIT_OBJECT_0);
  LARGE_INTEGER f, a, b;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&a);
  ASSERT_TRUE(Ends(qova, 5000));
  ::QueryPerformanceCounter(&b);
  ::CloseHandle(game);
  double ms = static_cast<double>(b.QuadPart - a.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
  std::printf("qova ended %.2f ms after the game\n", ms);
  // A few milliseconds when the machine is idle; the bound only allows for a
  // busy one, and still catches a qova that stays behind.
  EXPECT_LT(ms, 2000.0);
  EXPECT_TRUE(TaskbarVisible());
}

TEST_F(CabinetRun, AttachmentShapesThePlacesAndPatchesTheGame) {
  cfg.at(SettingsField::Fullscreen) = "True";   // full screen, rotation "0"
  cfg.at(SettingsField::ExtraLives) = " 4 ";    // lives
  cab.Write("qova.cfg", cfg.Bytes());
  cab.Write("HIScore.dat", " 23456 \r\nAAA\r\nBBBBB\r\nCC\r\nD\r\nEEEEEEEEEEEEEEE\r\n 7 \r\n");
  HANDLE qova = cab.StartQova();
  Game g = WaitForGame();
  ASSERT_NE(g.window, nullptr);
  ASSERT_TRUE(WaitAttached(g));
  ASSERT_TRUE(WaitFor([&] { return g.client->cell<std::int16_t>(cell::kLivesSetting) == 4; }));
  // The window is placed once the game has taken its new scale, a little
  // after the rest of the attachment.
  RECT r;
  ASSERT_TRUE(WaitFor([&] { return ::GetWindowRect(g.window, &r) && r.top == -16; }));

  EXPECT_EQ(::GetMenu(g.window), nullptr);
  EXPECT_EQ(g.client->cell<float>(cell::kDisplayScale), 1080.0f / 648.0f);
  auto p = g.client->probe();
  ASSERT_NE(p, nullptr);
  // The game saw Alt+Z, then 2, in that order, and applied the scale.
  std::vector<std::pair<unsigned, unsigned>> downs;
  for (std::uint32_t i = 0; i < p->key_log_count && i < standin::kKeyLogSize; ++i)
    if (p->key_log[i].down) downs.emplace_back(p->key_log[i].vk, p->key_log[i].msg);
  std::vector<unsigned> order;
  for (auto [vk, msg] : downs)
    if (vk == 'Z' || vk == '2') order.push_back(vk);
  EXPECT_EQ(order, (std::vector<unsigned>{'Z', '2'}));
  EXPECT_GE(p->rescale_count, 1u);

  int w = r.right - r.left;
  EXPECT_EQ(r.left, static_cast<int>(std::nearbyint((1920 - w) / 2.0)));

  EXPECT_EQ(g.client->cell<std::int32_t>(cell::kHighScore), 23456);
  // Texts are written without a terminator: a shorter one keeps the tail.
  EXPECT_EQ(g.client->text(cell::high_score_text(0), 15), "AAA   10000");
  EXPECT_EQ(g.client->text(cell::high_score_text(4), 15), "EEEEEEEEEEEEEEE");
  EXPECT_EQ(g.client->cell<std::int16_t>(cell::kCredits), 7);

  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// Escape on the main window: the table is saved from the game, the game gets
// Alt+F4 and closes, the taskbar comes back, qova is gone; the next run
// starts with what was saved.
TEST_F(CabinetRun, EscapeSavesClosesTheGameAndTheNextRunRestoresTheTable) {
  for (const char* free_play : {"False", "True"}) {
    cfg.at(SettingsField::FreePlay) = free_play;
    cfg.at(SettingsField::ExtraLives) = " 5 ";  // written last but one: the sign that attachment is over
    cab.Write("qova.cfg", cfg.Bytes());
    ::DeleteFileA(cab.Path("HIScore.dat").c_str());
    HANDLE qova = cab.StartQova();
    Game g = WaitForGame();
    ASSERT_NE(g.window, nullptr);
    ASSERT_TRUE(WaitAttached(g));
    ASSERT_TRUE(WaitFor([&] { return g.client->cell<std::int16_t>(cell::kLivesSetting) == 5; }));
    ASSERT_TRUE(g.client->set_cell<std::int32_t>(cell::kHighScore, 31337));
    ASSERT_TRUE(g.client->set_text(cell::high_score_text(1), std::string("QOVA\0", 5)));
    ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 5));
    HANDLE game = ::OpenProcess(SYNCHRONIZE, FALSE, g.pid);

    // A real Escape press while the main window has the keyboard.
    ASSERT_TRUE(KeysToMainWindow("Escape"));
    ASSERT_TRUE(Ends(qova, 10000));
    EXPECT_EQ(::WaitForSingleObject(game, 10000), WAIT_OBJECT_0) << "the game closed";
    ::CloseHandle(game);
    EXPECT_TRUE(TaskbarVisible());
    std::string expected_credits = std::string(free_play) == "True" ? " 0 \r\n" : " 5 \r\n";
    std::string saved = cab.Read("HIScore.dat");
    EXPECT_EQ(saved.substr(0, 9), " 31337 \r\n") << free_play;
    EXPECT_NE(saved.find("\r\nQOVA\r\n"), std::string::npos);
    EXPECT_EQ(saved.substr(saved.size() - expected_credits.size()), expected_credits);

    // The next run loads it back.
    qova = cab.StartQova();
    g = WaitForGame();
    ASSERT_NE(g.window, nullptr);
    ASSERT_TRUE(WaitAttached(g));
    ASSERT_TRUE(WaitFor([&] { return g.client->cell<std::int16_t>(cell::kLivesSetting) == 5; }));
    EXPECT_EQ(g.client->cell<std::int32_t>(cell::kHighScore), 31337);
    // Four characters over the fresh game's "OAK    8000": no terminator.
    EXPECT_EQ(g.client->text(cell::high_score_text(1), 15), "QOVA   8000");
    std::int16_t credits = g.client->cell<std::int16_t>(cell::kCredits);
    if (std::string(free_play) == "False") {
      EXPECT_EQ(credits, 5);
    }
    ::PostMessageA(g.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Ends(qova, 10000));
  }
}

}  // namespace
}  // namespace qova::e2e
