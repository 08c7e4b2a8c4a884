// The settings editor as an operator sets a cabinet up with it, in the real
// qova.exe under Wine: key names beside the key boxes, controllers by name
// from the DirectInput test double, the input test following real keys and
// the double's buttons and stick, the last run from qova.log, and the
// shortcut that starts the cabinet with Windows.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "editor/form_design.h"
#include "editor/setup_design.h"
#include "joystick/presence.h"
#include "tests/dinput8_double/script.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/controller_double.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

using dinput8_double::Controller;
using editor::Ctl;
using editor::GameFunction;

std::string ItemText(HWND list, int index) {
  wchar_t buf[512] = {};
  if (::SendMessageW(list, CB_GETLBTEXTLEN, index, 0) >= 511) return {};
  ::SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buf));
  return Utf8(buf);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class EditorSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cab.Install("qova.exe");
    // Editor mode only checks that the game is there; it never starts it.
    cab.Write("brambleton.exe", std::string(90000, '\0'));
  }
  void TearDown() override {
    RunUnix("/usr/bin/xdotool keyup 1");
  }

  void Open() {
    cab.Write("qova.cfg", cfg.Bytes());
    process = cab.StartQova("-settings");
    ASSERT_NE(process, nullptr);
    pid = ::GetProcessId(process);
    form = WaitForTopLevel(pid, editor::kSettingsCaption);
    ASSERT_NE(form, nullptr) << "no editor window";
  }
  void OpenTestView() {
    ::PostMessageA(::GetDlgItem(form, editor::kOpenTest.id), BM_CLICK, 0, 0);
    view = WaitForTopLevel(pid, editor::kTestCaption);
    ASSERT_NE(view, nullptr) << "no input test";
  }
  HWND Control(Ctl c) const { return ::GetDlgItem(form, editor::ControlId(c)); }
  std::string KeyName(Ctl box) const { return TextOf(::GetDlgItem(form, editor::KeyNameId(box))); }
  std::string Function(GameFunction f) const { return TextOf(::GetDlgItem(view, editor::FunctionId(f))); }
  std::string ViewLine(const editor::SetupControl& c) const { return TextOf(::GetDlgItem(view, c.id)); }
  bool Pressed(GameFunction f) const { return Has(Function(f), "pressed"); }
  // Replaces the box's text keystroke by keystroke.
  void Type(Ctl c, const std::string& text) {
    HWND h = Control(c);
    ::SendMessageA(h, EM_SETSEL, 0, -1);
    ::SendMessageA(h, WM_CHAR, VK_BACK, 0);
    for (char ch : text) ::SendMessageA(h, WM_CHAR, static_cast<unsigned char>(ch), 0);
  }
  void Select(Ctl c, int index) {
    HWND h = Control(c);
    ASSERT_NE(::SendMessageA(h, CB_SETCURSEL, index, 0), CB_ERR);
    ::SendMessageA(form, WM_COMMAND, MAKEWPARAM(editor::ControlId(c), CBN_SELCHANGE), reinterpret_cast<LPARAM>(h));
  }
  // Sets the first controller of the double and waits until the view shows
  // what `shown` looks for.
  void Pad(std::int32_t x, std::uint32_t buttons) {
    pads.script.controllers.at(0).x = x;
    pads.script.controllers.at(0).buttons = buttons;
    pads.Change();
  }

  Cabinet cab;
  Config cfg;
  ControllerDouble pads{cab};
  HANDLE process = nullptr;
  DWORD pid = 0;
  HWND form = nullptr;
  HWND view = nullptr;
};

