// The settings editor's pages in the real qova.exe under Wine: each reached
// by Ctrl+Tab and Ctrl+Shift+Tab (real X keys), showing its own controls
// alone; values changed on pages no longer in front saved with the rest; a
// setting Save refuses shown on its page; and the window on the screen at
// 100, 150 and 200 % scaling.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/form_design.h"
#include "editor/setup_design.h"
#include "settings/settings.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/editor_pages.h"

namespace qova::e2e {
namespace {

using editor::Ctl;
using editor::Page;

// The window that has the keyboard focus in `w`'s thread.
HWND FocusIn(HWND w) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(w, nullptr), &info);
  return info.hwndFocus;
}

void XClick(HWND h) {
  RECT r;
  ::GetWindowRect(h, &r);
  RunUnix("/usr/bin/xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " +
          std::to_string((r.top + r.bottom) / 2) + " click 1");
}

// The system's scaling for programs started from now on, as the Display
// settings set it (Wine reads it as a program starts), and back as it was.
class Scaling {
 public:
  explicit Scaling(DWORD dpi) {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                      &key_, nullptr);
    DWORD size = sizeof before_;
    had_ = ::RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&before_), &size) ==
           ERROR_SUCCESS;
    set_ = ::RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi) ==
           ERROR_SUCCESS;
  }
  ~Scaling() {
    if (had_)
      ::RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before_), sizeof before_);
    else
      ::RegDeleteValueW(key_, L"LogPixels");
    ::RegCloseKey(key_);
  }
  Scaling(const Scaling&) = delete;
  Scaling& operator=(const Scaling&) = delete;
  explicit operator bool() const { return set_; }

 private:
  HKEY key_ = nullptr;
  DWORD before_ = 0;
  bool had_ = false, set_ = false;
};

class EditorPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cab.Install("qova.exe");
    // Editor mode only checks that the game is there; it never starts it.
    cab.Write("brambleton.exe", std::string(90000, '\0'));
  }

  void Open(const Config& file = Config()) {
    cab.Write("qova.cfg", file.Bytes());
    process = cab.StartQova("-settings");
    ASSERT_NE(process, nullptr);
    pid = ::GetProcessId(process);
    form = WaitForTopLevel(pid, editor::kSettingsCaption);
    ASSERT_NE(form, nullptr) << "no editor window";
    // Ready for the keyboard: the first control has the focus.
    ASSERT_TRUE(WaitFor([&] { return FocusIn(form) == Control(Ctl::cmbOrientation); }, 5000));
  }

  HWND Control(Ctl c) const { return ::GetDlgItem(form, editor::ControlId(c)); }
  HWND Item(int id) const { return ::GetDlgItem(form, id); }
  void Type(Ctl c, const std::string& text) {
    HWND h = Control(c);
    ::SendMessageA(h, EM_SETSEL, 0, -1);
    ::SendMessageA(h, WM_CHAR, VK_BACK, 0);
    for (char ch : text) ::SendMessageA(h, WM_CHAR, static_cast<unsigned char>(ch), 0);
  }
  void Click(Ctl c) { ::SendMessageA(Control(c), BM_CLICK, 0, 0); }

  // The windows of the form that stand on a page, shown or not, by the page
  // they stand on: the designed controls, their labels and key names, and
  // the setup controls.
  std::vector<std::pair<HWND, Page>> PagedWindows() const {
    std::vector<std::pair<HWND, Page>> all;
    for (HWND h = ::GetWindow(form, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
      if (const auto page = editor::PageOfId(::GetDlgCtrlID(h))) all.push_back({h, *page});
    return all;
  }

  // Waits for the box titled `title` and answers it with `button`.
  void Answer(const std::string& title, int button) {
    HWND box = WaitForTopLevel(pid, title);
    ASSERT_NE(box, nullptr) << "no box titled " << title;
    ::PostMessageA(::GetDlgItem(box, button), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return TopLevel(pid, title) == nullptr; }, 5000));
  }

  Cabinet cab;
  HANDLE process = nullptr;
  DWORD pid = 0;
  HWND form = nullptr;
};

