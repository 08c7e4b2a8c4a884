// Every way a cabinet's run ends, with the real qova.exe and the stand-in
// game under Wine: the scores on disk, the game gone, the taskbar shown and
// a named reason in qova.log.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

namespace cell = standin::cell;

constexpr std::int16_t kLives = 5;  // written at attachment: the sign that it is over

BOOL CALLBACK CountGameWindow(HWND w, LPARAM count) {
  char name[64] = {};
  ::GetClassNameA(w, name, sizeof name);
  if (std::string(name) == standin::kWindowClass) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int GameWindows() {
  int games = 0;
  ::EnumWindows(CountGameWindow, reinterpret_cast<LPARAM>(&games));
  return games;
}

class RunEnd : public CabinetTest {
 protected:
  // After qova was killed: a new qova closes the game left running (saved
  // first) and attaches a game of its own.
  Game StartAgainOverTheGameLeftBehind() {
    HANDLE left_over = game;
    game = nullptr;
    qova = cab.StartQova();
    EXPECT_TRUE(Ends(left_over, 15000)) << "the game left behind is closed";
    ::CloseHandle(left_over);
    return WaitForAttachedGame(kLives);
  }

  void SetUp() override {
    CabinetTest::SetUp();
    cfg.at(SettingsField::ExtraLives) = " 5 ";
  }

  // qova started with the configuration, and its game attached.
  Game StartAndAttach(const std::string& arguments = "") {
    cab.Write("qova.cfg", cfg.Bytes());
    qova = cab.StartQova(arguments);
    Game g = WaitForAttachedGame(kLives);
    if (g) game = ::OpenProcess(SYNCHRONIZE, FALSE, g.pid);
    return g;
  }
  // A player's record, as the game holds it.
  static void PokeRecord(const Game& g) {
    ASSERT_TRUE(g.client->set_cell<std::int32_t>(cell::kHighScore, 31337));
    ASSERT_TRUE(g.client->set_text(cell::high_score_text(1), std::string("QOVA\0", 5)));
    ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 4));
  }
  bool HoldsTheRecord() {
    const std::string saved = cab.Read("HIScore.dat");
    return saved.rfind(" 31337 \r\n", 0) == 0 && saved.find("\r\nQOVA\r\n") != std::string::npos &&
           saved.size() > 6 && saved.substr(saved.size() - 5) == " 4 \r\n";
  }
  // A message box of qova's, once it is up.
  HWND WaitForBox(const char* title = "qova", int ms = 15000) {
    HWND box = nullptr;
    WaitFor([&] { return (box = ::FindWindowA("#32770", title)) != nullptr; }, ms);
    return box;
  }
  void CloseGameAfterwards() {
    if (game) {
      ::WaitForSingleObject(game, 0);
      ::CloseHandle(game);
      game = nullptr;
    }
  }

  HANDLE qova = nullptr;
  HANDLE game = nullptr;
};

