// A temporary cabinet folder with the real programs in it, for end-to-end
// tests under Wine: qova.exe and the stand-in game, a qova.cfg, and the
// processes a test starts there, all removed again when the test ends.
// Paths are UTF-8 and reach the system through the wide functions, so a
// cabinet may lie in a folder of any name.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editor/form_design.h"
#include "editor/setup_design.h"
#include "settings/exit_codes.h"
#include "platform/win32/base.h"
#include "tests/common/default_config.h"

namespace qova::e2e {

using win32::Utf8;
using win32::Wide;

inline std::string BinFolder() { return win32::ProgramFolder(); }

inline std::string ReadFileBytes(const std::string& path) {
  HANDLE f = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buf[65536];
  DWORD got = 0;
  while (::ReadFile(f, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  ::CloseHandle(f);
  return bytes;
}

inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE f = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
  ::CloseHandle(f);
  return ok;
}

inline bool FileExists(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Polls `done` until it holds or `ms` pass.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The file opened without sharing, until Release or the end of the scope,
// as another program (a virus scanner, say) holds one.
class Held {
 public:
  explicit Held(const std::string& path)
      : handle_(::CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr)) {}
  ~Held() { Release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The file's bytes now, read through the holder's own handle.
  std::string Bytes() const {
    std::string bytes;
    char buf[4096];
    DWORD got = 0;
    ::SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    while (::ReadFile(handle_, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
    return bytes;
  }
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// The lines of qova.cfg as the editor writes them, from the defaults.
using Config = fixtures::ConfigLines;

class Cabinet {
 public:
  // A fresh folder of its own; with `name`, the cabinet is a folder of that
  // name inside it.
  explicit Cabinet(const std::string& name = {}) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    root_ = Utf8(temp) + "qova-cab-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(::GetTickCount());
    ::CreateDirectoryW(Wide(root_).c_str(), nullptr);
    folder_ = name.empty() ? root_ : root_ + "\\" + name;
    if (!name.empty()) ::CreateDirectoryW(Wide(folder_).c_str(), nullptr);
  }
  ~Cabinet() {
    for (HANDLE p : processes_) {
      ::TerminateProcess(p, 1);
      ::WaitForSingleObject(p, 5000);
      ::CloseHandle(p);
    }
    KillGames();
    RemoveTree(root_);
  }
  Cabinet(const Cabinet&) = delete;
  Cabinet& operator=(const Cabinet&) = delete;

  const std::string& folder() const { return folder_; }
  // The cabinet's own name ("qova-cab-<pid>-<ticks>"): pkill reaches every
  // Wine prefix on the machine, where test process ids repeat, so a pattern
  // for one test's processes names its folder or this.
  std::string unique_name() const { return root_.substr(root_.find_last_of('\\') + 1); }
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }

  void Install(const std::string& program, const std::string& as = {}) {
    ASSERT_TRUE(::CopyFileW(Wide(BinFolder() + "\\" + program).c_str(), Wide(Path(as.empty() ? program : as)).c_str(),
                            FALSE))
        << program;
  }
  void InstallGameAndFrontEnd() {
    Install("qova.exe");
    Install("brambleton.exe");
  }
  void Write(const std::string& name, const std::string& bytes) { ASSERT_TRUE(WriteFileBytes(Path(name), bytes)); }
  std::string Read(const std::string& name) const { return ReadFileBytes(Path(name)); }

  // Starts a program of the cabinet with exactly `command_line`, in the
  // system's default error mode, as Windows starts it at sign-in: not in the
  // test's own, in which GoogleTest turns the system's crash box off.
  HANDLE Start(const std::string& program, const std::string& command_line) {
    std::string reason;
    auto started =
        win32::StartProcess({Path(program), command_line, folder_, CREATE_DEFAULT_ERROR_MODE, false, false}, &reason);
    if (!started) {
      ADD_FAILURE() << "could not start " << program << ": " << reason;
      return nullptr;
    }
    const HANDLE process = started->process.get();
    processes_.push_back(started->process.release());
    return process;
  }
  HANDLE StartQova(const std::string& arguments = "") {
    return Start("qova.exe", arguments.empty() ? "qova.exe" : "qova.exe " + arguments);
  }

  // Every stand-in game window still open is closed by force.
  static void KillGames() {
    for (int i = 0; i < 10; ++i) {
      HWND w = ::FindWindowA("RAROD Test Shell", nullptr);
      if (!w) return;
      DWORD pid = 0;
      ::GetWindowThreadProcessId(w, &pid);
      HANDLE p = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
      if (!p) return;
      ::TerminateProcess(p, 1);
      ::WaitForSingleObject(p, 5000);
      ::CloseHandle(p);
    }
  }

 private:
  static void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE f = ::FindFirstFileW(Wide(dir + "\\*").c_str(), &fd);
    if (f != INVALID_HANDLE_VALUE) {
      do {
        std::string name = Utf8(fd.cFileName);
        if (name == "." || name == "..") continue;
        std::string path = dir + "\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
        else {
          ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
          ::DeleteFileW(Wide(path).c_str());
        }
      } while (::FindNextFileW(f, &fd));
      ::FindClose(f);
    }
    ::RemoveDirectoryW(Wide(dir).c_str());
  }

  std::string root_;
  std::string folder_;
  std::vector<HANDLE> processes_;
};

// Runs a program of the Unix side (Wine starts native programs too) and
// waits for it to end.
inline bool RunUnix(const std::string& command_line) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "could not start " << command_line << ": " << ::GetLastError();
    return false;
  }
  // Wine runs a Unix program outside any Windows process: hProcess stays
  // null and the rest of `pi` is left as it was written by Wine, not handles
  // of ours. Closing its "thread" there once closed the test's own handle of
  // qova, whose number a later handle then took.
  if (pi.hProcess) {
    ::CloseHandle(pi.hThread);
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hProcess);
  }
  return true;
}

