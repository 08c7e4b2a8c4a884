// The settings editor of the real qova.exe, driven through its real windows
// under Wine: controls changed as a user would, real X key and mouse events
// for the key capture, and qova.cfg's bytes on disk. Also Settings.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/form_design.h"
#include "platform/win32/handles.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/editor_pages.h"

namespace qova::e2e {
namespace {

using editor::Ctl;

DWORD ExitCode(HANDLE process) {
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  return code;
}

void XClick(HWND h) {
  RECT r;
  ::GetWindowRect(h, &r);
  RunUnix("/usr/bin/xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " +
          std::to_string((r.top + r.bottom) / 2) + " click 1");
}

// The window that has the keyboard focus in `w`'s thread.
HWND FocusIn(HWND w) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(w, nullptr), &info);
  return info.hwndFocus;
}

// One qova.exe in editor mode, its frmSettings, and the ways a user works it.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cab.Install("qova.exe");
    // Editor mode only checks that the game is there; it never starts it.
    cab.Write("brambleton.exe", std::string(90000, '\0'));
  }

  void Open() {
    process = cab.StartQova("-settings");
    ASSERT_NE(process, nullptr);
    pid = ::GetProcessId(process);
    form = WaitForTopLevel(pid, editor::kSettingsCaption);
    ASSERT_NE(form, nullptr) << "no editor window";
  }

  HWND Control(Ctl c) const { return ::GetDlgItem(form, editor::ControlId(c)); }
  std::string Text(Ctl c) const { return TextOf(Control(c)); }
  int Selected(Ctl c) const { return static_cast<int>(::SendMessageA(Control(c), CB_GETCURSEL, 0, 0)); }
  // A pick-only list's text is its selected item's.
  std::string SelectedText(Ctl c) const { return TextOf(Control(c)); }

  // Picks an item as the list reports a user's pick to its window.
  void Select(Ctl c, int index) {
    HWND h = Control(c);
    ASSERT_NE(::SendMessageA(h, CB_SETCURSEL, index, 0), CB_ERR);
    ::SendMessageA(form, WM_COMMAND, MAKEWPARAM(editor::ControlId(c), CBN_SELCHANGE), reinterpret_cast<LPARAM>(h));
  }
  void Click(Ctl c) { ::SendMessageA(Control(c), BM_CLICK, 0, 0); }
  // Replaces the box's text keystroke by keystroke.
  void Type(Ctl c, const std::string& text) {
    HWND h = Control(c);
    ::SendMessageA(h, EM_SETSEL, 0, -1);
    ::SendMessageA(h, WM_CHAR, VK_BACK, 0);
    for (char ch : text) ::SendMessageA(h, WM_CHAR, static_cast<unsigned char>(ch), 0);
  }
  // Save shows a modal message box, so its click must not wait for it.
  void ClickSave() { ::PostMessageA(Control(Ctl::cmdSave), BM_CLICK, 0, 0); }
  // Save, answered by "Settings Saved"; the box, left open.
  HWND SaveSucceeds() {
    ClickSave();
    HWND box = nullptr;
    EXPECT_EQ(MessageBoxShown("Save Successful", &box), "Settings Saved");
    return box;
  }

  // Expects a message box of ours with exactly one OK button and no icon;
  // returns its text.
  std::string MessageBoxShown(const std::string& title, HWND* box_out = nullptr) {
    HWND box = WaitForTopLevel(pid, title);
    if (!box) {
      ADD_FAILURE() << "no message box titled " << title;
      return {};
    }
    EXPECT_NE(::GetDlgItem(box, IDOK), nullptr);
    EXPECT_EQ(::GetDlgItem(box, IDCANCEL), nullptr);
    if (box_out) *box_out = box;
    return TextOf(::GetDlgItem(box, 0xFFFF));
  }
  void PressOk(HWND box) { ::PostMessageA(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0); }

  Cabinet cab;
  HANDLE process = nullptr;
  DWORD pid = 0;
  HWND form = nullptr;
  win32::UniqueFile held_;
};

