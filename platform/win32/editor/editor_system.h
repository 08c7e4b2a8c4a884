// The editor's ports for real: key names from the keyboard layout and the
// Startup-folder shortcut through the shell's IShellLinkW.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/editor_ports.h"

namespace qova::win32 {

class EditorSystem final : public KeyNamePort, public StartupPort {
 public:
  // `folder` holds qova.exe and the game; `log` is qova.log, which names a
  // shortcut that had to hold the folder's short form.
  EditorSystem(HINSTANCE instance, std::string folder, LogPort& log);

  std::string KeyName(int vk) override;

  bool Present() override;
  bool Add(Failure* failure) override;
  bool Remove(Failure* failure) override;

  // The shortcut's path in the user's Startup folder; empty when the
  // system names no such folder.
  std::string ShortcutPath() const;

 private:
  // Where the shortcut at `link` leads (its target and its folder); empty
  // when it cannot be read.
  struct LinkTarget {
    std::string target, folder;
  };
  static LinkTarget ReadLink(const std::string& link);
  // Writes the shortcut at `link` to `target` in `folder`; the system's
  // reason when it could not.
  static std::optional<std::string> WriteLink(const std::string& link, const std::string& target,
                                              const std::string& folder);

  HINSTANCE instance_;
  std::string folder_;
  LogPort& log_;
};

}  // namespace qova::win32
