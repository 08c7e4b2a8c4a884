// One player's game controller: the device taken up for their JoyId, its
// product name, the last state read from it and the axes it reports;
// whether it is there, the looks for it while it is not, and so who drives
// the game, the controller or the keys. Which device a player takes is
// decided for both players at once (ControllerPair); qova.cfg's JoyId stays
// as it was read, and what changes while the game runs is kept here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "joystick/presence.h"
#include "ports/ports.h"

namespace qova {

class Controller {
 public:
  Controller(JoystickPort& joystick, ClockPort& clock);

  // The JoyId qova.cfg asks for (0: none) and the device path stored with
  // it (empty: none).
  void Want(std::int32_t joy_id, std::string path = {}) {
    wanted_ = joy_id;
    wanted_path_ = std::move(path);
  }
  std::int32_t wanted() const { return wanted_; }
  const std::string& wanted_path() const { return wanted_path_; }

  // Takes up `device`, opened for `entry`, controller `n` of its listing,
  // with the layout opening found; one held before is given up first. Until
  // its first good read it holds the neutral state. A device that could not
  // be opened (null) leaves the controller missing, looked for again as an
  // unplugged one is: the keys drive meanwhile.
  void Take(std::unique_ptr<JoystickDevice> device, const JoyLayout& found, const ControllerEntry& entry, int n);
  // Gives the device up: missing from now on, until one is taken again.
  void GiveUp();
  bool opened() const { return JoyDevice != nullptr; }
  // The controller taken last, kept while it is missing.
  const std::optional<JoyInstance>& instance() const { return instance_; }
  // The axes the opened controller reports and the range of X and Y.
  const JoyLayout& JoyAxisFound() const { return JoyAxisFound_; }
  // The number of the controller taken in the listing it was taken from;
  // -1 while none has been.
  std::int32_t JoyId() const { return joy_id_; }
  // The product name the listing gave it.
  const std::string& product() const { return product_; }
  // A controller is configured, there and opened: it writes the game's
  // InputBits, and the keyboard's tick leaves the word alone.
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

  // Configured but not there: lost, none to take at start, or the one
  // chosen could not be opened.
  bool missing() const { return wanted_ > 0 && missing_; }
  // None to take at start: looked for from now on, as after a loss.
  void MarkMissing();
  // The look due now for the missing controller (see JoyLooks in
  // joystick/presence.h), taken as made: at once after the system told of
  // a device change, else at the interval; nothing while it is there or no
  // look is due. An acquisition of the device still held is made here (it
  // is cheap) and the controller is back when it works; a listing is left
  // to the caller.
  struct Look {
    JoyLook how = JoyLook::kAcquire;
    JoyLookCause cause = JoyLookCause::kNone;
    bool back = false;  // acquired again: it drives from now on
  };
  std::optional<Look> LookDue();

 private:
  void Lose();

  JoystickPort& joystick_;
  ClockPort& clock_;
  std::unique_ptr<JoystickDevice> JoyDevice;
  JoystickState JoyState;
  JoyLayout JoyAxisFound_{};
  std::string product_;
  std::optional<JoyInstance> instance_;
  std::int32_t wanted_ = 0;
  std::string wanted_path_;
  std::int32_t joy_id_ = -1;
  bool missing_ = false;
  JoyLooks looks_;
  int failed_acquires_ = 0;
};

}  // namespace qova