TEST_F(EditorTest, ShowsTheFileSavesWhatTheControlsShowAndEnds) {
  Config file;
  file.at(SettingsField::KeyJ) = "65";
  file.at(SettingsField::JoyJ) = " 16 ";
  file.at(SettingsField::JoyId) = " 3 ";
  file.at(SettingsField::Zoom) = "50";
  file.at(SettingsField::BezelZoom) = "2.5";
  file.at(SettingsField::ExtraLives) = " 4 ";
  cab.Write("qova.cfg", file.Bytes());
  ASSERT_NO_FATAL_FAILURE(Open());

  // Load, as the window shows it; Form1 stays out of sight.
  EXPECT_EQ(Text(Ctl::txtJ), "65");
  EXPECT_EQ(Selected(Ctl::cmbJ), 17);
  EXPECT_EQ(Selected(Ctl::cmbJoyId), 3);
  EXPECT_EQ(Selected(Ctl::cmbZoom), 1);
  EXPECT_EQ(Text(Ctl::txtBzZoom), "2.5");
  EXPECT_EQ(Selected(Ctl::cmbLives), 2);
  EXPECT_EQ(TopLevel(pid, "Form1"), nullptr);

  Select(Ctl::cmbOrientation, 2);  // "180"
  Select(Ctl::cmbZoom, 3);         // "200%", which full screen upright overrides
  Select(Ctl::cmbS2, 0);           // "None"
  Select(Ctl::cmbJoyId, 16);
  Select(Ctl::cmbLives, 3);
  Click(Ctl::chkFullscreen);
  Click(Ctl::chkFreeplay);
  Click(Ctl::chkExJAnd);
  Type(Ctl::txtExit2, "81");  // typed straight in: no capture
  Type(Ctl::txtBzZoom, ".75");
  Type(Ctl::txtRsDelay, "abc");
  EXPECT_EQ(TopLevel(pid, editor::kKeypressCaption), nullptr);

  HWND box = SaveSucceeds();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Selected(Ctl::cmbZoom), 2) << "the full-screen rule shows in the window";

  file.at(SettingsField::KeyExit2) = "81";
  file.at(SettingsField::JoyS2) = "-1 ";
  file.at(SettingsField::ExitButtonsAnd) = "True";
  file.at(SettingsField::JoyId) = " 16 ";
  file.at(SettingsField::Zoom) = "100";
  file.at(SettingsField::Rotation) = "180";
  file.at(SettingsField::Fullscreen) = "True";
  file.at(SettingsField::BezelZoom) = ".75";
  file.at(SettingsField::ResizeDelay) = "abc";
  file.at(SettingsField::FreePlay) = "True";
  file.at(SettingsField::ExtraLives) = " 5 ";
  EXPECT_EQ(cab.Read("qova.cfg"), file.Bytes());
  EXPECT_FALSE(FileExists(cab.Path("qova.cfg.new")));

  EXPECT_FALSE(Ends(process, 300)) << "the program waits for the message to be read";
  PressOk(box);
  ASSERT_TRUE(Ends(process, 5000));
  EXPECT_EQ(ExitCode(process), 0u);
}