TEST_F(EditorPagesTest, CtrlTabReachesEachPageWhichShowsItsOwnControlsAlone) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    Page page;
    const char* tab;
    std::vector<int> shows;  // some of the page's controls
    int focus;               // where the keyboard is once the page is in front
  } pages[] = {
      {Page::kMain, "Main", {editor::ControlId(Ctl::txtJ), editor::KeyNameId(Ctl::txtJ), editor::ControlId(Ctl::cmbLives)},
       editor::ControlId(Ctl::cmbOrientation)},
      {Page::kPlayer2, "Player 2", {editor::ControlId(Ctl::txt2J), editor::ControlId(Ctl::fraPlayer2)},
       editor::ControlId(Ctl::cmbJoyId2)},
      {Page::kOptions, "Options and screen",
       {editor::ControlId(Ctl::chkRestart), editor::kStartup.id, editor::kOpenTest.id, editor::ControlId(Ctl::cmbScreen)},
       editor::ControlId(Ctl::txtExitHold)},
      {Page::kService, "Service and Lockdown",
       {editor::ControlId(Ctl::txtService), editor::KeyNameId(Ctl::txtService), editor::ControlId(Ctl::chkLockdown)},
       editor::ControlId(Ctl::txtService)},
      {Page::kAudits, "Audits", {editor::kLastRun.id, editor::kOpenAudits.id, editor::ControlId(Ctl::txtMetrics)},
       editor::kOpenAudits.id},
  };
  HWND tabs = Item(editor::kTabsId);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), editor::kPageCount);
  const auto paged = PagedWindows();
  for (std::size_t i = 0; i < std::size(pages); ++i) {
    const auto& p = pages[i];
    SCOPED_TRACE(p.tab);
    if (i > 0) {
      ASSERT_TRUE(XKeyTo(form, "ctrl+Tab"));
    }
    // In front, with the keyboard on its first control.
    ASSERT_TRUE(WaitFor([&] { return PageInFront(form) == static_cast<int>(p.page); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return FocusIn(form) == Item(p.focus); }, 5000));
    EXPECT_STREQ(editor::PageName(p.page), p.tab);
    for (int id : p.shows) EXPECT_TRUE(::IsWindowVisible(Item(id))) << "id " << id;
    // Every window of this page shown, every other page's hidden; Save on each.
    for (const auto& [h, on] : paged)
      EXPECT_EQ(::IsWindowVisible(h) != FALSE, on == p.page) << "id " << ::GetDlgCtrlID(h);
    EXPECT_TRUE(::IsWindowVisible(Control(Ctl::cmdSave)));
  }

  // Round from the last page to the first, and back with Ctrl+Shift+Tab.
  ASSERT_TRUE(XKeyTo(form, "ctrl+Tab"));
  EXPECT_TRUE(WaitFor([&] { return PageInFront(form) == static_cast<int>(Page::kMain); }, 5000));
  ASSERT_TRUE(XKeyTo(form, "ctrl+shift+Tab"));
  EXPECT_TRUE(WaitFor([&] { return PageInFront(form) == static_cast<int>(Page::kAudits); }, 5000));
  ASSERT_TRUE(XKeyTo(form, "ctrl+shift+Tab"));
  ASSERT_TRUE(WaitFor([&] { return PageInFront(form) == static_cast<int>(Page::kService); }, 5000));
  // Ctrl+Page Down and Page Up as well.
  ASSERT_TRUE(XKeyTo(form, "ctrl+Next"));
  EXPECT_TRUE(WaitFor([&] { return PageInFront(form) == static_cast<int>(Page::kAudits); }, 5000));
  ASSERT_TRUE(XKeyTo(form, "ctrl+Prior"));
  ASSERT_TRUE(WaitFor([&] { return PageInFront(form) == static_cast<int>(Page::kService); }, 5000));
  // Tab goes on through the page's own controls.
  ASSERT_TRUE(WaitFor([&] { return FocusIn(form) == Control(Ctl::txtService); }, 5000));
  ASSERT_TRUE(XKeyTo(form, "Tab"));
  EXPECT_TRUE(WaitFor([&] { return FocusIn(form) == Control(Ctl::cmbJoyService); }, 5000));
  ASSERT_TRUE(XKeyTo(form, "shift+Tab"));
  EXPECT_TRUE(WaitFor([&] { return FocusIn(form) == Control(Ctl::txtService); }, 5000));
  // Before the page's first control, last in the order, the tabs: the arrow
  // keys choose among them, and Ctrl+Tab leaves the keyboard there.
  ASSERT_TRUE(XKeyTo(form, "shift+Tab"));
  ASSERT_TRUE(WaitFor([&] { return FocusIn(form) == tabs; }, 5000));
  ASSERT_TRUE(XKeyTo(form, "Right"));
  EXPECT_TRUE(WaitFor([&] { return PageInFront(form) == static_cast<int>(Page::kAudits); }, 5000));
  EXPECT_TRUE(::IsWindowVisible(Control(Ctl::txtMetrics)));
  ASSERT_TRUE(XKeyTo(form, "ctrl+Tab"));
  EXPECT_TRUE(WaitFor([&] { return PageInFront(form) == static_cast<int>(Page::kMain); }, 5000));
  EXPECT_EQ(FocusIn(form), tabs);

  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(Ends(process, 5000));
}

