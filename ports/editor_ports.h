// What the settings editor asks of the system to let an operator set a
// cabinet up by looking, besides the ports the cabinet has (the controllers
// come through the cabinet's JoystickPort): key names, the Startup-folder
// shortcut. One Win32 adapter implements these (platform/win32), one fake
// for unit tests (platform/fake). Nothing here may pull in <windows.h>.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ports/ports.h"

namespace qova {

class KeyNamePort {
 public:
  virtual ~KeyNamePort() = default;
  // The key's name as the system gives it for the current keyboard layout
  // ("Esc", "Space", "Num 5", "Right Ctrl"); empty when it has none.
  virtual std::string KeyName(int vk) = 0;
};

// The shortcut in the user's Startup folder that starts this folder's
// qova.exe when Windows starts.
class StartupPort {
 public:
  virtual ~StartupPort() = default;
  virtual bool Present() = 0;
  // Makes or replaces the shortcut; false with the reason in `failure`.
  virtual bool Add(Failure* failure) = 0;
  // Removes it; true when none is left.
  virtual bool Remove(Failure* failure) = 0;
};

}  // namespace qova
