// The real qova.exe under Wine with the input an operator's cabinet may
// hold: no qova.cfg, a damaged one, a HIScore.dat with other line ends or
// none at all, and a cabinet folder whose name lies outside the system's
// ANSI code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

namespace cell = standin::cell;

// Above any top score a table holds.
constexpr std::int32_t kPlayerScore = 900000000;

// Waits until qova's poll runs, the sign that attachment is over: it raises
// the top score to a player's score above it.
bool WaitPolling(const Game& g) {
  g.client->set_cell<std::int32_t>(cell::kPlayer1Score, kPlayerScore);
  return WaitFor([&] { return g.client->cell<std::int32_t>(cell::kHighScore) == kPlayerScore; }, 10000);
}

// A real Escape on qova's main window.
bool PressEscape() {
  HWND main = ::FindWindowA("QovaMain", nullptr);
  if (!main) return false;
  ::SetForegroundWindow(main);
  if (!WaitFor([&] { return ::GetForegroundWindow() == main; }, 3000)) return false;
  return XKeyTo(main, "Escape");
}

std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

class BadInput : public CabinetTest {};

TEST_F(BadInput, NoSettingsFileRunsOnTheEditorsDefaultsAndEscapeEndsTheRun) {
  HANDLE qova = cab.StartQova();
  Game g = WaitForGame();
  ASSERT_TRUE(g);
  EXPECT_EQ(g.CommandLine(), "Brambleton.exe");
  const std::int16_t own_lives = g.client->cell<std::int16_t>(cell::kLivesSetting);
  ASSERT_TRUE(WaitPolling(g)) << "qova never took the game over";
  EXPECT_EQ(g.client->cell<std::int16_t>(cell::kLivesSetting), own_lives) << "the game keeps its own lives";
  EXPECT_FALSE(TaskbarVisible());

  ASSERT_TRUE(PressEscape());
  ASSERT_TRUE(Ends(qova, 10000)) << "Escape, the default exit key, ends the run";
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_FALSE(FileExists(cab.Path("qova.cfg"))) << "no settings file is made";
  EXPECT_TRUE(Logged("the game runs on the editor's defaults")) << cab.Read("qova.log");
}

TEST_F(BadInput, SettingsThatCannotBeUsedAreNamedAndNothingStarts) {
  Config cut;
  cut.lines.resize(3);
  std::mt19937 random(12);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  const struct {
    const char* name;
    std::string bytes;
    const char* line;  // named in the box
  } cases[] = {
      {"cut short after three lines", cut.Bytes(), "lines 4 to 32"},
      {"random bytes", noise, "line 1, KeyS1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cab.Write("qova.cfg", c.bytes);
    HANDLE qova = cab.StartQova();
    const DWORD pid = ::GetProcessId(qova);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      HWND w = ::FindWindowA("#32770", "qova");
      DWORD owner = 0;
      if (w) ::GetWindowThreadProcessId(w, &owner);
      return owner == pid && (box = w) != nullptr;
    }, 15000)) << "no message box";
    const std::string text = MessageBoxText(box);
    EXPECT_NE(text.find(cab.Path("qova.cfg")), std::string::npos) << text;
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_NE(text.find("Settings.exe"), std::string::npos) << text;
    EXPECT_TRUE(TaskbarVisible()) << "the taskbar is never hidden";
    EXPECT_EQ(standin::find_window(), nullptr) << "no game is started";

    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(Ends(qova, 5000));
    EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kBadSettings));
    EXPECT_EQ(standin::find_window(), nullptr);
    EXPECT_FALSE(FileExists(cab.Path("brambletonfp.exe"))) << "nothing was done with the settings";
    EXPECT_EQ(cab.Read("qova.cfg"), c.bytes) << "kept byte for byte";
  }
}

// qova.cfg as a person's text editor leaves it: a UTF-8 byte-order mark,
// LF alone at each line's end and blanks before it. qova runs on what it
// says, and leaves the file as it is.
TEST_F(BadInput, SettingsWithAByteOrderMarkLfEndsAndEndBlanksRun) {
  cfg.at(SettingsField::Zoom) = "50";  // on the game's command line
  cfg.at(SettingsField::ExtraLives) = " 4 ";  // written after the table, the sign that attachment is over
  std::string bytes = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < cfg.lines.size(); ++i) bytes += cfg.lines[i] + (i % 2 ? " \t" : "  ") + "\n";
  cab.Write("qova.cfg", bytes);

  HANDLE qova = cab.StartQova();
  Game g = WaitForAttachedGame(4);
  ASSERT_TRUE(g) << cab.Read("qova.log");
  EXPECT_EQ(g.CommandLine(), "Brambleton.exe -zoom=50");
  ASSERT_TRUE(WaitPolling(g));

  ASSERT_TRUE(PressEscape()) << "Escape, line 11's exit key";
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), 0u);
  EXPECT_EQ(cab.Read("qova.cfg"), bytes) << "the file stays as it is";
  EXPECT_FALSE(Logged("cannot be used")) << cab.Read("qova.log");
}