// Wine's own end of session: every program with a window is asked, told,
// and then ended.
void EndWineSession() {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  char line[] = "wineboot.exe -e -s";
  ASSERT_TRUE(::CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ::CloseHandle(pi.hThread);
  EXPECT_TRUE(Ends(pi.hProcess, 60000));
  ::CloseHandle(pi.hProcess);
}

TEST_F(RunEnd, AltF4OnTheBackdropSavesClosesTheGameAndShowsTheTaskbar) {
  // Lockdown swallows Alt+F4 wherever it is typed.
  cfg.at(SettingsField::Lockdown) = "False";
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  PokeRecord(g);
  ASSERT_FALSE(TaskbarVisible());

  ASSERT_TRUE(KeysToMainWindow("alt+F4"));
  ASSERT_TRUE(Ends(qova, 15000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(Ends(game, 10000)) << "the game closed";
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_TRUE(HoldsTheRecord()) << cab.Read("HIScore.dat");
  EXPECT_TRUE(Logged("end: the close command (Alt+F4) on the backdrop")) << cab.Read("qova.log");
  CloseGameAfterwards();
}

TEST_F(RunEnd, TheEndOfTheSessionKeepsTheScores) {
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  PokeRecord(g);

  EndWineSession();

  ASSERT_TRUE(Ends(qova, 15000));
  EXPECT_TRUE(Ends(game, 15000));
  EXPECT_TRUE(HoldsTheRecord()) << cab.Read("HIScore.dat");
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_TRUE(Logged("the session is ending: saving the scores")) << cab.Read("qova.log");
  CloseGameAfterwards();
}

// How long after the last input Windows keeps a process from taking the
// front, as a process started now reads it.
UINT ForegroundLockMs(Cabinet& cab) {
  cab.Install("foreground_lock.exe");
  HANDLE probe = cab.Start("foreground_lock.exe", "foreground_lock.exe");
  if (!probe || ::WaitForSingleObject(probe, 10000) != WAIT_OBJECT_0) return 0xFFFFFFFF;
  return ExitCodeOf(probe);
}

void SetForegroundLockMs(UINT ms) {
  ::SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<UINT_PTR>(ms)), 0);
}

// Windows' own default for the test's length, whatever the prefix holds.
class WindowsForegroundLock {
 public:
  explicit WindowsForegroundLock(Cabinet& cab) : old_(ForegroundLockMs(cab)) { SetForegroundLockMs(kWindowsDefault); }
  ~WindowsForegroundLock() { SetForegroundLockMs(old_); }
  static constexpr UINT kWindowsDefault = 200000;

 private:
  UINT old_;
};

TEST_F(RunEnd, KilledQovaGetsTheTaskbarBackAndTheNextStartTakesOverItsGame) {
  // A word no other process has on its command line, for pkill to find.
  const std::string marker = cab.unique_name();
  WindowsForegroundLock lock(cab);
  ASSERT_EQ(ForegroundLockMs(cab), WindowsForegroundLock::kWindowsDefault);
  Game g = StartAndAttach(marker);
  ASSERT_TRUE(g);
  ASSERT_FALSE(TaskbarVisible());
  EXPECT_EQ(ForegroundLockMs(cab), 0u) << "lifted for the run";
  PokeRecord(g);

  ASSERT_TRUE(RunUnix("/bin/sh -c \"pkill -9 -f 'qova.exe " + marker + "$'\""));
  ASSERT_TRUE(Ends(qova, 10000)) << "qova's Wine process is gone";
  EXPECT_TRUE(WaitFor(TaskbarVisible, 5000)) << "the watcher shows the taskbar again";
  EXPECT_TRUE(WaitFor([&] { return Logged("ended without its shutdown"); }, 5000)) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("watcher: qova (process " + std::to_string(::GetProcessId(qova)) + ") ended"))
      << "its real process id: " << cab.Read("qova.log");
  EXPECT_EQ(::WaitForSingleObject(game, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the game was left running";
  EXPECT_EQ(ForegroundLockMs(cab), WindowsForegroundLock::kWindowsDefault) << "the watcher put the foreground lock back";

  // The next start saves the game left behind, closes it, and starts one of
  // its own: never two side by side.
  Game next = StartAgainOverTheGameLeftBehind();
  ASSERT_TRUE(next);
  EXPECT_NE(next.pid, g.pid);
  EXPECT_TRUE(HoldsTheRecord()) << "saved from the game left behind: " << cab.Read("HIScore.dat");
  EXPECT_EQ(next.client->cell<std::int32_t>(cell::kHighScore), 31337) << "and loaded into the new one";
  EXPECT_TRUE(Logged("a game of this folder was left running")) << cab.Read("qova.log");
  ::PostMessageA(next.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

TEST_F(RunEnd, AWatcherThatWakesAfterANewRunHasStartedLeavesTheDesktopToIt) {
  const std::string marker = cab.unique_name();
  WindowsForegroundLock lock(cab);
  Game g = StartAndAttach(marker);
  ASSERT_TRUE(g);
  ASSERT_FALSE(TaskbarVisible());
  // The watcher is slow to wake, as on a loaded PC at boot; qova is killed.
  ASSERT_TRUE(RunUnix("/bin/sh -c \"pkill -STOP -f '" + cab.unique_name() + "[^ ]*qova.exe -watch-desktop '\""));
  ASSERT_TRUE(RunUnix("/bin/sh -c \"pkill -9 -f 'qova.exe " + marker + "$'\""));
  ASSERT_TRUE(Ends(qova, 10000));
  Game next = StartAgainOverTheGameLeftBehind();
  ASSERT_TRUE(next);
  ASSERT_FALSE(TaskbarVisible());

  ::Sleep(3000);
  ASSERT_TRUE(RunUnix("/bin/sh -c \"pkill -CONT -f '" + cab.unique_name() + "[^ ]*qova.exe -watch-desktop '\""));
  ASSERT_TRUE(WaitFor([&] { return Logged("a new run holds this folder"); }, 5000))
      << "the old watcher woke: " << cab.Read("qova.log");
  bool shown = false;
  WaitFor([&] {
    shown = shown || TaskbarVisible();
    return false;
  }, 10000);
  EXPECT_FALSE(shown) << "the old watcher left the taskbar to the new run";
  EXPECT_EQ(ForegroundLockMs(cab), 0u) << "and the lock time-out";
  ::PostMessageA(next.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
  EXPECT_TRUE(TaskbarVisible());
}

TEST_F(RunEnd, ANewScoreIsOnDiskWithinTenSecondsAndSurvivesAPowerCut) {
  cab.Write("HIScore.dat", " 100 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 0 \r\n");
  const std::string marker = cab.unique_name();
  Game g = StartAndAttach(marker);
  ASSERT_TRUE(g);
  PokeRecord(g);
  ASSERT_TRUE(WaitFor([&] { return HoldsTheRecord(); }, 10000)) << cab.Read("HIScore.dat") << cab.Read("qova.log");
  // The record's cells change one after the other, and each change is saved
  // at once, so the table replaced last is the one from before the run or
  // an earlier state of the record.
  const std::string backup = cab.Read("HIScore.bak");
  EXPECT_TRUE(backup == " 100 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 0 \r\n" || backup.rfind(" 31337 \r\n", 0) == 0) << backup;

  // The power goes: qova and the game vanish without a word.
  ASSERT_TRUE(RunUnix("/bin/sh -c \"pkill -9 -f 'qova.exe " + marker + "$'\""));
  HANDLE game_end = ::OpenProcess(PROCESS_TERMINATE, FALSE, g.pid);
  ASSERT_TRUE(game_end);
  ::TerminateProcess(game_end, 9);
  ::CloseHandle(game_end);
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_TRUE(Ends(game, 10000));
  EXPECT_TRUE(HoldsTheRecord()) << cab.Read("HIScore.dat");
  EXPECT_FALSE(FileExists(cab.Path("HIScore.dat.new")));
  EXPECT_TRUE(Logged("while playing (top score 31337)")) << cab.Read("qova.log");
  CloseGameAfterwards();
}

TEST_F(RunEnd, AFreePlayCopyThatIsNoProgramIsNamedAndTheRunEnds) {
  cab.Write("brambletonfp.exe", "not a program");
  cfg.at(SettingsField::FreePlay) = "True";
  cab.Write("qova.cfg", cfg.Bytes());
  qova = cab.StartQova();
  HWND box = WaitForBox();
  ASSERT_NE(box, nullptr);
  const std::string text = MessageBoxText(box);
  EXPECT_NE(text.find("Could not start " + cab.Path("brambletonfp.exe") + ": "), std::string::npos) << text;
  EXPECT_TRUE(TaskbarVisible()) << "shown before the box";
  EXPECT_EQ(standin::find_window(), nullptr);
  ::PostMessageA(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kGameNotStarted));
  EXPECT_TRUE(Logged("failure: Could not start " + cab.Path("brambletonfp.exe"))) << cab.Read("qova.log");
}

TEST_F(RunEnd, AGameWhoseWindowNeverAppearsEndsWithQovaOnEscape) {
  cab.Install("wrong_game.exe", "brambleton.exe");
  cab.Write("qova.cfg", cfg.Bytes());
  qova = cab.StartQova();
  HWND other = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (other = ::FindWindowA("NotTheGame", nullptr)) != nullptr; }));
  DWORD pid = 0;
  ::GetWindowThreadProcessId(other, &pid);
  HANDLE wrong = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(wrong, nullptr);
  // The new program's window takes the front as the system shows it; let that
  // happen first, or it may take the keyboard from the backdrop between the
  // focus check and the key.
  WaitFor([&] { return ::GetForegroundWindow() == other; }, 3000);

  // Escape answers at once, while qova still waits for the game's window.
  ASSERT_TRUE(KeysToMainWindow("Escape"));
  ASSERT_TRUE(Ends(qova, 10000)) << cab.Read("qova.log");
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(Ends(wrong, 10000)) << "qova ended the program it started";
  ::CloseHandle(wrong);
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_TRUE(Logged("which showed no window")) << cab.Read("qova.log");
}

TEST_F(RunEnd, ASecondQovaEndsAtOnceAndTheFirstPlaysOn) {
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  HANDLE second = cab.StartQova();
  ASSERT_TRUE(Ends(second, 10000));
  EXPECT_EQ(ExitCodeOf(second), Exit(ExitCode::kAlreadyRunning));
  EXPECT_FALSE(TaskbarVisible()) << "left hidden for the first";
  EXPECT_EQ(::WaitForSingleObject(qova, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GameWindows(), 1);
  EXPECT_TRUE(Logged("another qova runs a game from this folder")) << cab.Read("qova.log");
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
  CloseGameAfterwards();
}

TEST_F(RunEnd, AScoreFileThatCannotBeWrittenIsShownInABoxThatClosesItself) {
  const std::string old = " 100 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 0 \r\n";
  cab.Write("HIScore.dat", old);
  ASSERT_TRUE(::SetFileAttributesA(cab.Path("HIScore.dat").c_str(), FILE_ATTRIBUTE_READONLY));
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  PokeRecord(g);
  ASSERT_TRUE(KeysToMainWindow("Escape"));

  HWND box = WaitForBox();
  ASSERT_NE(box, nullptr);
  const std::string text = MessageBoxText(box);
  EXPECT_NE(text.find(cab.Path("HIScore.dat")), std::string::npos) << text;
  EXPECT_NE(text.find("denied"), std::string::npos) << text;
  EXPECT_TRUE(TaskbarVisible());
  // Nobody touches it: it goes by itself.
  EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box); }, 20000));
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kScoresNotSaved));
  EXPECT_EQ(cab.Read("HIScore.dat"), old);
  EXPECT_TRUE(Logged("the table was:  31337")) << cab.Read("qova.log");
  CloseGameAfterwards();
}