// The names are the system's own: Windows says "Esc" where Wine, naming
// keys after X, says "Escape"; either spelling is the system's.
TEST_F(EditorSetupTest, EachKeyBoxShowsItsKeysNameAsItChanges) {
  auto one_of = [](const std::string& name, std::vector<std::string> spellings) {
    for (const std::string& s : spellings)
      if (name == s) return true;
    return false;
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  // The editor's defaults.
  EXPECT_TRUE(one_of(KeyName(Ctl::txtExit), {"Esc", "Escape"})) << KeyName(Ctl::txtExit);
  EXPECT_EQ(KeyName(Ctl::txtC1), "C");
  EXPECT_EQ(KeyName(Ctl::txtS1), "1");
  EXPECT_TRUE(one_of(KeyName(Ctl::txtJ), {"Space", "space"})) << KeyName(Ctl::txtJ);
  EXPECT_EQ(KeyName(Ctl::txtU), "Up");
  EXPECT_EQ(KeyName(Ctl::txtExit2), "no key");

  const struct {
    const char* code;
    std::vector<std::string> names;
  } typed[] = {{"101", {"Num 5", "KP_5", "KP_Begin"}},
               {"163", {"Right Ctrl", "Right Control", "Control_R"}},
               {"165", {"Right Alt", "Right Alt_L", "Alt_R", "ISO_Level3_Shift", "Right Alt_R"}},
               {"13", {"Enter", "Return"}},
               {"38", {"Up"}},
               {"abc", {"not a key code"}}};
  for (const auto& t : typed) {
    Type(Ctl::txtF, t.code);
    EXPECT_TRUE(WaitFor([&] { return one_of(KeyName(Ctl::txtF), t.names); }, 3000))
        << t.code << " shows " << KeyName(Ctl::txtF);
  }
  // A key captured into a box is named at once: a click on the box, then
  // the key, as the operator gives them.
  RECT r;
  ::GetWindowRect(Control(Ctl::txtF), &r);
  RunUnix("/usr/bin/xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " +
          std::to_string((r.top + r.bottom) / 2) + " click 1");
  HWND detector = WaitForTopLevel(pid, editor::kKeypressCaption, 5000);
  ASSERT_NE(detector, nullptr);
  ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == detector; }, 5000));
  XKeyTo(detector, "Control_L");
  ASSERT_TRUE(WaitFor([&] { return TextOf(Control(Ctl::txtF)) == "17"; }, 5000)) << TextOf(Control(Ctl::txtF));
  EXPECT_TRUE(WaitFor([&] { return KeyName(Ctl::txtF).find("Control") != std::string::npos ||
                                   KeyName(Ctl::txtF).find("Ctrl") != std::string::npos; }, 3000))
      << KeyName(Ctl::txtF);
  EXPECT_EQ(KeyName(Ctl::txtF).find("Right"), std::string::npos) << "the left one is not the right one";
}

TEST_F(EditorSetupTest, TheControllerListNamesWhatIsAttachedAndFollowsPlugging) {
  Controller stick, pad;
  stick.name = "Arcade Stick";
  pad.name = "Pad Two";
  pad.path = "\\\\?\\hid#vid_16c0&pid_05e1#pad-two#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  pads.Install({stick, pad});
  cfg.at(SettingsField::JoyId) = " 2 ";
  ASSERT_NO_FATAL_FAILURE(Open());
  HWND list = Control(Ctl::cmbJoyId);
  ASSERT_TRUE(WaitFor([&] { return ItemText(list, 1) == "1: Arcade Stick"; }, 5000)) << ItemText(list, 1);
  EXPECT_EQ(ItemText(list, 0), "None");
  EXPECT_EQ(ItemText(list, 2), "2: Pad Two");
  EXPECT_EQ(ItemText(list, 3), "3: nothing attached");
  EXPECT_EQ(ItemText(list, 16), "16: nothing attached");
  EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 2);

  pads.script.controllers[1].plugged = false;
  pads.Change();
  EXPECT_TRUE(WaitFor([&] { return ItemText(list, 2) == "2: nothing attached"; }, 3000)) << ItemText(list, 2);
  pads.script.controllers[1].plugged = true;
  pads.Change();
  EXPECT_TRUE(WaitFor([&] { return ItemText(list, 2) == "2: Pad Two"; }, 3000)) << ItemText(list, 2);
  EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 2) << "the choice stays";

  // The number is what is saved, with the chosen pad's device path.
  ::PostMessageA(Control(Ctl::cmdSave), BM_CLICK, 0, 0);
  HWND box = WaitForTopLevel(pid, "Save Successful");
  ASSERT_NE(box, nullptr);
  Config saved = cfg;
  saved.at(SettingsField::JoyPath) = pad.path;
  EXPECT_EQ(cab.Read("qova.cfg"), saved.Bytes());
  ::PostMessageA(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT_TRUE(Ends(process, 5000));
}

