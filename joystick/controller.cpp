#include "joystick/controller.h"

#include <cstddef>
#include <utility>

#include "joystick/presence.h"
#include "joystick/setup.h"

namespace qova {

Controller::Controller(JoystickPort& joystick, ClockPort& clock)
    : joystick_(joystick), clock_(clock), JoyState(NeutralJoyState()) {}

int Controller::ListAttached() {
  listed_ = joystick_.ListAttached();
  return static_cast<int>(listed_.size());
}

std::int32_t Controller::Choice() const {
  return ChooseListed(listed_, instance_, wanted_, wanted_path_, other_ ? other_->instance_ : std::nullopt);
}

ConfiguredChoice Controller::Chosen() const {
  ConfiguredChoice choice = ChooseConfigured(listed_, wanted_, wanted_path_);
  if (choice.n >= 1 && other_ && other_->instance_ == listed_[static_cast<std::size_t>(choice.n - 1)].instance)
    return {};
  return choice;
}

void Controller::OnChange(std::function<void()> on_change) { on_change_ = std::move(on_change); }

void Controller::Open(int n, Hwnd window) {
  if (on_change_) joystick_.SetChangeHandler(std::exchange(on_change_, nullptr));
  JoyDevice.reset();
  JoyAxisFound_ = {};
  JoyState = NeutralJoyState();
  JoyDevice = joystick_.Open(n, window, kJoyAxisSetup, JoyAxisFound_);
  // Centred in the range the device reports in.
  JoyState = NeutralJoyState(JoyAxisFound_);
  joy_id_ = n;
  if (n >= 1 && static_cast<std::size_t>(n) <= listed_.size()) {
    instance_ = listed_[static_cast<std::size_t>(n - 1)].instance;
    product_ = listed_[static_cast<std::size_t>(n - 1)].product;
  }
}

Controller::Reading Controller::Read() {
  if (missing_) return {};
  if (!JoyDevice) return {JoyState};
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
  if (JoyDevice) JoyDevice->Poll();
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

void Controller::MarkMissing() {
  JoyDevice.reset();
  Lose();
}

bool Controller::LookAgain(Hwnd window) {
  if (!missing_) return false;
  const std::int64_t now = clock_.NowMs();
  const std::uint64_t changes = joystick_.DeviceChanges();
  const JoyLookCause cause = looks_.Due(now, changes);
  if (cause == JoyLookCause::kNone) return false;
  looks_.Looked(now, changes);
  if (NextJoyLook(JoyDevice != nullptr, failed_acquires_) == JoyLook::kAcquire) {
    if (!JoyDevice->Acquire()) {
      ++failed_acquires_;
      return false;
    }
  } else {
    ListAttached();
    const std::int32_t n = Choice();
    if (n < 1) return false;
    Open(n, window);
    // Opening acquires it as its last step, which is skipped if it fails.
    if (!JoyDevice || !JoyDevice->Acquire()) return false;
  }
  missing_ = false;
  found_by_ = cause;
  return true;
}

}  // namespace qova