TEST_F(RunEnd, AHungGameIsEndedAndTheRunEndsInOrderWithinFifteenSeconds) {
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  PokeRecord(g);
  // The game stops answering its window messages for good.
  const auto hang = offsetof(standin::Probe, hang);
  ASSERT_TRUE(g.client->write(standin::kProbeAddress + static_cast<std::uint32_t>(hang), "\1\0\0\0", 4));
  ASSERT_TRUE(WaitFor([&] { return g.client->probe_field<std::uint32_t>(hang) == 2; }, 5000)) << "the game hangs";

  ASSERT_TRUE(KeysToMainWindow("Escape"));
  const DWORD asked = ::GetTickCount();
  ASSERT_TRUE(Ends(qova, 20000)) << "qova waits for the game for ever";
  EXPECT_LE(::GetTickCount() - asked, 15000u);
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(Ends(game, 5000)) << "the hung game was ended";
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_TRUE(HoldsTheRecord()) << "saved before: " << cab.Read("HIScore.dat");
  EXPECT_TRUE(Logged("(process " + std::to_string(g.pid) + ") did not close within 3 seconds of being asked: ended it"))
      << cab.Read("qova.log");
  CloseGameAfterwards();
}

TEST_F(RunEnd, TheSessionEndingWhileAHungGameIsBeingClosedStillEndsInOrder) {
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  PokeRecord(g);
  ASSERT_TRUE(WaitFor([&] { return HoldsTheRecord(); }, 10000)) << "saved while playing";
  const auto hang = offsetof(standin::Probe, hang);
  ASSERT_TRUE(g.client->write(standin::kProbeAddress + static_cast<std::uint32_t>(hang), "\1\0\0\0", 4));
  ASSERT_TRUE(WaitFor([&] { return g.client->probe_field<std::uint32_t>(hang) == 2; }, 5000)) << "the game hangs";
  // A newer table than the one on disk: the end's own save must take it.
  ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 3));

  ASSERT_TRUE(KeysToMainWindow("Escape"));
  // qova waits for the hung game (a second for the focus, three for the
  // close command); the session ends in the middle of it.
  ::Sleep(1500);
  EXPECT_EQ(::WaitForSingleObject(qova, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still closing the game";
  EndWineSession();

  ASSERT_TRUE(Ends(qova, 15000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(Ends(game, 5000)) << "the hung game was ended";
  EXPECT_TRUE(TaskbarVisible());
  const std::string saved = cab.Read("HIScore.dat");
  EXPECT_EQ(saved.substr(saved.size() - 5), " 3 \r\n") << "the end's save is on disk: " << saved;
  // The log's last line is written after everything else qova does; the
  // watcher, had it not been let go, would have written after it.
  ASSERT_TRUE(WaitFor([&] { return Logged("exit code 0"); }, 5000)) << cab.Read("qova.log");
  ::Sleep(500);
  EXPECT_FALSE(Logged("watcher:")) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("end: the exit control")) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("(process " + std::to_string(g.pid) + ") did not close")) << cab.Read("qova.log");
  CloseGameAfterwards();
}

TEST_F(RunEnd, ATableTheGameHeldForHalfASecondIsOnDiskHoweverTheGameEnds) {
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  ASSERT_TRUE(g.client->set_cell<std::int32_t>(cell::kHighScore, 31337));
  ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 4));
  // The first change is saved at once; the name that follows comes inside
  // the second after it, when no save may follow yet.
  ASSERT_TRUE(WaitFor([&] { return cab.Read("HIScore.dat").rfind(" 31337 \r\n", 0) == 0; }, 10000))
      << cab.Read("qova.log");
  ASSERT_TRUE(g.client->set_text(cell::high_score_text(1), std::string("QOVA\0", 5)));
  ::Sleep(500);
  ASSERT_FALSE(HoldsTheRecord()) << "the name is not on disk yet: " << cab.Read("HIScore.dat");
  // The game is killed: its memory goes with it.
  HANDLE kill = ::OpenProcess(PROCESS_TERMINATE, FALSE, g.pid);
  ASSERT_TRUE(kill && ::TerminateProcess(kill, 1));
  ::CloseHandle(kill);
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kGameFailed));
  EXPECT_TRUE(HoldsTheRecord()) << cab.Read("HIScore.dat");
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_TRUE(Logged("end: the game ended with code 1 (0x00000001)")) << "not by itself: " << cab.Read("qova.log");
  CloseGameAfterwards();
}