// Two pads of one make, listed the other way round since player 1's was
// stored: both lists tell them apart by where each is plugged in, player 1's
// list takes the stored pad by its path, and Save writes each player's
// number with the path of the pad chosen.
TEST_F(EditorSetupTest, TwinPadsAreListedByPlaceAndSavedWithTheirPaths) {
  Controller at4, at3;
  at4.name = at3.name = "Arcade Stick";
  at4.path = "\\\\?\\hid#vid_16c0&pid_05e1#7&3c4d5e&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  at3.path = "\\\\?\\hid#vid_16c0&pid_05e1#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  pads.Install({at4, at3});
  cfg.at(SettingsField::JoyId) = " 1 ";
  cfg.at(SettingsField::JoyPath) = at3.path;
  ASSERT_NO_FATAL_FAILURE(Open());
  // Wine tells no USB port: each is told by the label its path gives.
  auto place = [](const Controller& c) { return ControllerPlace({{}, c.name, c.path, ""}); };
  const std::string first = "1: Arcade Stick (" + place(at4) + ")", second = "2: Arcade Stick (" + place(at3) + ")";
  ASSERT_NE(place(at4), place(at3));
  for (Ctl c : {Ctl::cmbJoyId, Ctl::cmbJoyId2}) {
    HWND list = Control(c);
    ASSERT_TRUE(WaitFor([&] { return ItemText(list, 1) == first; }, 5000)) << ItemText(list, 1);
    EXPECT_EQ(ItemText(list, 2), second);
  }
  EXPECT_TRUE(WaitFor([&] { return ::SendMessageA(Control(Ctl::cmbJoyId), CB_GETCURSEL, 0, 0) == 2; }, 3000))
      << "player 1's pad by its path, not number 1";
  ASSERT_NO_FATAL_FAILURE(Select(Ctl::cmbJoyId2, 1));

  ::PostMessageA(Control(Ctl::cmdSave), BM_CLICK, 0, 0);
  HWND box = WaitForTopLevel(pid, "Save Successful");
  ASSERT_NE(box, nullptr);
  Config saved = cfg;
  saved.at(SettingsField::JoyId) = " 2 ";
  saved.at(SettingsField::JoyId2) = " 1 ";
  saved.at(SettingsField::JoyPath2) = at4.path;
  EXPECT_EQ(cab.Read("qova.cfg"), saved.Bytes());
  ::PostMessageA(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT_TRUE(Ends(process, 5000));
}

// A pad plugged in while the editor is open, with the system's news of it
// as Windows broadcasts it: the list names it at once, not at its look
// every half a second. The proof is in the double's time stamps: the
// listing that found it came sooner after the listing before it than a look
// at the interval can. Should the test itself be so slow that a look at the
// interval comes between the plug and the news, it pulls the pad out and
// tries again.
TEST_F(EditorSetupTest, APadPluggedInIsListedAtOnceWhenTheSystemTellsOfIt) {
  Controller stick;
  stick.name = "Arcade Stick";
  stick.plugged = false;
  pads.Install({stick});
  ASSERT_NO_FATAL_FAILURE(Open());
  HWND list = Control(Ctl::cmbJoyId);
  ASSERT_TRUE(WaitFor([&] { return ItemText(list, 1) == "1: nothing attached"; }, 5000)) << ItemText(list, 1);
  const double interval_look_ms = static_cast<double>(kJoyLookIntervalMs);
  std::optional<double> gap;
  for (int attempt = 1; attempt <= 3 && !(gap && *gap < 0.8 * interval_look_ms); ++attempt) {
    if (attempt > 1) {
      pads.script.controllers[0].plugged = false;
      pads.Change();
      ASSERT_TRUE(WaitFor([&] { return ItemText(list, 1) == "1: nothing attached"; }, 5000)) << ItemText(list, 1);
    }
    const int plugs = pads.Reported("plugged 1");
    pads.script.controllers[0].plugged = true;
    pads.Change();
    ASSERT_TRUE(WaitFor([&] { return pads.Reported("plugged 1") > plugs; }, 5000));
    EXPECT_GE(ControllerDouble::TellDeviceChange(pid), 1) << "qova's windows took the news";
    ASSERT_TRUE(WaitFor([&] { return ItemText(list, 1) == "1: Arcade Stick"; }, 5000))
        << ItemText(list, 1) << ", attempt " << attempt;
    gap = pads.GapBeforeLookAfterPlug(1, false);
    ASSERT_TRUE(gap) << "no listing found it";
    std::printf("attempt %d: the listing that found the pad came %.1f ms after the listing before it\n", attempt,
                *gap);
  }
  EXPECT_LT(*gap, 0.8 * interval_look_ms) << "every time the pad was found by the look at the interval";
  EXPECT_EQ(ItemText(list, 2), "2: nothing attached");
  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(Ends(process, 5000));
}

TEST_F(EditorSetupTest, TheInputTestShowsWhatTheGameWouldSeeFromControllerAndKeys) {
  Controller stick;
  stick.name = "Arcade Stick";
  pads.Install({stick});
  cfg.at(SettingsField::JoyId) = " 1 ";
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenTestView());
  ASSERT_TRUE(WaitFor([&] { return ViewLine(editor::kTestController) == "Controller 1: Arcade Stick"; }, 5000))
      << ViewLine(editor::kTestController);
  EXPECT_EQ(ViewLine(editor::kTestButtons), "Buttons held: none");
  EXPECT_EQ(ViewLine(editor::kTestHat), "Hat: centred");
  for (GameFunction f : editor::kGameFunctions) EXPECT_FALSE(Pressed(f)) << Function(f);

  // A button and the stick show as the functions they drive, and clear.
  Pad(5000, 1u << 0);  // button 0: Jump
  ASSERT_TRUE(WaitFor([&] { return Function(GameFunction::kJump) == "Jump: pressed (controller)"; }, 3000))
      << Function(GameFunction::kJump);
  EXPECT_EQ(ViewLine(editor::kTestButtons), "Buttons held: 0");
  Pad(9000, 0);
  ASSERT_TRUE(WaitFor([&] { return Pressed(GameFunction::kRight) && !Pressed(GameFunction::kJump); }, 3000))
      << Function(GameFunction::kRight) << " / " << Function(GameFunction::kJump);
  EXPECT_TRUE(Has(ViewLine(editor::kTestStick), "X 9000")) << ViewLine(editor::kTestStick);
  Pad(5000, 0);
  ASSERT_TRUE(WaitFor([&] { return Function(GameFunction::kRight) == "Right"; }, 3000)) << Function(GameFunction::kRight);

  // A real key shows as its function: the digit 1 is Start 1.
  ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == view; }, 5000));
  XKeyTo(view, "shift");
  RunUnix("/usr/bin/xdotool keydown 1");
  EXPECT_TRUE(WaitFor([&] { return Function(GameFunction::kStart1) == "Start 1: pressed (keyboard)"; }, 3000))
      << Function(GameFunction::kStart1);
  RunUnix("/usr/bin/xdotool keyup 1");
  EXPECT_TRUE(WaitFor([&] { return Function(GameFunction::kStart1) == "Start 1"; }, 3000))
      << Function(GameFunction::kStart1);

  // Pulled out, then plugged back.
  pads.script.controllers[0].plugged = false;
  pads.Change();
  EXPECT_TRUE(WaitFor([&] { return Has(ViewLine(editor::kTestController), "pulled out"); }, 3000))
      << ViewLine(editor::kTestController);
  pads.script.controllers[0].plugged = true;
  pads.script.controllers[0].buttons = 1u << 7;  // Start 1
  pads.Change();
  EXPECT_TRUE(WaitFor([&] { return ViewLine(editor::kTestController) == "Controller 1: Arcade Stick"; }, 3000))
      << ViewLine(editor::kTestController);
  EXPECT_TRUE(WaitFor([&] { return Function(GameFunction::kStart1) == "Start 1: pressed (controller)"; }, 3000))
      << Function(GameFunction::kStart1);
}

