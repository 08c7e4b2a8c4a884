// The cabinet on a desktop of two monitors of different sizes: an X server
// of two screens joined by Xinerama, without Wine's virtual desktop, so
// that each is a monitor of its own (ctest runs these alone, as TwoScreens).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "editor/form_design.h"
#include "settings/settings.h"
#include "tests/e2e/cabinet.h"

namespace qova::e2e {
namespace {

// Checks that qova puts its backdrop and the game on the monitor that qova.cfg names. The Win32
// monitor list supplies the expected rectangles, and both tests end in the same helper, which
// starts qova on the cabinet's present files and compares window positions with one of those
// rectangles. The first test writes the screen setting itself; the second drives the settings
// editor through window messages and reads back what it saved. qova.cfg must therefore be complete
// before the helper runs.
BOOL CALLBACK AddMonitorRect(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  // GetMonitorInfoA requires cbSize to be set before the call.
  info.cbSize = sizeof info;
  if (::GetMonitorInfoA(monitor, &info)) reinterpret_cast<std::vector<MONITORINFO>*>(list)->push_back(info);
  return TRUE;
}

// The enumeration calls back before it returns, so passing the address of a local vector is sound.
std::vector<MONITORINFO> MonitorRects() {
  std::vector<MONITORINFO> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, AddMonitorRect, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// qova started in `cab` as it stands puts the backdrop over `on` and the
// game in its middle.
void ExpectTheCabinetOn(Cabinet& cab, const RECT& on) {
  HANDLE qova = cab.StartQova();
  ASSERT_TRUE(qova);
  HWND main = nullptr, game = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    main = ::FindWindowA("QovaMain", nullptr);
    game = ::FindWindowA("RAROD Test Shell", nullptr);
    // Both windows can exist before the attachment is over; the game's caption bits must also be
    // gone.
    return main && game && (::GetWindowLongA(game, GWL_STYLE) & WS_CAPTION) == 0;
  }, 20000)) << "qova's backdrop and the attached game";
  RECT main_at{}, game_at{};
  // The attachment's last step is the game's place: wait for it to settle.
  EXPECT_TRUE(WaitFor([&] {
    ::GetWindowRect(main, &main_at);
    ::GetWindowRect(game, &game_at);
    // Integer halves can differ by a pixel, hence the tolerance of 1: a game from 1343 to 1984 has
    // its centre at 1663, while a monitor from 1024 to 2304 has 1664.
    const int cx = (game_at.left + game_at.right) / 2, cy = (game_at.top + game_at.bottom) / 2;
    return ::EqualRect(&main_at, &on) && std::abs(cx - (on.left + on.right) / 2) <= 1 &&
           std::abs(cy - (on.top + on.bottom) / 2) <= 1;
  }, 5000)) << "the backdrop is at " << Text(main_at) << " and the game at " << Text(game_at) << ", not on "
            << Text(on);
  ::TerminateProcess(qova, 1);
  ::WaitForSingleObject(qova, 5000);
}