// A game that crashes: the log names its code in hex with its meaning, and
// the editor's "Last run:" reads it from that log.
TEST_F(RunEnd, AGameThatCrashesIsNamedByItsCodeInTheLogAndInTheEditor) {
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  PokeRecord(g);
  ASSERT_TRUE(WaitFor([&] { return HoldsTheRecord(); }, 10000)) << cab.Read("HIScore.dat");
  // What a crash leaves behind: the process ends with the exception's code.
  HANDLE crash = ::OpenProcess(PROCESS_TERMINATE, FALSE, g.pid);
  ASSERT_TRUE(crash && ::TerminateProcess(crash, 0xC0000005));
  ::CloseHandle(crash);
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kGameFailed));
  EXPECT_TRUE(Logged("end: the game ended with code 0xC0000005, access violation")) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("exit code 7 (the game failed or was ended from outside)")) << cab.Read("qova.log");
  const std::string line = LastRunInTheEditor(cab);
  EXPECT_NE(line.find(", ended because the game ended with code 0xC0000005, access violation, scores saved"),
            std::string::npos)
      << line;
  CloseGameAfterwards();
}

// A run stopped at start-up reads back as one that did not start, with its
// exit code's meaning, not as one that may still be running.
TEST_F(RunEnd, ARunStoppedAtStartUpIsNamedSoInTheEditor) {
  cfg.at(SettingsField::KeyL) = "Left";  // a key line without a key code
  cab.Write("qova.cfg", cfg.Bytes());
  qova = cab.StartQova();
  HWND box = WaitForBox();
  ASSERT_NE(box, nullptr);
  ::PostMessageA(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kBadSettings));
  EXPECT_TRUE(Logged("end: start-up could not go on")) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("exit code 4 (qova.cfg is damaged)")) << cab.Read("qova.log");
  // The editor opens the file all the same and shows its bad line.
  const std::string line = LastRunInTheEditor(cab);
  EXPECT_NE(line.find(", did not start (exit code 4: qova.cfg is damaged). Failure: The settings cannot be used."),
            std::string::npos)
      << line;
}