// Alt and the letter of a button on another page bring its page to the
// front and press the button, as they did before the pages.
TEST_F(EditorPagesTest, AnAcceleratorOfAControlOnAnotherPageBringsItsPageAndPressesIt) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    const char* keys;
    Page page;
    const char* opens;  // the window's title
  } cases[] = {{"alt+a", Page::kAudits, editor::kAuditsCaption}, {"alt+t", Page::kOptions, editor::kTestCaption}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_NE(PageInFront(form), static_cast<int>(c.page));
    ASSERT_TRUE(XKeyTo(form, c.keys));
    HWND opened = WaitForTopLevel(pid, c.opens, 10000);
    ASSERT_NE(opened, nullptr) << "nothing opened";
    EXPECT_EQ(PageInFront(form), static_cast<int>(c.page));
    ::PostMessageA(opened, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return TopLevel(pid, c.opens) == nullptr; }, 5000));
  }
  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(Ends(process, 5000));
}

// What the operator changed on a page, then left for another, is saved with
// the rest: the controls of the pages not in front are the form's as much as
// those in front. The key capture works on a page as on the first.
TEST_F(EditorPagesTest, ValuesChangedOnPagesNotInFrontAreSaved) {
  ASSERT_NO_FATAL_FAILURE(Open());

  ASSERT_TRUE(TurnToPage(form, Page::kPlayer2));
  Type(Ctl::txt2J, "71");
  ASSERT_TRUE(TurnToPage(form, Page::kOptions));
  Type(Ctl::txtExitHold, "1500");
  Click(Ctl::chkRestart);
  ASSERT_TRUE(TurnToPage(form, Page::kService));
  // A real click on the service key's box, and F1 pressed.
  XClick(Control(Ctl::txtService));
  HWND detector = WaitForTopLevel(pid, editor::kKeypressCaption, 5000);
  ASSERT_NE(detector, nullptr) << "no Key Detector";
  ASSERT_TRUE(XKeyTo(detector, "F1"));
  ASSERT_TRUE(WaitFor([&] { return TopLevel(pid, editor::kKeypressCaption) == nullptr; }, 5000));
  EXPECT_EQ(TextOf(Control(Ctl::txtService)), "112");
  Click(Ctl::chkLockdown);  // on in the file: off
  ASSERT_TRUE(TurnToPage(form, Page::kAudits));
  ::SendMessageW(Control(Ctl::txtMetrics), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"C:\\metrics"));
  ASSERT_TRUE(TurnToPage(form, Page::kMain));
  ASSERT_FALSE(::IsWindowVisible(Control(Ctl::txtMetrics)));

  ::PostMessageA(Control(Ctl::cmdSave), BM_CLICK, 0, 0);
  ASSERT_NO_FATAL_FAILURE(Answer("Save Successful", IDOK));
  ASSERT_TRUE(Ends(process, 5000));
  const SettingsRecord saved = ParseSettings(cab.Read("qova.cfg"));
  EXPECT_EQ(saved.Key2J, 71);
  EXPECT_EQ(saved.ExitHoldMs, 1500);
  EXPECT_TRUE(saved.RestartGame);
  EXPECT_EQ(saved.KeyService, 112);
  EXPECT_FALSE(saved.Lockdown);
  EXPECT_EQ(saved.MetricsFolder, "C:\\metrics");
  EXPECT_EQ(saved.KeyJ, DefaultSettings().KeyJ) << "the first page as it was";
}