// A real X key event, as a person at the keyboard gives it (xdotool key names).
inline bool XKey(const std::string& key) { return RunUnix("/usr/bin/xdotool key " + key); }

// The X server's keyboard focus window, as xdotool reads it; 0 when unknown.
inline unsigned long long XFocus() {
  static int calls = 0;
  const std::string name = "qova-xfocus-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++calls);
  const std::string unix_path = "/tmp/" + name, path = "Z:\\tmp\\" + name;
  RunUnix("/bin/sh -c \"xdotool getwindowfocus > " + unix_path + ".part && mv " + unix_path + ".part " + unix_path +
          "\"");
  // Wine reports a Unix program's end at once; the file says when it is done.
  if (!WaitFor([&] { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, 5000)) return 0;
  const std::string text = ReadFileBytes(path);
  ::DeleteFileA(path.c_str());
  return std::strtoull(text.c_str(), nullptr, 10);
}

// Real X key events for a top-level window that Wine has just activated.
// Wine hands the X keyboard focus to the window's X window after it reports
// the activation, and under load X may refuse the hand-over for good (Wine
// stamps it with an estimated server time); keys typed then go to the X
// window that still has the focus. So the X focus is given here, as a
// window manager would, before the keys are typed.
inline bool XCommandTo(HWND top, const std::string& command) {
  const auto x_window = reinterpret_cast<std::uintptr_t>(::GetPropA(top, "__wine_x11_whole_window"));
  if (x_window && !WaitFor([&] {
        if (XFocus() == x_window) return true;
        RunUnix("/usr/bin/xdotool windowfocus " + std::to_string(x_window));
        return false;
      }, 10000))
    ADD_FAILURE() << "X never gave the keyboard to the window for " << command;
  return RunUnix("/usr/bin/xdotool " + command);
}
inline bool XKeyTo(HWND top, const std::string& keys) { return XCommandTo(top, "key " + keys); }

// An xdotool command for qova's main window (the black backdrop), once it
// has the focus.
inline bool XCommandToMainWindow(const std::string& command) {
  HWND main = ::FindWindowA("QovaMain", nullptr);
  if (!main) {
    ADD_FAILURE() << "no main window of qova";
    return false;
  }
  ::SetForegroundWindow(main);
  if (!WaitFor([&] { return ::GetForegroundWindow() == main; }, 3000)) {
    ADD_FAILURE() << "the main window did not come to the front";
    return false;
  }
  return XCommandTo(main, command);
}

// Real X key events for qova's main window, as a player at the cabinet
// gives them.
inline bool KeysToMainWindow(const std::string& keys) { return XCommandToMainWindow("key " + keys); }

// A key held down on qova's main window for `seconds`, then let go, as a
// player at the cabinet holds it. xdotool runs on the Unix side, and Wine
// does not wait for it: this returns while the key is still down.
inline bool HoldKeyOnMainWindow(const std::string& key, double seconds) {
  return XCommandToMainWindow("keydown " + key + " sleep " + std::to_string(seconds) + " keyup " + key);
}

// The shell's taskbar: a window of class Shell_TrayWnd.
inline HWND Taskbar() { return ::FindWindowA("Shell_TrayWnd", nullptr); }
inline bool TaskbarVisible() {
  HWND t = Taskbar();
  return t && ::IsWindowVisible(t);
}

// Text of the static control of a message box (its message).
inline std::string WindowText(HWND w) {
  wchar_t buf[2048] = {};
  ::GetWindowTextW(w, buf, 2048);
  return Utf8(buf);
}

inline std::string MessageBoxText(HWND box) {
  HWND text = ::GetDlgItem(box, 0xFFFF);
  return text ? WindowText(text) : std::string();
}

struct WindowSearch {
  DWORD pid;
  const char* window_class;
  HWND found;
};

inline BOOL CALLBACK MatchWindowOf(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  DWORD owner = 0;
  char name[64] = {};
  ::GetWindowThreadProcessId(w, &owner);
  ::GetClassNameA(w, name, sizeof name);
  if (owner == s->pid && std::string(name) == s->window_class) s->found = w;
  return s->found == nullptr;
}

// A top-level window of `window_class` that process `p` owns, once there is
// one; null when none appears within `ms`.
inline HWND WaitForWindowOf(HANDLE p, const char* window_class, int ms = 15000) {
  WindowSearch search{::GetProcessId(p), window_class, nullptr};
  WaitFor([&] {
    ::EnumWindows(MatchWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  }, ms);
  return search.found;
}

struct TitleSearch {
  DWORD pid;
  std::string title;
  HWND found = nullptr;
};

inline BOOL CALLBACK MatchTitle(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<TitleSearch*>(lp);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(w, &owner);
  if ((s->pid == 0 || owner == s->pid) && ::IsWindowVisible(w) && WindowText(w) == s->title) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// A visible top-level window of process `pid` (0: of any process) titled
// `title`; null when there is none.
inline HWND TopLevel(DWORD pid, const std::string& title) {
  TitleSearch search{pid, title};
  ::EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline HWND WaitForTopLevel(DWORD pid, const std::string& title, int ms = 15000) {
  HWND w = nullptr;
  WaitFor([&] { return (w = TopLevel(pid, title)) != nullptr; }, ms);
  return w;
}

// A control's text, asked of the control itself (its process answers).
inline std::string TextOf(HWND h) {
  wchar_t buf[1024] = {};
  ::SendMessageW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf));
  return Utf8(buf);
}

// A test with a cabinet of qova and the stand-in game and a default
// qova.cfg to start from, on a desktop left as it was found: no stand-in
// game from an earlier test, and the taskbar shown again afterwards
// whatever the test left hidden.
class CabinetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Cabinet::KillGames();
    cab.InstallGameAndFrontEnd();
  }
  void TearDown() override {
    if (HWND t = Taskbar()) ::ShowWindow(t, SW_SHOWNA);
    Cabinet::KillGames();
  }
  // Whether a line of the cabinet's qova.log holds `text`. The lines reach
  // the file from the log's own writer, tens of milliseconds after the
  // event: one is looked for until it is there, for up to a second.
  bool Logged(const std::string& text) const {
    return WaitFor([&] { return cab.Read("qova.log").find(text) != std::string::npos; }, 1000);
  }

  Cabinet cab;
  Config cfg;
};

