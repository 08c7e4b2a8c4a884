// The editor's input test measured from outside: the real qova.exe in
// editor mode with its input test open and the DirectInput 8 test double in
// a temporary cabinet. Prints how long after the benchmark changes the
// controller (a rename of the double's script, which the double picks up
// within about 10 ms) the test view's "Jump" shows it, in ms.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/form_design.h"
#include "editor/setup_design.h"
#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/controller_double.h"

namespace {

using namespace qova::e2e;

constexpr int kChanges = 100;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

std::string TextOf(HWND h) {
  char buf[256] = {};
  ::SendMessageA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  return buf;
}

HWND TopLevelOf(DWORD pid, const char* title) {
  HWND w = nullptr;
  while ((w = ::FindWindowExA(nullptr, w, nullptr, title)) != nullptr) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    if (owner == pid) return w;
  }
  return nullptr;
}

int Run() {
  Cabinet cab;
  cab.Install("qova.exe");
  cab.Write("brambleton.exe", std::string(90000, '\0'));
  ControllerDouble pads(cab);
  pads.Install({dinput8_double::Controller{}});
  Config cfg;
  cfg.at(qova::SettingsField::JoyId) = " 1 ";
  cab.Write("qova.cfg", cfg.Bytes());
  HANDLE qova = cab.StartQova("-settings");
  const DWORD pid = ::GetProcessId(qova);
  HWND form = nullptr, view = nullptr;
  // Shown once every control is there.
  WaitFor([&] {
    form = TopLevelOf(pid, qova::editor::kSettingsCaption);
    return form && ::IsWindowVisible(form);
  }, 20000);
  if (!form) {
    std::printf("the editor did not open\n");
    return 1;
  }
  ::PostMessageA(::GetDlgItem(form, qova::editor::kOpenTest.id), BM_CLICK, 0, 0);
  WaitFor([&] { return (view = TopLevelOf(pid, qova::editor::kTestCaption)) != nullptr; }, 20000);
  if (!view) {
    std::printf("the input test did not open\n");
    return 1;
  }
  // The window's controls are made after the window itself.
  WaitFor([&] {
    return TextOf(::GetDlgItem(view, qova::editor::kTestController.id)).rfind("Controller 1:", 0) == 0;
  }, 10000);
  HWND jump = ::GetDlgItem(view, qova::editor::FunctionId(qova::editor::GameFunction::kJump));
  ::Sleep(1000);

  std::vector<double> delays;
  int missed = 0;
  for (int i = 0; i < kChanges; ++i) {
    const bool held = i % 2 == 0;
    pads.script.controllers[0].buttons = held ? 1u : 0u;
    const std::int64_t at = pads.Change();
    std::int64_t seen = 0;
    WaitFor([&] {
      if ((TextOf(jump).find("pressed") != std::string::npos) != held) return false;
      seen = standin::qpc_now_us();
      return true;
    }, 1000);
    if (seen) delays.push_back(static_cast<double>(seen - at) / 1000.0);
    else ++missed;
    ::Sleep(30 + (i * 7) % 20);
  }
  std::printf("controller change to the input test's text, ms: median %.1f   p99 %.1f   max %.1f   (%zu changes, "
              "%d missed)\n",
              Percentile(delays, 0.5), Percentile(delays, 0.99), Percentile(delays, 1.0), delays.size(), missed);
  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  Ends(qova, 5000);
  return 0;
}

}  // namespace

int main() { return Run(); }