// qova.cfg as older Notepad saves "Unicode": UTF-16, little end first, with
// its byte-order mark. The editor shows its values and saves the usual form.
TEST_F(EditorTest, AUtf16FileShowsItsValuesAndSavesTheUsualForm) {
  Config file;
  file.at(SettingsField::KeyJ) = "65";
  file.at(SettingsField::Zoom) = "50";
  file.at(SettingsField::ExtraLives) = " 4 ";
  const std::wstring wide = Wide(file.Bytes());
  cab.Write("qova.cfg", "\xFF\xFE" + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
  ASSERT_NO_FATAL_FAILURE(Open());

  EXPECT_EQ(Text(Ctl::txtJ), "65");
  EXPECT_EQ(Selected(Ctl::cmbZoom), 1);
  EXPECT_EQ(Selected(Ctl::cmbLives), 2);
  EXPECT_EQ(::GetDlgItem(form, editor::kNoticeId), nullptr) << "nothing to say about the file";

  HWND box = SaveSucceeds();
  EXPECT_EQ(cab.Read("qova.cfg"), file.Bytes()) << "CR LF, 8-bit, no mark";
  if (box) PressOk(box);
  ASSERT_TRUE(Ends(process, 5000));
  EXPECT_EQ(ExitCode(process), 0u);
}

TEST_F(EditorTest, BothDefaultsButtonsThenSaveWriteTheDocumentedFile) {
  Config junk;
  for (int line = LineOf(SettingsField::KeyS1); line <= LineOf(SettingsField::KeyExit2); ++line)
    junk.at(FieldOfLine(line)) = "90";
  for (int line = LineOf(SettingsField::JoyS1); line <= LineOf(SettingsField::JoyExit2); ++line)
    junk.at(FieldOfLine(line)) = " 12 ";
  junk.at(SettingsField::ExitKeysAnd) = junk.at(SettingsField::ExitButtonsAnd) = "True";
  cab.Write("qova.cfg", junk.Bytes());
  ASSERT_NO_FATAL_FAILURE(Open());

  Click(Ctl::cmdDefaults);
  Click(Ctl::Command2);
  EXPECT_EQ(Text(Ctl::txtF), "88");
  EXPECT_EQ(Selected(Ctl::cmbC1), 7);
  HWND box = SaveSucceeds();

  EXPECT_EQ(cab.Read("qova.cfg"), Config().Bytes());
  PressOk(box);
  EXPECT_TRUE(Ends(process, 5000));
}

TEST_F(EditorTest, ClosingEndsTheProgramWithoutWriting) {
  const std::string before = Config().Bytes();
  cab.Write("qova.cfg", before);
  ASSERT_NO_FATAL_FAILURE(Open());
  Select(Ctl::cmbZoom, 0);
  Click(Ctl::chkCocktail);
  Type(Ctl::txtJ, "77");

  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box

  ASSERT_TRUE(Ends(process, 5000));
  EXPECT_EQ(ExitCode(process), 0u);
  EXPECT_EQ(cab.Read("qova.cfg"), before);
}

TEST_F(EditorTest, MissingFileShowsTheZeroStateAndClosingCreatesNoFile) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Text(Ctl::txtS1), "0");
  EXPECT_EQ(Selected(Ctl::cmbS1), 1);
  EXPECT_EQ(Selected(Ctl::cmbJoyId), 0);
  EXPECT_EQ(Selected(Ctl::cmbOrientation), 0);
  EXPECT_EQ(Selected(Ctl::cmbZoom), 2);
  EXPECT_EQ(Text(Ctl::txtBzZoom), "1");
  EXPECT_EQ(Text(Ctl::txtRsDelay), "50");
  EXPECT_EQ(Selected(Ctl::cmbLives), 0);

  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(Ends(process, 5000));
  EXPECT_FALSE(FileExists(cab.Path("qova.cfg")));
}