// Cocktail mode: each side's directions in a column of their own, and a
// coin from player 2's pad named as theirs.
TEST_F(EditorSetupTest, TheInputTestShowsBothPlayersOfACocktailTable) {
  Controller one, two;
  one.name = "Pad One";
  two.name = "Pad Two";
  pads.Install({one, two});
  cfg.at(SettingsField::Cocktail) = "True";
  cfg.at(SettingsField::JoyId) = " 1 ";
  cfg.at(SettingsField::JoyId2) = " 2 ";
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(OpenTestView());
  ASSERT_TRUE(WaitFor([&] { return Has(ViewLine(editor::kTestController2), "Pad Two"); }, 5000))
      << ViewLine(editor::kTestController2);
  EXPECT_TRUE(Has(ViewLine(editor::kTestController), "Pad One")) << ViewLine(editor::kTestController);
  auto player2 = [&](GameFunction f) { return TextOf(::GetDlgItem(view, editor::Player2FunctionId(f))); };

  // Player 2's stick right: their Right, not player 1's.
  pads.script.controllers.at(1).x = 9000;
  pads.Change();
  ASSERT_TRUE(WaitFor([&] { return player2(GameFunction::kRight) == "Player 2 Right: pressed (controller)"; }, 3000))
      << player2(GameFunction::kRight);
  EXPECT_EQ(Function(GameFunction::kRight), "Player 1 Right");
  // Player 1's stick left, player 2's coin button (6, player 1's binding).
  pads.script.controllers.at(0).x = 1000;
  pads.script.controllers.at(1).buttons = 1u << 6;
  pads.Change();
  ASSERT_TRUE(WaitFor([&] { return Function(GameFunction::kLeft) == "Player 1 Left: pressed (controller)"; }, 3000))
      << Function(GameFunction::kLeft);
  EXPECT_TRUE(WaitFor([&] { return Function(GameFunction::kCoin1) == "Coin 1: pressed (player 2's controller)"; }, 3000))
      << Function(GameFunction::kCoin1);
  EXPECT_EQ(player2(GameFunction::kLeft), "Player 2 Left");
}

