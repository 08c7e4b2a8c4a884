// The one game controller: the device opened for JoyId, its product name,
// the last state read from it and the axes it reports; whether it is there,
// the looks for it while it is not, and so who drives the game, the
// controller or the keyboard. qova.cfg's JoyId stays as it was read; what
// changes while the game runs is kept here. The cabinet and the editor's
// input test each keep one, so both follow the same rules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "joystick/presence.h"
#include "ports/ports.h"

namespace qova {

class Controller {
 public:
  Controller(JoystickPort& joystick, ClockPort& clock);

  // The JoyId qova.cfg asks for and the device path stored with it (empty:
  // none); the choice at start-up and the looks for a missing controller
  // keep to them.
  void Want(std::int32_t joy_id, std::string path = {}) {
    wanted_ = joy_id;
    wanted_path_ = std::move(path);
  }
  // Creates DirectInput afresh and counts the controllers attached now.
  int ListAttached();
  // Which of the last listing the wanted one is (ChooseConfigured); none
  // when that is the one the other player's holds (KeepOff).
  ConfiguredChoice Chosen() const;
  // `on_change` runs from the event pump on each change of an opened device.
  // It is handed to DirectInput with the first device opened, so that no
  // change event exists while no controller does.
  void OnChange(std::function<void()> on_change);
  // In cocktail mode, the other player's controller: this one never takes
  // the device that one holds or held last.
  void KeepOff(const Controller* other) { other_ = other; }
  // Which controller of the last listing to open (ChooseListed): the one
  // used last when it is there, else the one the configuration chooses; -1
  // when none is attached or the choice falls on the other player's.
  std::int32_t Choice() const;
  // Opens controller `n` (1-based) of the last listing, prepared for
  // `window`; one opened before is given up first. Until its first good read
  // it holds the neutral state.
  void Open(int n, Hwnd window);
  bool opened() const { return JoyDevice != nullptr; }
  // The axes the opened controller reports and the range of X and Y.
  const JoyLayout& JoyAxisFound() const { return JoyAxisFound_; }
  // The number of the opened controller in the listing it was opened from;
  // -1 while none has been.
  std::int32_t JoyId() const { return joy_id_; }
  // The product name the listing gave the opened controller.
  const std::string& product() const { return product_; }
  // A controller is configured and not missing: it writes the game's
  // InputBits, and the keyboard's tick leaves the word alone. So too when
  // the chosen device could not be opened: then neither source drives it.
  bool drives() const { return wanted_ > 0 && !missing_; }
  // The last state read while it drives (neutral until the first good
  // read); null otherwise.
  const JoystickState* held_state() const { return drives() ? &JoyState : nullptr; }

  struct Reading {
    // The state to map; nothing when this reading is dropped.
    std::optional<JoystickState> state;
    // The device stopped answering with this reading: it could not be
    // acquired again. It now holds the neutral state and is missing.
    bool lost = false;
  };
  // A lost or unacquired device is acquired again and the reading dropped;
  // any other failed read gives the last state read. A missing controller
  // is not read.
  Reading Read();
  // Asks a polled device for fresh data.
  void Poll();

  // Configured but not there: lost, or none attached at start.
  bool missing() const { return missing_; }
  // None attached at start: looked for from now on, as after a loss.
  void MarkMissing();
  // Looks for the missing controller once a look is due (see JoyLooks in
  // joystick/presence.h): at once after the system told of a device change,
  // else at the interval. True when it is back, acquired again or opened
  // afresh, and holding the neutral state until it is read.
  bool LookAgain(Hwnd window);
  // What made the look that found it last due.
  JoyLookCause found_by() const { return found_by_; }

 private:
  void Lose();

  JoystickPort& joystick_;
  ClockPort& clock_;
  std::function<void()> on_change_;
  std::unique_ptr<JoystickDevice> JoyDevice;
  JoystickState JoyState;
  JoyLayout JoyAxisFound_{};
  std::vector<ControllerEntry> listed_;
  std::string product_;
  std::optional<JoyInstance> instance_;  // the controller opened last
  const Controller* other_ = nullptr;
  std::int32_t wanted_ = 0;
  std::string wanted_path_;
  std::int32_t joy_id_ = -1;
  bool missing_ = false;
  JoyLooks looks_;
  JoyLookCause found_by_ = JoyLookCause::kNone;
  int failed_acquires_ = 0;
};

}  // namespace qova