// A setting Save will not write, or asks about, on a page the operator has
// left: its page comes to the front with the box, the setting in view and,
// once the box is answered, the keyboard on it.
TEST_F(EditorPagesTest, ASettingSaveRefusesOnAPageNotInFrontIsShownOnItsPage) {
  const struct {
    const char* name;
    Ctl ctl;
    const char* text;
    Page page;
    const char* box;  // its title
    int answer;
    bool focused;  // the keyboard on the control once answered
  } cases[] = {
      {"metrics folder", Ctl::txtMetrics, "textfile_inputs", Page::kAudits, "qova", IDOK, true},
      {"service PIN", Ctl::txtServicePin, "UPUP", Page::kService, "qova", IDOK, true},
      {"hold exit", Ctl::txtExitHold, "1.5 s", Page::kOptions, "qova", IDOK, true},
      // Cocktail mode with player 2's Jump on the coin key: Save asks.
      {"player 2 on the coin key", Ctl::txt2J, "67", Page::kPlayer2, "qova", IDNO, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config file;
    file.at(SettingsField::Cocktail) = "True";
    const std::string before = file.Bytes();
    ASSERT_NO_FATAL_FAILURE(Open(file));
    ASSERT_TRUE(TurnToPageOf(form, c.ctl));
    Type(c.ctl, c.text);
    ASSERT_TRUE(TurnToPage(form, Page::kMain));
    ASSERT_FALSE(::IsWindowVisible(Control(c.ctl)));

    ::PostMessageA(Control(Ctl::cmdSave), BM_CLICK, 0, 0);
    HWND box = WaitForTopLevel(pid, c.box);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(PageInFront(form), static_cast<int>(c.page));
    EXPECT_TRUE(::IsWindowVisible(Control(c.ctl)));
    EXPECT_FALSE(::IsWindowVisible(Control(Ctl::txtJ)));
    ASSERT_NO_FATAL_FAILURE(Answer(c.box, c.answer));
    if (c.focused) {
      EXPECT_TRUE(WaitFor([&] { return FocusIn(form) == Control(c.ctl); }, 5000));
    }
    EXPECT_FALSE(Ends(process, 300)) << "the editor stays open";
    EXPECT_EQ(cab.Read("qova.cfg"), before);
    ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(Ends(process, 5000));
  }
}

// At 100, 150 and 200 % scaling the editor lies wholly on a screen of the
// size named (the test desktop is 1920x1080, its taskbar off the work area),
// every page's controls inside the window above Save, the tabs on one row.
TEST_F(EditorPagesTest, TheWindowFitsTheScreenAt100To200Percent) {
  // Window places as the screen's pixels, not as a program of 96 dots per
  // inch would be told them.
  using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto set_context = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
  ASSERT_NE(set_context, nullptr);
  const DPI_AWARENESS_CONTEXT before = set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  const struct {
    DWORD dpi;
    LONG width, height;  // the screen it must fit
  } cases[] = {{96, 1280, 1024}, {144, 1280, 1024}, {192, 1920, 1080}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dots per inch");
    Scaling scaling(c.dpi);
    ASSERT_TRUE(scaling);
    ASSERT_NO_FATAL_FAILURE(Open());
    // The scaling in force: Save is as high as its design at this scaling.
    RECT save{};
    ::GetWindowRect(Control(Ctl::cmdSave), &save);
    EXPECT_EQ(save.bottom - save.top, ::MulDiv(editor::DesignOf(Ctl::cmdSave).at.height, static_cast<int>(c.dpi),
                                               editor::kTwipsPerInch));

    RECT window{};
    ::GetWindowRect(form, &window);
    EXPECT_LE(window.right - window.left, c.width);
    EXPECT_LE(window.bottom - window.top, c.height);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(form, MONITOR_DEFAULTTONEAREST), &screen));
    EXPECT_TRUE(window.left >= screen.rcWork.left && window.top >= screen.rcWork.top &&
                window.right <= screen.rcWork.right && window.bottom <= screen.rcWork.bottom)
        << window.left << "," << window.top << " " << window.right << "," << window.bottom << " on a work area of "
        << screen.rcWork.right << "x" << screen.rcWork.bottom;

    RECT client{};
    ::GetClientRect(form, &client);
    ::MapWindowPoints(form, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // Tabs that do not fit a row get arrows to scroll them.
    HWND tabs = Item(editor::kTabsId);
    EXPECT_EQ(::SendMessageA(tabs, TCM_GETROWCOUNT, 0, 0), 1);
    EXPECT_EQ(::FindWindowExA(tabs, nullptr, UPDOWN_CLASSA, nullptr), nullptr);
    RECT tabs_at{};
    ::GetWindowRect(tabs, &tabs_at);
    for (int p = 0; p < editor::kPageCount; ++p) {
      const Page page = static_cast<Page>(p);
      SCOPED_TRACE(editor::PageName(page));
      ASSERT_TRUE(TurnToPage(form, page));
      for (const auto& [h, on] : PagedWindows()) {
        if (on != page) continue;
        RECT r{};
        ::GetWindowRect(h, &r);
        // A drop-down's window is as high as its closed box.
        EXPECT_TRUE(r.left >= client.left && r.right <= client.right && r.top >= tabs_at.bottom &&
                    r.bottom <= save.top)
            << "id " << ::GetDlgCtrlID(h) << " at " << r.left << "," << r.top << " " << r.right << "," << r.bottom;
      }
    }
    ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(Ends(process, 5000));
  }
  set_context(before);
}

}  // namespace
}  // namespace qova::e2e