// A window of another program: it comes to the front as an updater's does.
class Intruder {
 public:
  Intruder() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "QovaTestIntruder";
    ::RegisterClassA(&wc);
    window = ::CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "An update is ready", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               100, 100, 400, 200, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~Intruder() { ::DestroyWindow(window); }
  // Takes the front, answering its own messages meanwhile. It asks again
  // until it has it: a request made while qova is still giving the front
  // back to the game from the time before can be undone at once.
  bool TakeFront() {
    return WaitFor([&] {
      Pump();
      if (::GetForegroundWindow() == window) return true;
      ::SetForegroundWindow(window);
      return false;
    }, 3000);
  }
  void Pump() {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&m);
  }
  HWND window = nullptr;
};

TEST_F(RunEnd, AnotherProgramThatTakesTheFrontGivesItBackToTheGameWithinTwoSeconds) {
  WindowsForegroundLock lock(cab);
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  ASSERT_TRUE(WaitFor([&] {
    ::SetForegroundWindow(g.window);
    return ::GetForegroundWindow() == g.window;
  }, 5000));
  Intruder other;
  for (int time = 0; time < 2; ++time) {
    ASSERT_TRUE(other.TakeFront()) << time;
    EXPECT_TRUE(WaitFor([&] {
      other.Pump();
      return ::GetForegroundWindow() == g.window;
    }, 2500)) << "the game has the front again, " << time;
    // An intrusion lasts until qova's next look finds the game in front.
    WaitFor([&] {
      other.Pump();
      return false;
    }, 600);
  }
  const std::string journal = cab.Read("qova.log");
  std::size_t told = 0;
  for (std::size_t at = 0; (at = journal.find("focus: qova_e2e_tests.exe (process ", at)) != std::string::npos; ++at)
    ++told;
  EXPECT_EQ(told, 2u) << "each intrusion told once, with the program's name: " << journal;
  ASSERT_TRUE(KeysToMainWindow("Escape"));
  EXPECT_TRUE(Ends(qova, 15000));
  EXPECT_EQ(ForegroundLockMs(cab), WindowsForegroundLock::kWindowsDefault) << "the foreground lock is back after the run";
  CloseGameAfterwards();
}

