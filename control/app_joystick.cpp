// The main window's controller: setup, the change callback, its loss and
// its return.
#include <string>

#include "bridge/poll.h"
#include "control/app.h"
#include "joystick/mapping.h"
#include "joystick/presence.h"
#include "joystick/setup.h"
#include "settings/run_log.h"

namespace qova {

void App::loadJoystick() {
  controller_.Want(settings_.JoyId, settings_.JoyPath);
  controller_.OnChange([this] { DirectXEvent8_DXCallback(kJoyEventId); });
  controller_.ListAttached();
  const ConfiguredChoice choice = controller_.Chosen();
  const std::int32_t chosen = choice.n;
  if (chosen < 0) {
    // Taken up when it arrives, as a lost one is when it is back; missing
    // from before the box, so that the system's news of a controller
    // plugged in while the box is up counts.
    controller_.MarkMissing();
    // Told once.
    StartUpBox("No joystick attached.", "Dolmerin");
    Log(runlog::Event(runlog::kController, "none attached; the keyboard drives the game until one arrives"));
    return;
  }
  if (const std::string news = ChoiceNews(choice, settings_.JoyId, settings_.JoyPath); !news.empty())
    Log(runlog::Event(runlog::kController, news));
  controller_.Open(chosen, p_.shell.MainWindow());
  LogUnusableAxes();
  game_.input().HandOver();
  // The controller's present state counts at once, not at its first change.
  DirectXEvent8_DXCallback(0);
}

void App::DirectXEvent8_DXCallback(std::int32_t) {
  if (phase_ == Phase::kEnding) return;
  const Controller::Reading reading = controller_.Read();
  if (reading.lost) JoystickLost();
  if (!reading.state) return;
  const JoyAction action = MapJoystick(*reading.state, controller_.JoyAxisFound(), settings_);
  // Its coin and start buttons reach the game at once, weighed with the
  // keys held by the same rule as the poll's tick.
  game_.input().SendKeys(GameKeyEvents(settings_, p_.keyboard.HeldKeys(), &*reading.state));
  // With a hold time the tick weighs the exit buttons, as they stand now.
  joy_exit_held_ = action.exit;
  if (action.exit && exit_hold_.hold_ms() == 0) {
    ExitBrambleton();
    return;
  }
  game_.input().FromController(action.mask);
}

void App::JoystickLost() {
  joy_exit_held_ = false;
  Log(runlog::Event(runlog::kController, "joystick " + std::to_string(controller_.JoyId()) +
                                             " lost; the keyboard drives the game until it is back"));
  // The poll's next tick writes the keyboard's mask whatever it last knew of
  // the game's word.
  game_.input().HandOver();
  // The coin and start keys it held are let go, unless a key holds them.
  game_.input().SendKeys(GameKeyEvents(settings_, p_.keyboard.HeldKeys(), nullptr));
}

void App::LogUnusableAxes() {
  if (!controller_.opened()) return;
  const std::string problem = UnusableAxes(controller_.JoyAxisFound());
  if (!problem.empty())
    Log(runlog::Event(runlog::kController, "joystick " + std::to_string(controller_.JoyId()) + ": " + problem));
}

void App::LookForJoystick() {
  if (!controller_.LookAgain(p_.shell.MainWindow())) return;
  // The look that found it says what made it look: the system's news of a
  // device change, or the interval kept for a system that sends none.
  Log(runlog::Event(runlog::kController,
                    "joystick " + std::to_string(controller_.JoyId()) + " is back" +
                        (controller_.found_by() == JoyLookCause::kDeviceChange
                             ? std::string(" (the system told of a device change)")
                             : " (found by the look every " + std::to_string(kJoyLookIntervalMs) + " ms)")));
  LogUnusableAxes();
  game_.input().HandOver();
  // Its present state counts at once, as at start-up.
  DirectXEvent8_DXCallback(0);
}

}  // namespace qova
