// The editor's ports for real: key names from the keyboard layout and the
// Startup-folder shortcut through the shell's IShellLinkW.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ports/editor_ports.h"

namespace qova::win32 {

class EditorSystem final : public KeyNamePort, public StartupPort {
 public:
  // `folder` holds qova.exe and the game.
  EditorSystem(HINSTANCE instance, std::string folder);

  std::string KeyName(int vk) override;

  bool Present() override;
  bool Add(Failure* failure) override;
  bool Remove(Failure* failure) override;

  // The shortcut's path in the user's Startup folder; empty when the
  // system names no such folder.
  std::string ShortcutPath() const;

 private:
  HINSTANCE instance_;
  std::string folder_;
};

}  // namespace qova::win32
