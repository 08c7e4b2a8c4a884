#include "joystick/setup.h"

namespace qova {

std::int32_t ChosenJoyId(std::int32_t joy_id, int attached) {
  if (attached <= 0) return -1;
  return joy_id > attached ? attached : joy_id;
}

}  // namespace qova
