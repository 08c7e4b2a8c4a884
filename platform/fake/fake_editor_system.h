// The fake of the editor's ports (ports/editor_ports.h) for unit tests,
// with a keyboard of its own: controllers with product names that can be
// pulled out and plugged back, key names, the Startup-folder shortcut.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "joystick/setup.h"
#include "ports/editor_ports.h"
#include "ports/ports.h"

namespace qova::fake {

class FakeEditorSystem final : public KeyNamePort, public ControllerListPort, public StartupPort, public KeyboardPort {
 public:
  // ---- keyboard
  KeyStates held;
  KeyStates HeldKeys() override { return held; }
  bool Send(int, bool) override { return true; }

  // ---- key names
  std::map<int, std::string> names;
  std::string KeyName(int vk) override {
    auto it = names.find(vk);
    return it == names.end() ? std::string() : it->second;
  }

  // ---- controllers, in DirectInput's order; each keeps its place while
  // pulled out.
  struct Pad {
    std::string product;
    JoystickState state;
    JoyAxes axes{true, true};
    std::optional<JoyRange> own_range;  // kept whatever is set
    bool plugged = true;
    bool acquired = false;
    bool lose_next_read = false;
  };
  std::vector<Pad> pads;
  std::vector<std::size_t> listed;  // the last listing, as places in `pads`
  int listings = 0;
  int opens = 0;

  std::vector<ControllerEntry> ListNamed() override {
    ++listings;
    listed.clear();
    std::vector<ControllerEntry> entries;
    for (std::size_t i = 0; i < pads.size(); ++i)
      if (pads[i].plugged) {
        listed.push_back(i);
        JoyInstance instance{};
        instance[15] = static_cast<std::uint8_t>(i + 1);
        entries.push_back({instance, pads[i].product});
      }
    return entries;
  }

  class Device final : public JoystickDevice {
   public:
    Device(FakeEditorSystem& s, std::size_t i) : s_(s), i_(i) {}
    JoyRead GetState(JoystickState& state) override {
      Pad& p = s_.pads.at(i_);
      if (p.lose_next_read) {
        p.lose_next_read = false;
        p.acquired = false;
        return JoyRead::kInputLost;
      }
      if (!p.acquired) return JoyRead::kNotAcquired;
      state = p.state;
      return JoyRead::kOk;
    }
    bool Acquire() override {
      Pad& p = s_.pads.at(i_);
      if (p.plugged) p.acquired = true;
      return p.plugged;
    }
    bool Poll() override { return true; }

   private:
    FakeEditorSystem& s_;
    std::size_t i_;
  };
  std::unique_ptr<JoystickDevice> Open(int n, Hwnd, JoyLayout& found) override {
    found = {{}, kJoySetRange, kJoySetRange};
    if (n < 1 || n > static_cast<int>(listed.size())) return nullptr;
    Pad& p = pads[listed[static_cast<std::size_t>(n - 1)]];
    if (!p.plugged) return nullptr;
    ++opens;
    p.acquired = true;
    found.axes = p.axes;
    if (p.own_range) found.x = found.y = *p.own_range;
    return std::make_unique<Device>(*this, listed[static_cast<std::size_t>(n - 1)]);
  }
  void Unplug(std::size_t place) {
    Pad& p = pads.at(place);
    if (p.acquired) p.lose_next_read = true;
    p.plugged = false;
    p.acquired = false;
  }
  void Plug(std::size_t place) { pads.at(place).plugged = true; }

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
