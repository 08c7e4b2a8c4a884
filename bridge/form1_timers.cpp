// Form1's two 1 ms timers: the poll cycle and the April-first spin.
#include "control/app.h"

namespace qova {

void App::TimWFExit_Timer() {}

void App::timSpin_Timer() {}

}  // namespace qova