// The settings on screen count, saved or not: an exit pair set to AND in
// the editor shows Exit only with both buttons held.
TEST_F(EditorSetupTest, AnExitPairSetToAndShowsExitOnlyWithBothButtonsHeld) {
  pads.Install({Controller{}});
  cfg.at(SettingsField::JoyId) = " 1 ";
  ASSERT_NO_FATAL_FAILURE(Open());
  Select(Ctl::cmbExit2, 4);  // button 3, beside button 4 (the default exit)
  ::SendMessageA(Control(Ctl::chkExJAnd), BM_CLICK, 0, 0);
  ASSERT_NO_FATAL_FAILURE(OpenTestView());

  Pad(5000, 1u << 4);
  ASSERT_TRUE(WaitFor([&] { return ViewLine(editor::kTestButtons) == "Buttons held: 4"; }, 3000))
      << ViewLine(editor::kTestButtons);
  EXPECT_EQ(Function(GameFunction::kExit), "Exit");
  Pad(5000, (1u << 4) | (1u << 3));
  EXPECT_TRUE(WaitFor([&] { return Function(GameFunction::kExit) == "Exit: pressed (controller)"; }, 3000))
      << Function(GameFunction::kExit);

  // Back to OR: button 4 alone exits.
  ::SendMessageA(Control(Ctl::chkExJAnd), BM_CLICK, 0, 0);
  Pad(5000, 1u << 4);
  EXPECT_TRUE(WaitFor([&] { return ViewLine(editor::kTestButtons) == "Buttons held: 4" && Pressed(GameFunction::kExit); },
                      3000))
      << Function(GameFunction::kExit);
  EXPECT_TRUE(FileExists(cab.Path("qova.cfg")));
  EXPECT_EQ(cab.Read("qova.cfg"), cfg.Bytes()) << "nothing was saved";
}