// An operator opens the cabinet's editor during a run to change a key: it
// keeps the front while it is open, and the game has it back once it closes.
TEST_F(RunEnd, TheCabinetsOwnEditorOpenedDuringARunKeepsTheFrontUntilItCloses) {
  WindowsForegroundLock lock(cab);
  cab.Install("Settings.exe");
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  ASSERT_TRUE(WaitFor([&] {
    ::SetForegroundWindow(g.window);
    return ::GetForegroundWindow() == g.window;
  }, 5000));
  HANDLE settings = cab.Start("Settings.exe", "Settings.exe");
  ASSERT_TRUE(Ends(settings, 10000));
  HWND form = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (form = ::FindWindowA("QovaSettings", nullptr)) != nullptr; }, 15000));
  // The editor is qova.exe -settings, started by Settings.exe: ended here
  // should the test stop early.
  DWORD editor_pid = 0;
  ::GetWindowThreadProcessId(form, &editor_pid);
  struct EndEditor {
    HANDLE process;
    ~EndEditor() {
      if (!process) return;
      if (!Ends(process, 0)) ::TerminateProcess(process, 1);
      ::CloseHandle(process);
    }
  } editor{::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, editor_pid)};
  ASSERT_NE(editor.process, nullptr);

  ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == form; }, 10000)) << "the editor comes to the front";
  // qova has looked and found it there.
  ASSERT_TRUE(WaitFor([&] { return Logged("focus: the cabinet's settings editor (process " + std::to_string(editor_pid)); },
                      5000)) << cab.Read("qova.log");
  EXPECT_FALSE(WaitFor([&] { return ::GetForegroundWindow() != form; }, 3000)) << "the editor keeps the front";

  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(Ends(editor.process, 10000));
  EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == g.window; }, 2000)) << "the game has the front again";
  // Written at qova's next look, which may come after the system has handed
  // the game the front by itself.
  EXPECT_TRUE(WaitFor([&] { return Logged("focus: the settings editor has left the front; the game gets it back"); },
                      2000))
      << cab.Read("qova.log");
  ASSERT_TRUE(KeysToMainWindow("Escape"));
  EXPECT_TRUE(Ends(qova, 15000));
  CloseGameAfterwards();
}