// A Save that cannot write names the failure and leaves the editor open with
// every edit; once the cause is gone, Save writes them all. The causes: a
// read-only qova.cfg, which the editor names as it opens, and a file another
// program takes and holds open while the operator works.
TEST_F(EditorTest, FailedSaveNamesTheFailureAndKeepsEveryEditToSaveAgain) {
  const std::string path = cab.Path("qova.cfg");
  const struct {
    const char* name;
    std::function<void()> block, unblock;
    bool before_open;
    const char* notice;  // what the editor says as it opens; null: nothing
  } causes[] = {
      {"read-only", [&] { ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY); },
       [&] { ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL); }, true,
       " is read-only: Save will not work until it may be written."},
      // Shares nothing.
      {"held open", [&] { held_.reset(::CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                                     nullptr)); },
       [&] { held_.reset(); }, false, nullptr},
  };
  for (const auto& cause : causes) {
    SCOPED_TRACE(cause.name);
    const std::string before = Config().Bytes();
    cab.Write("qova.cfg", before);
    if (cause.before_open) cause.block();
    ASSERT_NO_FATAL_FAILURE(Open());
    if (!cause.before_open) cause.block();
    HWND notice = ::GetDlgItem(form, editor::kNoticeId);
    if (cause.notice) {
      ASSERT_NE(notice, nullptr);
      EXPECT_EQ(TextOf(notice), path + cause.notice);
    } else {
      EXPECT_EQ(notice, nullptr);
    }
    Click(Ctl::chkCocktail);
    Select(Ctl::cmbZoom, 1);  // "50%"
    Type(Ctl::txtJ, "77");

    ClickSave();
    HWND box = nullptr;
    const std::string text = MessageBoxShown("qova", &box);
    ASSERT_NE(box, nullptr);
    // The file by its path, then the system's reason.
    const std::size_t named = text.find(path + ": ");
    ASSERT_NE(named, std::string::npos) << text;
    EXPECT_GT(text.size(), named + path.size() + 4) << text;
    EXPECT_EQ(TopLevel(pid, "Save Successful"), nullptr);
    PressOk(box);
    ASSERT_TRUE(WaitFor([&] { return TopLevel(pid, "qova") == nullptr; }, 5000));
    EXPECT_FALSE(Ends(process, 300)) << "the editor stays open";
    EXPECT_EQ(Text(Ctl::txtJ), "77");
    EXPECT_EQ(Selected(Ctl::cmbZoom), 1);
    EXPECT_EQ(::SendMessageA(Control(Ctl::chkCocktail), BM_GETCHECK, 0, 0), BST_CHECKED);

    cause.unblock();
    EXPECT_EQ(cab.Read("qova.cfg"), before);
    EXPECT_FALSE(FileExists(cab.Path("qova.cfg.new")));
    HWND saved_box = SaveSucceeds();
    Config saved;
    saved.at(SettingsField::KeyJ) = "77";
    saved.at(SettingsField::Zoom) = "50";
    saved.at(SettingsField::Cocktail) = "True";
    EXPECT_EQ(cab.Read("qova.cfg"), saved.Bytes());
    if (saved_box) PressOk(saved_box);
    ASSERT_TRUE(Ends(process, 5000));
    EXPECT_EQ(ExitCode(process), 0u);
  }
}

// A value qova runs on that a list does not offer shows as it is and is
// saved back unchanged, whatever else the operator changes.
TEST_F(EditorTest, ValuesTheListsDoNotOfferShowAsTheyAreAndSaveUnchanged) {
  for (const char* zoom : {"150", "125", "300"}) {
    SCOPED_TRACE(zoom);
    Config file;
    file.at(SettingsField::Zoom) = zoom;
    file.at(SettingsField::Rotation) = "45";
    file.at(SettingsField::JoyExit) = " 20 ";
    cab.Write("qova.cfg", file.Bytes());
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(SelectedText(Ctl::cmbZoom), std::string(zoom) + "%");
    EXPECT_EQ(SelectedText(Ctl::cmbOrientation), "45 Clockwise");
    EXPECT_EQ(SelectedText(Ctl::cmbExit), "20");

    Click(Ctl::chkFreeplay);
    HWND box = SaveSucceeds();
    file.at(SettingsField::FreePlay) = "True";
    EXPECT_EQ(cab.Read("qova.cfg"), file.Bytes());
    if (box) PressOk(box);
    ASSERT_TRUE(Ends(process, 5000));
  }
}

// The cabinet's folder made read-only for every program, root's Wine
// included: the Unix side's immutable flag on the folder.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (char* name = unix_name ? unix_name(Wide(folder_).c_str()) : nullptr) {
      unix_ = name;
      ::HeapFree(::GetProcessHeap(), 0, name);
    }
    // Wine reports a Unix program's end at once; the folder says when it is done.
    made_ = !unix_.empty() && RunUnix("/usr/bin/chattr +i \"" + unix_ + "\"") &&
            WaitFor([&] { return !Writable(); }, 5000);
  }
  ~ReadOnlyFolder() {
    if (!unix_.empty()) RunUnix("/usr/bin/chattr -i \"" + unix_ + "\"");
    WaitFor([&] { return Writable(); }, 5000);
  }
  explicit operator bool() const { return made_; }

 private:
  bool Writable() const {
    HANDLE f = ::CreateFileW(Wide(folder_ + "\\write-trial").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(f);
    return true;
  }
  std::string folder_, unix_;
  bool made_ = false;
};