// qova.cfg as older Notepad saves "Unicode": UTF-16, little end first, with
// its byte-order mark. qova runs on what it says, and leaves it as it is.
TEST_F(BadInput, SettingsSavedAsUtf16Run) {
  cfg.at(SettingsField::Zoom) = "50";  // on the game's command line
  cfg.at(SettingsField::ExtraLives) = " 4 ";  // written after the table, the sign that attachment is over
  const std::wstring wide = Wide(cfg.Bytes());
  const std::string bytes =
      "\xFF\xFE" + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
  cab.Write("qova.cfg", bytes);

  HANDLE qova = cab.StartQova();
  Game g = WaitForAttachedGame(4);
  ASSERT_TRUE(g) << cab.Read("qova.log");
  EXPECT_EQ(g.CommandLine(), "Brambleton.exe -zoom=50");
  ASSERT_TRUE(WaitPolling(g));
  ASSERT_TRUE(PressEscape());
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), 0u);
  EXPECT_EQ(cab.Read("qova.cfg"), bytes) << "the file stays as it is";
  EXPECT_FALSE(Logged("cannot be used")) << cab.Read("qova.log");
}

// A folder named qova.cfg holds no settings: the game runs on the editor's
// defaults, and the log names the folder for what it is.
TEST_F(BadInput, AFolderWhereQovaCfgShouldBeIsNamedAsSuch) {
  ASSERT_TRUE(::CreateDirectoryW(Wide(cab.Path("qova.cfg")).c_str(), nullptr));
  HANDLE qova = cab.StartQova();
  Game g = WaitForGame();
  ASSERT_TRUE(g);
  ASSERT_TRUE(WaitPolling(g));
  ASSERT_TRUE(PressEscape());
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), 0u);
  EXPECT_TRUE(Logged(cab.Path("qova.cfg") + " is a folder, not a file: the game runs on the editor's defaults"))
      << cab.Read("qova.log");
  EXPECT_FALSE(Logged("no " + cab.Path("qova.cfg"))) << cab.Read("qova.log");
}

TEST_F(BadInput, ScoreFileWithLfAloneLoads) {
  cfg.at(SettingsField::ExtraLives) = " 4 ";  // written after the table: the sign that attachment is over
  cab.Write("qova.cfg", cfg.Bytes());
  cab.Write("HIScore.dat", " 23456 \nAAA\nBBBBB\nCC\nD\nEEEEEEEEEEEEEEE\n 7 \n");
  HANDLE qova = cab.StartQova();
  Game g = WaitForAttachedGame(4);
  ASSERT_TRUE(g);
  EXPECT_EQ(g.client->cell<std::int32_t>(cell::kHighScore), 23456);
  EXPECT_EQ(g.client->text(cell::high_score_text(0), 15).substr(0, 3), "AAA");
  EXPECT_EQ(g.client->text(cell::high_score_text(1), 15).substr(0, 5), "BBBBB");
  EXPECT_EQ(g.client->text(cell::high_score_text(4), 15), "EEEEEEEEEEEEEEE");
  EXPECT_EQ(g.client->cell<std::int16_t>(cell::kCredits), 7);
  EXPECT_FALSE(FileExists(cab.Path("HIScore.bad")));
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// HIScore.dat as many editors leave it: a UTF-8 byte-order mark, LF alone
// and blanks at the ends of lines. The game gets its table, nothing is set
// aside, and the next save writes the usual form.
TEST_F(BadInput, ScoreFileInAnEditorsFormLoadsAndIsSavedInTheUsualForm) {
  cfg.at(SettingsField::ExtraLives) = " 4 ";  // written after the table: the sign that attachment is over
  cab.Write("qova.cfg", cfg.Bytes());
  cab.Write("HIScore.dat", "\xEF\xBB\xBF 23456 \t\nAAA\nBBBBB\nCC\nD\nEEE\n 7 \n");
  HANDLE qova = cab.StartQova();
  Game g = WaitForAttachedGame(4);
  ASSERT_TRUE(g) << cab.Read("qova.log");
  EXPECT_EQ(g.client->cell<std::int32_t>(cell::kHighScore), 23456);
  EXPECT_EQ(g.client->text(cell::high_score_text(0), 15).substr(0, 3), "AAA");
  EXPECT_EQ(g.client->text(cell::high_score_text(1), 15).substr(0, 5), "BBBBB");
  EXPECT_EQ(g.client->cell<std::int16_t>(cell::kCredits), 7);

  ASSERT_TRUE(WaitPolling(g)) << "a new top score, which qova saves";
  ASSERT_TRUE(PressEscape());
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), 0u);
  const std::string saved = cab.Read("HIScore.dat");
  EXPECT_EQ(saved.substr(0, 3), " " + std::to_string(kPlayerScore).substr(0, 2)) << "no mark";
  const std::vector<std::string> lines = CrLfLines(saved);
  ASSERT_EQ(lines.size(), 7u) << saved;
  EXPECT_EQ(lines[1].substr(0, 3), "AAA");
  EXPECT_EQ(lines[2].substr(0, 5), "BBBBB");
  EXPECT_EQ(saved.find('\n'), saved.find("\r\n") + 1) << "CR LF";
  EXPECT_FALSE(FileExists(cab.Path("HIScore.bad")));
}

