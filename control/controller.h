// The one game controller: the device opened for JoyId, the last state read
// from it and the axes it reports.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ports/ports.h"

namespace qova {

class Controller {
 public:
  explicit Controller(JoystickPort& joystick) : joystick_(joystick) {}

  // Creates DirectInput afresh and counts the controllers attached now.
  int ListAttached() { return joystick_.ListAttached(); }
  // `on_change` runs from the event pump on each change of an opened device.
  void OnChange(std::function<void()> on_change) { joystick_.SetChangeHandler(std::move(on_change)); }
  // Opens controller `n` (1-based) of the last listing, prepared for
  // `window`; one opened before is given up first.
  void Open(int n, Hwnd window);
  bool opened() const { return JoyDevice != nullptr; }
  const JoyAxes& JoyAxisFound() const { return JoyAxisFound_; }

  // The state to map. Nothing when the device had lost its input or was not
  // acquired: it is acquired again and this reading is dropped. Any other
  // failed read gives the last state read.
  std::optional<JoystickState> Read();
  // Asks a polled device for fresh data.
  void Poll();

 private:
  JoystickPort& joystick_;
  std::unique_ptr<JoystickDevice> JoyDevice;
  JoystickState JoyState{};
  JoyAxes JoyAxisFound_{};
};

}  // namespace qova