// In a folder it cannot write, the editor opens all the same (without the
// free-play copy it would make), says that Save will not work there, and
// stays open when Save fails.
TEST_F(EditorTest, OpensInAReadOnlyFolderAndSaysSaveWillNotWork) {
  const std::string before = Config().Bytes();
  cab.Write("qova.cfg", before);
  ReadOnlyFolder read_only(cab.folder());
  ASSERT_TRUE(read_only) << "could not make the folder read-only";
  ASSERT_NO_FATAL_FAILURE(Open());
  HWND notice = ::GetDlgItem(form, editor::kNoticeId);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(TextOf(notice).rfind("Save will not work in this folder: ", 0), 0u) << TextOf(notice);
  EXPECT_FALSE(FileExists(cab.Path("brambletonfp.exe")));

  Click(Ctl::chkCocktail);
  ClickSave();
  HWND box = nullptr;
  const std::string text = MessageBoxShown("qova", &box);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text.rfind("The settings were not saved.", 0), 0u) << text;
  PressOk(box);
  ASSERT_TRUE(WaitFor([&] { return TopLevel(pid, "qova") == nullptr; }, 5000));
  EXPECT_FALSE(Ends(process, 300)) << "the editor stays open";
  EXPECT_EQ(cab.Read("qova.cfg"), before);
  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(Ends(process, 5000));
}

// A folder where qova.cfg should be: the editor opens on nothing read and
// says that Save cannot write there.
TEST_F(EditorTest, AFolderWhereQovaCfgShouldBeIsNamedAsSuch) {
  ASSERT_TRUE(::CreateDirectoryW(Wide(cab.Path("qova.cfg")).c_str(), nullptr));
  ASSERT_NO_FATAL_FAILURE(Open());
  HWND notice = ::GetDlgItem(form, editor::kNoticeId);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(TextOf(notice), cab.Path("qova.cfg") + " is a folder, not a file: Save cannot write the settings there.");
  EXPECT_EQ(Text(Ctl::txtS1), "0") << "nothing read";
  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(Ends(process, 5000));
}

// A qova.cfg qova cannot use opens all the same: what reads shows, the rest
// shows the defaults, a line above Save names the lines, and Save writes a
// whole, good file.
TEST_F(EditorTest, SettingsThatCannotBeUsedOpenWithTheirBadLinesNamed) {
  Config file;
  file.at(SettingsField::KeyJ) = "65";  // reads
  file.at(SettingsField::KeyL) = "Left";  // no key code
  file.at(SettingsField::JoyId) = " 3 ";  // reads
  file.lines.resize(30);  // ExtraLives and Cocktail missing
  cab.Write("qova.cfg", file.Bytes());
  ASSERT_NO_FATAL_FAILURE(Open());

  HWND notice = ::GetDlgItem(form, editor::kNoticeId);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(TextOf(notice), "Lines 9, 31 and 32 of qova.cfg could not be read; their settings show their defaults. "
                            "Save writes every line anew.");
  RECT n{}, save{};
  ::GetWindowRect(notice, &n);
  ::GetWindowRect(Control(Ctl::cmdSave), &save);
  EXPECT_LE(n.bottom, save.top) << "the notice stands above Save";
  EXPECT_EQ(Text(Ctl::txtJ), "65");
  EXPECT_EQ(Text(Ctl::txtL), "37");
  EXPECT_EQ(Selected(Ctl::cmbJoyId), 3);
  EXPECT_EQ(Selected(Ctl::cmbLives), 0);

  HWND box = SaveSucceeds();
  Config expected;
  expected.at(SettingsField::KeyJ) = "65";
  expected.at(SettingsField::JoyId) = " 3 ";
  expected.at(SettingsField::ExtraLives) = " 2 ";
  expected.at(SettingsField::Lockdown) = "False";  // a file that ends before its line runs without it
  EXPECT_EQ(cab.Read("qova.cfg"), expected.Bytes());
  if (box) PressOk(box);
  ASSERT_TRUE(Ends(process, 5000));
}