TEST_F(EditorSetupTest, TheLastRunIsReadFromQovaLog) {
  ASSERT_NO_FATAL_FAILURE(Open());
  HWND line = ::GetDlgItem(form, editor::kLastRun.id);
  EXPECT_EQ(TextOf(line), "Last run: none yet (qova.log holds no run of the game).");
  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(Ends(process, 5000));

  cab.Write("qova.log",
            "2026-12-17 12:03:04.123 qova[40] start: game mode, qova 1.1.0, in C:\\cab\r\n"
            "2026-12-17 12:09:00.000 qova[40] saved C:\\cab\\HIScore.dat (top score 1500)\r\n"
            "2026-12-17 12:09:00.100 qova[40] end: the exit control\r\n"
            "2026-12-17 12:09:00.200 qova[40] exit code 0\r\n");
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(TextOf(::GetDlgItem(form, editor::kLastRun.id)),
            "Last run: 17 Dec 12:03, ended by the exit control, scores saved");
}

// The shortcut in the Startup folder, as the shell reads it.
struct Shortcut {
  std::string target, folder;
};
std::string StartupShortcutPath() {
  PWSTR raw = nullptr;
  std::string path;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Startup, 0, nullptr, &raw)))
    path = Utf8(raw) + "\\Brambleton cabinet (qova).lnk";
  ::CoTaskMemFree(raw);
  return path;
}
Shortcut ReadShortcut(const std::string& path) {
  Shortcut s;
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(Wide(path).c_str(), STGM_READ))) {
      wchar_t text[MAX_PATH * 2] = {};
      if (SUCCEEDED(link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) s.target = Utf8(text);
      text[0] = 0;
      if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2))) s.folder = Utf8(text);
    }
    if (file) file->Release();
    link->Release();
  }
  ::CoUninitialize();
  return s;
}

