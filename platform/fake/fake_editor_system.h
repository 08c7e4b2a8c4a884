// The fake of the editor's ports (ports/editor_ports.h) for unit tests,
// with a keyboard of its own: key names, the Startup-folder shortcut. Its
// controllers are the cabinet's fake's (fake_platform.h).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/editor_ports.h"
#include "ports/ports.h"

namespace qova::fake {

class FakeEditorSystem final : public KeyNamePort, public StartupPort, public KeyboardPort {
 public:
  // ---- keyboard
  KeyStates held;
  KeyStates HeldKeys(const KeyStates& wanted) override { return held & wanted; }
  std::size_t Send(std::span<const KeyEvent> events) override { return events.size(); }
  // The editor never locks the keyboard.
  bool Lock(std::shared_ptr<KeyFilter>, std::string&) override { return false; }
  void Unlock() override {}

  // ---- key names
  std::map<int, std::string> names;
  std::string KeyName(int vk) override {
    auto it = names.find(vk);
    return it == names.end() ? std::string() : it->second;
  }

  // ---- the Startup-folder shortcut
  bool shortcut = false;
  bool shortcut_fails = false;
  bool Present() override { return shortcut; }
  bool Add(Failure* failure) override {
    if (shortcut_fails) {
      if (failure) *failure = {"Could not make the shortcut", "access denied"};
      return false;
    }
    shortcut = true;
    return true;
  }
  bool Remove(Failure*) override {
    shortcut = false;
    return true;
  }
};

}  // namespace qova::fake