// A bezel zoom qova could not read is not saved: a box names the field, the
// file stays, and the editor stays open for the correction.
TEST_F(EditorTest, BezelZoomThatCannotBeReadIsNotSaved) {
  const std::string before = Config().Bytes();
  cab.Write("qova.cfg", before);
  ASSERT_NO_FATAL_FAILURE(Open());
  Type(Ctl::txtBzZoom, "1,5");
  ClickSave();
  HWND box = nullptr;
  const std::string text = MessageBoxShown("qova", &box);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text.rfind("The settings were not saved.", 0), 0u) << text;
  EXPECT_NE(text.find("Bezel Zoom: \"1,5\""), std::string::npos) << text;
  EXPECT_EQ(cab.Read("qova.cfg"), before);
  PressOk(box);
  ASSERT_TRUE(WaitFor([&] { return TopLevel(pid, "qova") == nullptr; }, 5000));
  EXPECT_FALSE(Ends(process, 300)) << "the editor stays open";

  Type(Ctl::txtBzZoom, "1.5");
  box = SaveSucceeds();
  Config saved;
  saved.at(SettingsField::BezelZoom) = "1.5";
  EXPECT_EQ(cab.Read("qova.cfg"), saved.Bytes());
}

// In cocktail mode a player 2 key that is also the coin key does both: Save
// asks first, naming it. No leaves the file as it was and the editor open;
// Yes saves.
TEST_F(EditorTest, APlayer2KeyOnTheCoinKeyIsNamedBeforeItIsSaved) {
  Config cfg;
  cfg.at(SettingsField::Cocktail) = "True";
  cfg.at(SettingsField::Key2J) = "67";  // C, the coin key
  const std::string before = cfg.Bytes();
  cab.Write("qova.cfg", before);
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int answer : {IDNO, IDYES}) {
    ClickSave();
    HWND box = WaitForTopLevel(pid, "qova");
    ASSERT_NE(box, nullptr) << "no question before Save";
    EXPECT_NE(::GetDlgItem(box, IDYES), nullptr);
    EXPECT_NE(::GetDlgItem(box, IDNO), nullptr);
    const std::string text = TextOf(::GetDlgItem(box, 0xFFFF));
    EXPECT_NE(text.find("Player 2 (Cocktail Mode), Jump has the same key as Keyboard Controls, Coin 1 (67): a press "
                        "of it also inserts a coin."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Save these settings anyway?"), std::string::npos) << text;
    ::PostMessageA(::GetDlgItem(box, answer), BM_CLICK, 0, 0);
    if (answer == IDNO) {
      ASSERT_TRUE(WaitFor([&] { return TopLevel(pid, "qova") == nullptr; }, 5000));
      EXPECT_FALSE(Ends(process, 300)) << "the editor stays open";
      EXPECT_EQ(cab.Read("qova.cfg"), before);
      continue;
    }
    HWND saved = nullptr;
    EXPECT_EQ(MessageBoxShown("Save Successful", &saved), "Settings Saved");
    EXPECT_EQ(cab.Read("qova.cfg"), before) << "saved as the window shows it";
    if (saved) PressOk(saved);
    EXPECT_TRUE(Ends(process, 5000));
  }
}

// The metrics folder's box holds a folder of any name, through the wide
// calls: shown from qova.cfg, typed over, saved in UTF-8; a folder qova
// could not use is not saved.
TEST_F(EditorTest, TheMetricsFolderShowsAndSavesAFolderOfAnyName) {
  Config file;
  file.at(SettingsField::MetricsFolder) = "D:\\Кабинет 日本\\prom";
  cab.Write("qova.cfg", file.Bytes());
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(Text(Ctl::txtMetrics), "D:\\Кабинет 日本\\prom");

  auto put = [&](const std::string& text) {
    ::SendMessageW(Control(Ctl::txtMetrics), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  };
  put("textfile_inputs");
  ClickSave();
  HWND box = nullptr;
  const std::string text = MessageBoxShown("qova", &box);
  EXPECT_NE(text.find("Metrics Folder: \"textfile_inputs\" is not a folder's full path"), std::string::npos) << text;
  EXPECT_EQ(cab.Read("qova.cfg"), file.Bytes());
  PressOk(box);
  ASSERT_TRUE(WaitFor([&] { return TopLevel(pid, "qova") == nullptr; }, 5000));

  put("C:\\Program Files\\windows_exporter\\textfile_inputs\\Κάβα");
  box = SaveSucceeds();
  file.at(SettingsField::MetricsFolder) = "C:\\Program Files\\windows_exporter\\textfile_inputs\\Κάβα";
  EXPECT_EQ(cab.Read("qova.cfg"), file.Bytes());
  if (box) PressOk(box);
  ASSERT_TRUE(Ends(process, 5000));
}

TEST_F(EditorTest, TabMovesThroughTheControlsInOrder) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(WaitFor([&] { return FocusIn(form) == Control(Ctl::cmbOrientation); }, 5000));
  XKeyTo(form, "Tab");
  EXPECT_TRUE(WaitFor([&] { return FocusIn(form) == Control(Ctl::cmbZoom); }, 5000));
  XKey("Tab Tab");
  EXPECT_TRUE(WaitFor([&] { return FocusIn(form) == Control(Ctl::txtBzZoom); }, 5000));
  XKey("shift+Tab");
  EXPECT_TRUE(WaitFor([&] { return FocusIn(form) == Control(Ctl::chkFullscreen); }, 5000));
}

TEST_F(EditorTest, KeyCaptureWritesTheNextRealKeyIntoTheClickedBoxOnly) {
  cab.Write("qova.cfg", Config().Bytes());
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::vector<Ctl> boxes = {Ctl::txtC1, Ctl::txtC2, Ctl::txtS1, Ctl::txtS2,   Ctl::txtJ,
                                  Ctl::txtF,  Ctl::txtU,  Ctl::txtD,  Ctl::txtL,    Ctl::txtR,
                                  Ctl::txtExit, Ctl::txtExit2, Ctl::txtService};
  auto texts = [&] {
    std::vector<std::string> all;
    for (Ctl b : boxes) all.push_back(Text(b));
    return all;
  };
  auto detector = [&] { return TopLevel(pid, editor::kKeypressCaption); };

  struct Case {
    std::vector<Ctl> clicks;  // the last one is the target
    const char* key;
    const char* code;
  };
  const std::vector<Case> cases = {
      {{Ctl::txtJ}, "space", "32"},
      {{Ctl::txtExit, Ctl::txtS1}, "1", "49"},
      {{Ctl::txtExit2}, "Escape", "27"},
      {{Ctl::txtC1}, "shift", "16"},
      {{Ctl::txtC2}, "ctrl", "17"},
      {{Ctl::txtR}, "alt", "18"},
      {{Ctl::txtService}, "F1", "112"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = texts();
    for (Ctl click : c.clicks) {
      // The service key's box is on a page of its own.
      ASSERT_TRUE(TurnToPageOf(form, click));
      XClick(Control(click));
      ASSERT_TRUE(WaitFor([&] { return detector() != nullptr; }, 5000)) << "no Key Detector for " << c.key;
    }
    HWND window = detector();
    EXPECT_EQ(TextOf(::GetWindow(window, GW_CHILD)), editor::kKeypressText);
    ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == window; }, 5000));

    XKeyTo(window, c.key);

    ASSERT_TRUE(WaitFor([&] { return detector() == nullptr; }, 5000)) << c.key;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i] == c.clicks.back()) expected[i] = c.code;
    EXPECT_EQ(texts(), expected) << "after " << c.key;
  }

  // Its close box captures nothing.
  const std::vector<std::string> before = texts();
  ASSERT_TRUE(TurnToPageOf(form, Ctl::txtU));
  XClick(Control(Ctl::txtU));
  ASSERT_TRUE(WaitFor([&] { return detector() != nullptr; }, 5000));
  ::PostMessageA(detector(), WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(WaitFor([&] { return detector() == nullptr; }, 5000));
  EXPECT_EQ(texts(), before);

  // The captured codes are what Save writes.
  SaveSucceeds();
  Config saved;
  saved.at(SettingsField::KeyS1) = "49";
  saved.at(SettingsField::KeyC1) = "16";
  saved.at(SettingsField::KeyC2) = "17";
  saved.at(SettingsField::KeyJ) = "32";
  saved.at(SettingsField::KeyR) = "18";
  saved.at(SettingsField::KeyExit2) = "27";
  saved.at(SettingsField::KeyService) = "112";
  EXPECT_EQ(cab.Read("qova.cfg"), saved.Bytes());
}

