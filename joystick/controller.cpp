#include "joystick/controller.h"

#include <utility>

#include "joystick/presence.h"

namespace qova {

Controller::Controller(JoystickPort& joystick, ClockPort& clock)
    : joystick_(joystick), clock_(clock), JoyState(NeutralJoyState()) {}

void Controller::Take(std::unique_ptr<JoystickDevice> device, const JoyLayout& found, const ControllerEntry& entry,
                      int n) {
  JoyDevice = std::move(device);
  JoyAxisFound_ = found;
  // Centred in the range the device reports in.
  JoyState = NeutralJoyState(JoyAxisFound_);
  joy_id_ = n;
  instance_ = entry.instance;
  product_ = entry.product;
  if (JoyDevice) {
    missing_ = false;
    failed_acquires_ = 0;
  } else {
    Lose();
  }
}

void Controller::GiveUp() {
  JoyDevice.reset();
  Lose();
}

Controller::Reading Controller::Read() {
  if (missing_ || !JoyDevice) return {};
  switch (MeaningOf(JoyDevice->GetState(JoyState))) {
    case JoyReadMeaning::kFresh:
    case JoyReadMeaning::kLast:
      return {JoyState};
    case JoyReadMeaning::kAcquireAgain:
      break;
  }
  if (JoyDevice->Acquire()) return {};
  Lose();
  return {std::nullopt, true};
}

void Controller::Poll() {
  if (JoyDevice && !missing_) JoyDevice->Poll();
}

void Controller::Lose() {
  // Nothing read before the loss counts after it: no direction, no key, no
  // half-pressed exit pair.
  JoyState = NeutralJoyState(JoyAxisFound_);
  missing_ = true;
  failed_acquires_ = 0;
  // News of devices from before the loss tells nothing of its return.
  looks_.Looked(clock_.NowMs(), joystick_.DeviceChanges());
}

void Controller::MarkMissing() { GiveUp(); }

std::optional<Controller::Look> Controller::LookDue() {
  if (!missing_ || wanted_ <= 0) return std::nullopt;
  const std::int64_t now = clock_.NowMs();
  const std::uint64_t changes = joystick_.DeviceChanges();
  const JoyLookCause cause = looks_.Due(now, changes);
  if (cause == JoyLookCause::kNone) return std::nullopt;
  looks_.Looked(now, changes);
  Look look{NextJoyLook(JoyDevice != nullptr, failed_acquires_), cause};
  if (look.how == JoyLook::kAcquire) {
    if (JoyDevice->Acquire()) {
      missing_ = false;
      failed_acquires_ = 0;
      look.back = true;
    } else {
      ++failed_acquires_;
    }
  }
  return look;
}

}  // namespace qova