TEST_F(BadInput, ScoreFileThatIsNoTableIsSetAsideAndTheGamesTableSavedAtExit) {
  cab.Write("qova.cfg", Config().Bytes());
  std::string garbage(2000, '\0');
  std::mt19937 random(7);
  for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
  cab.Write("HIScore.dat", garbage);
  cab.Write("HIScore.bad", "an older one");
  HANDLE qova = cab.StartQova();
  Game g = WaitForGame();
  ASSERT_TRUE(g);
  ASSERT_TRUE(WaitPolling(g));
  EXPECT_EQ(cab.Read("HIScore.bad"), garbage) << "set aside byte for byte, replacing the older one";
  // The stand-in's own table, untouched by the garbage.
  const std::vector<std::string> texts = {"BRM   10000", "OAK    8000", "ELM    6000", "IVY    4000", "ASH    2000"};
  for (std::uint32_t slot = 0; slot < 5; ++slot)
    EXPECT_EQ(g.client->text(cell::high_score_text(slot), 15), texts[slot]) << "slot " << slot;

  ASSERT_TRUE(PressEscape());
  ASSERT_TRUE(Ends(qova, 10000));
  const std::vector<std::string> saved = CrLfLines(cab.Read("HIScore.dat"));
  ASSERT_EQ(saved.size(), 7u) << cab.Read("HIScore.dat");
  EXPECT_EQ(saved[0], " " + std::to_string(kPlayerScore) + " ");
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(saved[i + 1], texts[i]) << "line " << i + 2;
  EXPECT_EQ(cab.Read("HIScore.bad"), garbage);
  EXPECT_TRUE(Logged("HIScore.dat is not a high-score table")) << cab.Read("qova.log");
}

TEST_F(BadInput, CabinetInAFolderNamedOutsideTheAnsiCodePageRunsAndSaves) {
  Cabinet named("Кабинет 日本");
  named.InstallGameAndFrontEnd();
  named.Write("qova.cfg", Config().Bytes());
  HANDLE qova = named.StartQova();
  Game g = WaitForGame();
  ASSERT_TRUE(g) << "the game did not start";
  EXPECT_EQ(g.CommandLine(), "Brambleton.exe");
  ASSERT_TRUE(WaitPolling(g));

  ASSERT_TRUE(PressEscape());
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  const std::vector<std::string> saved = CrLfLines(named.Read("HIScore.dat"));
  ASSERT_EQ(saved.size(), 7u);
  EXPECT_EQ(saved[0], " " + std::to_string(kPlayerScore) + " ");
  EXPECT_TRUE(FileExists(named.Path("brambletonfp.exe"))) << "the free-play copy beside the game";
  EXPECT_NE(named.Read("qova.log").find(named.folder()), std::string::npos) << "the log names the folder";
}

TEST_F(BadInput, SettingsExeInAFolderNamedOutsideTheAnsiCodePageOpensTheEditor) {
  Cabinet named("Кабинет 日本");
  named.InstallGameAndFrontEnd();
  named.Install("Settings.exe");
  HANDLE settings = named.Start("Settings.exe", "Settings.exe");
  ASSERT_TRUE(Ends(settings, 10000));
  EXPECT_EQ(ExitCodeOf(settings), 0u) << "Settings.exe started the qova.exe beside it";
  HWND editor = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (editor = ::FindWindowA("QovaSettings", nullptr)) != nullptr; }, 15000));
  if (editor) ::PostMessageA(editor, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(WaitFor([] { return ::FindWindowA("QovaSettings", nullptr) == nullptr; }, 5000));
}

}  // namespace
}  // namespace qova::e2e