// ---- Settings.exe

class EditorLauncherTest : public ::testing::Test {
 protected:
  // Starts Settings.exe from another current folder, with arguments of its own.
  HANDLE StartSettings() {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    char line[] = "Settings.exe -settings /x extra words";
    char temp[MAX_PATH];
    ::GetTempPathA(sizeof temp, temp);
    if (!::CreateProcessA(cab.Path("Settings.exe").c_str(), line, nullptr, nullptr, FALSE, 0, nullptr, temp, &si,
                          &pi)) {
      ADD_FAILURE() << "CreateProcess Settings.exe failed: " << ::GetLastError();
      return nullptr;
    }
    ::CloseHandle(pi.hThread);
    settings = pi.hProcess;
    return pi.hProcess;
  }
  ~EditorLauncherTest() override {
    if (settings) {
      ::TerminateProcess(settings, 1);
      ::CloseHandle(settings);
    }
  }

  Cabinet cab;
  HANDLE settings = nullptr;
};

std::string Lower(std::string s) {
  ::CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

std::string ImageOf(DWORD pid) {
  HANDLE p = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!p) return {};
  char path[MAX_PATH * 2];
  DWORD n = sizeof path;
  std::string image = ::QueryFullProcessImageNameA(p, 0, path, &n) ? std::string(path, n) : "";
  ::CloseHandle(p);
  return image;
}