std::string Lower(std::string s) {
  ::CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

TEST_F(EditorSetupTest, StartWithWindowsAddsAndRemovesTheStartupShortcutOnSave) {
  const std::string link = StartupShortcutPath();
  ASSERT_FALSE(link.empty());
  ::DeleteFileW(Wide(link).c_str());
  struct Cleanup {
    std::string path;
    ~Cleanup() { ::DeleteFileW(Wide(path).c_str()); }
  } cleanup{link};

  auto save = [&] {
    ::PostMessageA(Control(Ctl::cmdSave), BM_CLICK, 0, 0);
    HWND box = WaitForTopLevel(pid, "Save Successful");
    ASSERT_NE(box, nullptr);
    ::PostMessageA(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(Ends(process, 5000));
  };
  auto ticked = [&] { return ::SendMessageA(::GetDlgItem(form, editor::kStartup.id), BM_GETCHECK, 0, 0) == BST_CHECKED; };

  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(TextOf(::GetDlgItem(form, editor::kStartup.id)), "Start the cabinet when Windows starts");
  EXPECT_FALSE(ticked());
  ::SendMessageA(::GetDlgItem(form, editor::kStartup.id), BM_CLICK, 0, 0);
  ASSERT_NO_FATAL_FAILURE(save());
  ASSERT_TRUE(FileExists(link));
  const Shortcut s = ReadShortcut(link);
  EXPECT_EQ(Lower(s.target), Lower(cab.Path("qova.exe")));
  EXPECT_EQ(Lower(s.folder), Lower(cab.folder()));

  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(ticked()) << "the editor shows the shortcut that is there";
  ::SendMessageA(::GetDlgItem(form, editor::kStartup.id), BM_CLICK, 0, 0);
  ASSERT_NO_FATAL_FAILURE(save());
  EXPECT_FALSE(FileExists(link));
}

// The shortcut of a cabinet in a folder named outside the ANSI code page:
// it leads to this qova.exe (by the folder's short form where a link cannot
// hold the name, which qova.log then says), starts the cabinet, and the
// editor knows it as its own to show and to remove.
TEST(EditorStartupTest, TheShortcutOfACabinetInAFolderOfAnyNameStartsItAndIsKnownAgain) {
  Cabinet::KillGames();
  Cabinet named("Кабинет 日本");
  named.InstallGameAndFrontEnd();
  Config cfg;
  cfg.at(SettingsField::ExtraLives) = " 5 ";  // lives: written at attachment, the sign that it is over
  named.Write("qova.cfg", cfg.Bytes());
  const std::string link = StartupShortcutPath();
  ASSERT_FALSE(link.empty());
  ::DeleteFileW(Wide(link).c_str());
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      ::DeleteFileW(Wide(path).c_str());
      if (HWND t = Taskbar()) ::ShowWindow(t, SW_SHOWNA);
      Cabinet::KillGames();
    }
  } cleanup{link};

  HANDLE editor = nullptr;
  HWND form = nullptr;
  auto open = [&] {
    editor = named.StartQova("-settings");
    ASSERT_NE(editor, nullptr);
    form = WaitForTopLevel(::GetProcessId(editor), editor::kSettingsCaption);
    ASSERT_NE(form, nullptr) << "no editor window";
  };
  auto ticked = [&] { return ::SendMessageA(::GetDlgItem(form, editor::kStartup.id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
  auto toggle_and_save = [&] {
    ::SendMessageA(::GetDlgItem(form, editor::kStartup.id), BM_CLICK, 0, 0);
    ::PostMessageA(::GetDlgItem(form, editor::ControlId(Ctl::cmdSave)), BM_CLICK, 0, 0);
    HWND box = WaitForTopLevel(::GetProcessId(editor), "Save Successful");
    ASSERT_NE(box, nullptr) << "no Save Successful box";
    ::PostMessageA(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(Ends(editor, 5000));
  };

  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_FALSE(ticked());
  ASSERT_NO_FATAL_FAILURE(toggle_and_save());
  ASSERT_TRUE(FileExists(link));
  const Shortcut s = ReadShortcut(link);
  EXPECT_EQ(s.target.find('?'), std::string::npos) << s.target;
  EXPECT_TRUE(win32::SamePath(s.target, named.Path("qova.exe"))) << s.target;
  EXPECT_TRUE(win32::SamePath(s.folder, named.folder())) << s.folder;
  const bool short_form = s.target != named.Path("qova.exe");
  EXPECT_EQ(named.Read("qova.log").find("startup shortcut: the link cannot hold the folder's name") != std::string::npos,
            short_form)
      << named.Read("qova.log");

  // Started as the shortcut says, from where the shortcut says.
  std::string reason;
  auto started = win32::StartProcess({s.target, "\"" + s.target + "\"", s.folder, 0, false, true}, &reason);
  ASSERT_TRUE(started) << reason;
  struct EndRun {
    HANDLE process;
    ~EndRun() {
      if (!Ends(process, 0)) ::TerminateProcess(process, 1);
    }
  } end_run{started->process.get()};
  ASSERT_TRUE(WaitForAttachedGame(5)) << "the cabinet did not start: " << named.Read("qova.log");
  EXPECT_NE(named.Read("qova.log").find("in " + named.folder()), std::string::npos)
      << "the cabinet runs in its folder, named by its long name: " << named.Read("qova.log");
  ASSERT_TRUE(KeysToMainWindow("Escape"));
  ASSERT_TRUE(Ends(started->process.get(), 15000)) << named.Read("qova.log");
  EXPECT_EQ(ExitCodeOf(started->process.get()), Exit(ExitCode::kOrderly));

  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(ticked()) << "the editor knows its own shortcut";
  ASSERT_NO_FATAL_FAILURE(toggle_and_save());
  EXPECT_FALSE(FileExists(link)) << "unticked, it is removed";
}

}  // namespace
}  // namespace qova::e2e
