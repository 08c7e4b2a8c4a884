// The DirectInput 8 test double in a cabinet: placed beside qova.exe, named
// in Wine's DLL overrides for qova.exe, scripted and read back. For the
// Wine tests and the benchmark.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/probe_client.h"
#include "tests/dinput8_double/script.h"
#include "tests/e2e/cabinet.h"

namespace qova::e2e {

class ControllerDouble {
 public:
  explicit ControllerDouble(Cabinet& cab) : cab_(cab) {}
  ~ControllerDouble() {
    if (overridden_) ::RegDeleteKeyValueA(HKEY_CURRENT_USER, kOverrideKey, "dinput8");
  }
  ControllerDouble(const ControllerDouble&) = delete;
  ControllerDouble& operator=(const ControllerDouble&) = delete;

  // The double presenting `controllers`, loaded by the next qova started.
  // Wine's loader takes overrides from its own environment, which a change
  // made in this process does not reach, or from the registry for the
  // program by name.
  void Install(std::vector<dinput8_double::Controller> controllers) {
    ASSERT_TRUE(::CopyFileA((BinFolder() + "\\..\\test-doubles\\dinput8.dll").c_str(),
                            cab_.Path("dinput8.dll").c_str(), FALSE));
    script.controllers = std::move(controllers);
    cab_.Write(dinput8_double::kScriptFile, dinput8_double::Format(script));
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kOverrideKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    static const char kNativeFirst[] = "native,builtin";
    ::RegSetValueExA(key, "dinput8", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNativeFirst), sizeof kNativeFirst);
    ::RegCloseKey(key);
    overridden_ = true;
  }

  // Rewrites the script as one rename, so the double never reads half of it;
  // returns the moment of the change (standin::qpc_now_us).
  std::int64_t Change() {
    std::string temp = std::string(dinput8_double::kScriptFile) + ".new";
    cab_.Write(temp, dinput8_double::Format(script));
    std::int64_t at = standin::qpc_now_us();
    for (int i = 0; i < 100; ++i) {
      if (::MoveFileExA(cab_.Path(temp).c_str(), cab_.Path(dinput8_double::kScriptFile).c_str(),
                        MOVEFILE_REPLACE_EXISTING))
        return at;
      ::Sleep(2);
    }
    ADD_FAILURE() << "could not replace the controller script";
    return at;
  }

  // What the double saw, one call a line; the time stamps are Times'.
  std::vector<std::string> Report() const {
    std::vector<std::string> lines;
    for (std::string& line : AllLines())
      if (line.rfind(kTimePrefix, 0) != 0 && line.rfind(kThreadPrefix, 0) != 0) lines.push_back(std::move(line));
    return lines;
  }
  // When the double listed, was asked to acquire, or had a controller
  // plugged in or out, in order: "enum", "acquire 1", "plugged 1", ...
  struct Stamp {
    std::string what;
    std::int64_t us = 0;  // standin::qpc_now_us's clock
  };
  std::vector<Stamp> Times() const {
    std::vector<Stamp> stamps;
    for (const std::string& line : AllLines()) {
      if (line.rfind(kTimePrefix, 0) != 0) continue;
      const std::size_t at = line.rfind(" us=");
      if (at == std::string::npos) continue;
      stamps.push_back({line.substr(kTimePrefix.size(), at - kTimePrefix.size()), std::stoll(line.substr(at + 4))});
    }
    return stamps;
  }

  // The threads the double's listings ("enum") or device creations
  // ("create") ran on, in order, from the `from`-th of them on.
  std::vector<unsigned long> Threads(const std::string& what, std::size_t from = 0) const {
    std::vector<unsigned long> threads;
    const std::string prefix = std::string(kThreadPrefix) + what + " ";
    for (const std::string& line : AllLines())
      if (line.rfind(prefix, 0) == 0) threads.push_back(std::stoul(line.substr(prefix.size())));
    if (from >= threads.size()) return {};
    return {threads.begin() + static_cast<long>(from), threads.end()};
  }

  // The look that found controller `n` after its last plug into the
  // double: how long after the look before it it came, in ms; nothing when
  // there is none yet. A look is a listing ("enum"), and with
  // `acquisitions` a call of Acquire on controller `n` too. qova's looks at
  // its interval come that long after the look before them, whatever made
  // that one; a look that comes sooner was made by something else.
  std::optional<double> GapBeforeLookAfterPlug(int n, bool acquisitions) const {
    const std::vector<Stamp> stamps = Times();
    const std::string plugged = "plugged " + std::to_string(n), acquire = "acquire " + std::to_string(n);
    auto look = [&](const Stamp& s) { return s.what == "enum" || (acquisitions && s.what == acquire); };
    std::size_t plug = stamps.size();
    for (std::size_t i = 0; i < stamps.size(); ++i)
      if (stamps[i].what == plugged) plug = i;
    std::optional<std::int64_t> before;
    for (std::size_t i = 0; i < stamps.size(); ++i) {
      if (!look(stamps[i])) continue;
      if (i > plug) {
        if (!before) return std::nullopt;
        return static_cast<double>(stamps[i].us - *before) / 1000.0;
      }
      before = stamps[i].us;
    }
    return std::nullopt;
  }

  // The system's news that a device was plugged in or pulled out, as Windows
  // broadcasts it: WM_DEVICECHANGE with DBT_DEVNODES_CHANGED, sent to each
  // top-level window of the process `pid`. The number of windows that took it.
  static int TellDeviceChange(DWORD pid) {
    WindowsOf search{pid, {}};
    ::EnumWindows(&AddWindowOf, reinterpret_cast<LPARAM>(&search));
    int told = 0;
    for (HWND w : search.windows) {
      DWORD_PTR answer = 0;
      constexpr WPARAM kDevNodesChanged = 0x0007;  // DBT_DEVNODES_CHANGED
      if (::SendMessageTimeoutA(w, WM_DEVICECHANGE, kDevNodesChanged, 0, SMTO_ABORTIFHUNG, 5000, &answer)) ++told;
    }
    return told;
  }
  int Reported(const std::string& line) const {
    auto r = Report();
    return static_cast<int>(std::count(r.begin(), r.end(), line));
  }
  // When the double signalled changes of controller `n`, from report line
  // `from` on.
  std::vector<std::int64_t> Signals(int n, std::size_t from = 0) const {
    std::vector<std::int64_t> at;
    std::string prefix = "signal " + std::to_string(n) + " us=";
    auto r = Report();
    for (std::size_t i = from; i < r.size(); ++i)
      if (r[i].rfind(prefix, 0) == 0) at.push_back(std::stoll(r[i].substr(prefix.size())));
    return at;
  }

  dinput8_double::Script script;

 private:
  struct WindowsOf {
    DWORD pid;
    std::vector<HWND> windows;
  };
  static BOOL CALLBACK AddWindowOf(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<WindowsOf*>(lp);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    if (owner == s->pid) s->windows.push_back(w);
    return TRUE;
  }

  std::vector<std::string> AllLines() const {
    std::vector<std::string> lines;
    std::string text = cab_.Read(dinput8_double::kReportFile);
    for (std::size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
      lines.push_back(text.substr(pos, end - pos));
    return lines;
  }

  static constexpr std::string_view kTimePrefix = "time ";
  static constexpr std::string_view kThreadPrefix = "thread ";
  static constexpr const char* kOverrideKey = "Software\\Wine\\AppDefaults\\qova.exe\\DllOverrides";
  Cabinet& cab_;
  bool overridden_ = false;
};

}  // namespace qova::e2e