TEST(TwoScreens, TheBackdropAndTheGameGoOnTheMonitorTheSettingsChoose) {
  const std::vector<MONITORINFO> monitors = MonitorRects();
  ASSERT_EQ(monitors.size(), 2u) << "the desktop has two monitors";
  RECT primary{}, second{};
  // The conditional picks which of the two rectangles is assigned, so the order of enumeration
  // does not matter.
  for (const MONITORINFO& m : monitors) (m.dwFlags & MONITORINFOF_PRIMARY ? primary : second) = m.rcMonitor;
  // The size must match the text in the first case below; a rectangle left empty fails here too.
  ASSERT_EQ(second.right - second.left, 1280);
  ASSERT_EQ(second.bottom - second.top, 1024);

  struct Case {
    const char* name;
    std::string screen;
    RECT on;
  } cases[] = {
      {"the second monitor by its size", "1280x1024", second},
      {"no choice: the primary", "", primary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The helper ends only qova, and it finds the game by window title, so a game left from an
    // earlier case could be mistaken for the new one.
    Cabinet::KillGames();
    Cabinet cab;
    cab.InstallGameAndFrontEnd();
    Config cfg;
    cfg.at(SettingsField::Screen) = c.screen;
    cab.Write("qova.cfg", cfg.Bytes());
    ExpectTheCabinetOn(cab, c.on);
  }
}

// The second monitor picked in the settings editor and saved: the line it
// writes names the monitor by its identity, and the cabinet runs on it.
TEST(TwoScreens, TheMonitorChosenInTheEditorIsTheOneTheCabinetUses) {
  RECT second{};
  bool found = false;
  for (const MONITORINFO& m : MonitorRects())
    if (!(m.dwFlags & MONITORINFOF_PRIMARY)) second = m.rcMonitor, found = true;
  ASSERT_TRUE(found) << "the desktop has a second monitor";
  Cabinet::KillGames();
  Cabinet cab;
  cab.InstallGameAndFrontEnd();
  cab.Write("qova.cfg", Config{}.Bytes());

  HANDLE editor = cab.StartQova("-settings");
  ASSERT_TRUE(editor);
  const DWORD pid = ::GetProcessId(editor);
  HWND form = WaitForTopLevel(pid, editor::kSettingsCaption);
  ASSERT_NE(form, nullptr);
  HWND list = ::GetDlgItem(form, editor::ControlId(editor::Ctl::cmbScreen));
  ASSERT_NE(list, nullptr);
  int chosen = -1;
  std::vector<std::string> items;
  for (int i = 0, n = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0)); i < n; ++i) {
    wchar_t text[512] = {};
    // The buffer must also hold the terminating null, so 511 characters is the longest text that
    // fits.
    if (::SendMessageW(list, CB_GETLBTEXTLEN, i, 0) >= 512) continue;
    ::SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    const std::string item = Utf8(text);
    items.push_back(item);
    // This keeps the combo box's own index, which differs from the position in items once an entry
    // has been skipped.
    if (item.find("1280x1024") != std::string::npos) chosen = i;
  }
  std::string listed;
  for (const std::string& item : items) listed += "\n  " + item;
  ASSERT_GE(chosen, 0) << "the editor lists the second monitor among:" << listed;
  // CB_SETCURSEL does not notify the parent, so the selection change is sent to the form by hand.
  ASSERT_NE(::SendMessageA(list, CB_SETCURSEL, chosen, 0), CB_ERR);
  ::SendMessageA(form, WM_COMMAND, MAKEWPARAM(editor::ControlId(editor::Ctl::cmbScreen), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  ::PostMessageA(::GetDlgItem(form, editor::ControlId(editor::Ctl::cmdSave)), BM_CLICK, 0, 0);
  // The save click was posted, not sent, so the test is free to wait for this box and dismiss it.
  HWND box = WaitForTopLevel(pid, "Save Successful");
  ASSERT_NE(box, nullptr) << "saved";
  ::PostMessageA(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !::IsWindow(box); }, 5000));
  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(Ends(editor, 10000));

  std::vector<std::string> lines;
  const std::string bytes = cab.Read("qova.cfg");
  // Only text ended by CR LF counts as a line: "a\r\nb\r\n" gives "a" and "b", and an unterminated
  // tail is dropped.
  for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(bytes.substr(at, end - at));
  // LineOf counts from 1, so this size makes the index LineOf - 1 valid.
  ASSERT_GE(lines.size(), static_cast<std::size_t>(LineOf(SettingsField::Screen)));
  const std::string screen = lines[static_cast<std::size_t>(LineOf(SettingsField::Screen) - 1)];
  EXPECT_NE(screen.find('|'), std::string::npos) << "the monitor by its identity: " << screen;
  EXPECT_NE(screen.find("1280x1024"), std::string::npos) << screen;
  // The file is still as the editor saved it, so this run tests the saved line itself.
  ExpectTheCabinetOn(cab, second);
}

}  // namespace
}  // namespace qova::e2e
