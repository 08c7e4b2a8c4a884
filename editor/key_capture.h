// Key capture (frmKeypress's behaviour): a click on a key box remembers the
// box's tag in CaptureTarget; the next key-down writes its virtual-key code
// into the box that tag names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/settings_form.h"

namespace qova::editor {

// The key boxes' tags, in the order a key-down compares them.
inline constexpr std::array<std::pair<std::string_view, Ctl>, 19> kKeyBoxTags = {{
    {"Exit", Ctl::txtExit},
    {"Exit2", Ctl::txtExit2},
    {"s1", Ctl::txtS1},
    {"s2", Ctl::txtS2},
    {"c1", Ctl::txtC1},
    {"c2", Ctl::txtC2},
    {"j", Ctl::txtJ},
    {"f", Ctl::txtF},
    {"u", Ctl::txtU},
    {"d", Ctl::txtD},
    {"l", Ctl::txtL},
    {"r", Ctl::txtR},
    {"2u", Ctl::txt2U},
    {"2d", Ctl::txt2D},
    {"2l", Ctl::txt2L},
    {"2r", Ctl::txt2R},
    {"2j", Ctl::txt2J},
    {"2f", Ctl::txt2F},
    {"svc", Ctl::txtService},
}};

// The tag a key box's click sets; nullopt for a control that is no key box.
std::optional<std::string_view> TagOf(Ctl c);

class KeyCapture {
 public:
  explicit KeyCapture(SettingsForm& form) : form_(form) {}

  // Click of a key box: true when `c` is one, and the capture now targets it.
  bool KeyBoxClick(Ctl c);

  // Key-down in frmKeypress: writes the key code into the box CaptureTarget
  // names and returns that box; nullopt when the tag names none.
  std::optional<Ctl> KeyDown(int key_code);

  // Keeps its value after a capture, until the next click on a key box.
  std::string CaptureTarget;

 private:
  SettingsForm& form_;
};

}  // namespace qova::editor