// Whether process `p` has ended within `ms`.
// The code a program ended with; for qova, compare with Exit(ExitCode::...).
inline DWORD ExitCodeOf(HANDLE process) {
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  return code;
}
inline DWORD Exit(ExitCode code) { return static_cast<DWORD>(Code(code)); }

inline bool Ends(HANDLE p, int ms) { return ::WaitForSingleObject(p, static_cast<DWORD>(ms)) == WAIT_OBJECT_0; }

// The settings editor's "Last run:" line for the cabinet, read from its
// window: qova.exe -settings opened, read and closed.
inline std::string LastRunInTheEditor(Cabinet& cab) {
  HANDLE editor = cab.StartQova("-settings");
  if (!editor) return "no editor";
  std::string line = "no editor window";
  if (HWND form = WaitForTopLevel(::GetProcessId(editor), editor::kSettingsCaption)) {
    line = TextOf(::GetDlgItem(form, editor::kLastRun.id));
    ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  EXPECT_TRUE(Ends(editor, 10000));
  return line;
}

// The screen's mode, changed during a test as a game, a driver or a TV
// that wakes in another mode changes it, set back to what it was when the
// test began as this goes.
class DisplayModeBack {
 public:
  DisplayModeBack() = default;
  DisplayModeBack(const DisplayModeBack&) = delete;
  DisplayModeBack& operator=(const DisplayModeBack&) = delete;
  ~DisplayModeBack() { ::ChangeDisplaySettingsA(nullptr, 0); }
};

// The screen set to `width` x `height` for this program's run: the system's
// answer (DISP_CHANGE_SUCCESSFUL when it took it).
inline LONG ChangeScreenMode(int width, int height) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  return ::ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
}

}  // namespace qova::e2e
