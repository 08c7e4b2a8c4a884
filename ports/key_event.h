// One synthetic key event, as qova sends it and the keyboard port carries it.
#pragma once

namespace qova {

// One synthetic key event for the window that has the keyboard focus.
struct KeyEvent {
  int vk = 0;
  bool release = false;
  bool operator==(const KeyEvent&) const = default;
};

}  // namespace qova
