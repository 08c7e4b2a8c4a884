// Form1's joystick: setup, polling from the wait loop and the event callback.
#include "control/app.h"

namespace qova {

void App::PollJoystick() {}

}  // namespace qova