TEST_F(EditorLauncherTest, OpensTheEditorOfTheQovaBesideItAndEndsAtOnce) {
  cab.Install("Settings.exe");
  cab.Install("qova.exe");
  cab.Write("brambleton.exe", std::string(90000, '\0'));
  HANDLE p = StartSettings();
  ASSERT_NE(p, nullptr);

  ASSERT_TRUE(Ends(p, 5000));
  EXPECT_EQ(ExitCode(p), 0u);
  HWND form = WaitForTopLevel(0, editor::kSettingsCaption);
  ASSERT_NE(form, nullptr) << "the editor did not open: its arguments must not reach qova";
  DWORD pid = 0;
  ::GetWindowThreadProcessId(form, &pid);
  EXPECT_EQ(Lower(ImageOf(pid)), Lower(cab.Path("qova.exe")));

  HANDLE qova = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(qova, nullptr);
  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(Ends(qova, 5000));
  ::TerminateProcess(qova, 1);
  ::CloseHandle(qova);
}

TEST_F(EditorLauncherTest, MissingQovaIsReportedByItsPath) {
  cab.Install("Settings.exe");
  HANDLE p = StartSettings();
  ASSERT_NE(p, nullptr);

  HWND box = WaitForTopLevel(::GetProcessId(p), "Settings");
  ASSERT_NE(box, nullptr);
  const std::string text = TextOf(::GetDlgItem(box, 0xFFFF));
  const std::string named = "Could not start " + cab.Path("qova.exe") + ":\n";
  ASSERT_EQ(text.substr(0, named.size()), named);
  EXPECT_GT(text.size(), named.size() + 3) << "the system's reason follows: " << text;
  ::PostMessageA(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(Ends(p, 5000));
  EXPECT_EQ(ExitCode(p), 1u);
}

}  // namespace
}  // namespace qova::e2e