TEST_F(RunEnd, ATaskbarMadeAfterStartUpIsHiddenWithinASecondAndShownAtTheEnd) {
  Game g = StartAndAttach();
  ASSERT_TRUE(g);
  // A second taskbar, as a shell that starts late makes it: a window of the
  // taskbar's class, of this process, answering its messages.
  WNDCLASSA wc{};
  wc.lpfnWndProc = ::DefWindowProcA;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "Shell_TrayWnd";
  ::RegisterClassA(&wc);
  HWND late = ::CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 1000, 800, 40,
                                nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(late, nullptr);
  auto pump = [] {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&m);
  };
  EXPECT_TRUE(WaitFor([&] {
    pump();
    return !::IsWindowVisible(late);
  }, 1000)) << "hidden within a second";
  ASSERT_TRUE(KeysToMainWindow("Escape"));
  bool ended = false;
  WaitFor([&] {
    pump();
    return ended = ::WaitForSingleObject(qova, 0) == WAIT_OBJECT_0;
  }, 15000);
  ASSERT_TRUE(ended);
  pump();
  EXPECT_TRUE(::IsWindowVisible(late)) << "shown again at the end";
  EXPECT_TRUE(TaskbarVisible());
  ::DestroyWindow(late);
  CloseGameAfterwards();
}

TEST_F(RunEnd, ABoxAtStartUpClosesItselfAndTheExitControlMeanwhileKeepsItsCode) {
  cab.Write("qova.cfg", cfg.Bytes());
  // Another program holds qova.cfg open and shares it with nobody.
  HANDLE held = ::CreateFileW(Wide(cab.Path("qova.cfg")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  qova = cab.StartQova();
  HWND box = WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(MessageBoxText(box).find("Could not read " + cab.Path("qova.cfg")), std::string::npos)
      << MessageBoxText(box);
  // Escape and the close command reach the backdrop while the box is up.
  HWND main = ::FindWindowA("QovaMain", nullptr);
  ASSERT_NE(main, nullptr);
  ::PostMessageA(main, WM_KEYDOWN, VK_ESCAPE, 0);
  ::PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return Logged("asked to end again (the exit control)"); }, 5000))
      << "Escape reached the backdrop: " << cab.Read("qova.log");
  EXPECT_TRUE(WaitFor([&] { return Logged("asked to end again (the close command"); }, 5000)) << cab.Read("qova.log");
  EXPECT_TRUE(::IsWindow(box)) << "the box stays up";
  EXPECT_FALSE(Ends(qova, 20000)) << "the box waits its time";
  ASSERT_TRUE(Ends(qova, 15000)) << "then closes itself";
  // Held past qova's 10 s of looks: in use, not damaged.
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kFileInUse));
  EXPECT_TRUE(TaskbarVisible());
  ::CloseHandle(held);
}

TEST_F(RunEnd, AFreePlayCopyThatCannotBeMadeStopsOnlyARunWithFreePlay) {
  // Nothing can be written under the copy's temporary name.
  ASSERT_TRUE(::CreateDirectoryW(Wide(cab.Path("BrambletonFP.exe.new")).c_str(), nullptr));
  Game g = StartAndAttach();
  ASSERT_TRUE(g) << "free play is off: the game runs";
  EXPECT_TRUE(Logged("could not make the free-play copy")) << cab.Read("qova.log");
  ASSERT_TRUE(KeysToMainWindow("Escape"));
  ASSERT_TRUE(Ends(qova, 15000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  CloseGameAfterwards();

  cfg.at(SettingsField::FreePlay) = "True";
  cab.Write("qova.cfg", cfg.Bytes());
  qova = cab.StartQova();
  HWND box = WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(MessageBoxText(box).find("BrambletonFP.exe.new"), std::string::npos) << MessageBoxText(box);
  ::PostMessageA(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Ends(qova, 10000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kStartUpFailed));
  EXPECT_EQ(standin::find_window(), nullptr) << "no game started";
}

}  // namespace
}  // namespace qova::e2e
