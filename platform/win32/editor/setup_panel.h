// The settings editor's controls for setting a cabinet up by looking, on
// frmSettings: each key's name beside its box, the controllers by name in
// the Joystick# list (kept current in the model while the editor is open;
// the form's window draws the list), the last run
// from qova.log, "Start the cabinet when Windows starts", and the button
// that opens the input test, a window of its own that shows what the game
// would see right now, and the one that opens the audits.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/setup_design.h"
#include "editor/settings_form.h"
#include "joystick/presence.h"
#include "platform/win32/editor/audits_window.h"
#include "platform/win32/editor/input_test_window.h"
#include "ports/editor_ports.h"
#include "ports/ports.h"

namespace qova::win32 {

class SetupPanel {
 public:
  SetupPanel(HINSTANCE instance, editor::SettingsForm& form, KeyboardPort& keyboard, KeyNamePort& names,
                JoystickPort& joystick, ClockPort& clock, StartupPort& startup, FilePort& files, std::string log_path);
  ~SetupPanel();
  SetupPanel(const SetupPanel&) = delete;
  SetupPanel& operator=(const SetupPanel&) = delete;

  // Creates the controls on `form` (after the designed ones, each on its
  // page), `px` turning twips into client pixels and `page_px` a place on a
  // page into the form's, and starts following the controllers; `redraw`
  // shows the model again once the controllers' names changed in it.
  void Create(HWND form, HFONT font, std::function<RECT(const editor::Twips&)> px,
              std::function<RECT(const editor::Twips&)> page_px, std::function<void()> redraw);
  // The model changed: the key names follow their boxes, the check box the
  // model's start with Windows.
  void Update();
  // A command or timer of the panel's own; false when it is none of them.
  bool OnCommand(int id, int code);
  bool OnTimer(UINT_PTR id);
  // The dialog keys of the panel's own windows; true when handled.
  bool PreTranslate(MSG& message);
  // The system told of a device plugged in or pulled out: the controllers
  // are listed again now. Called from the loop, not from the message.
  void DevicesChanged();
  // After the settings were written: makes or removes the Startup-folder
  // shortcut as the model says; the failure, if it failed.
  std::optional<Failure> ApplyStartup();

 private:
  // Lists the controllers when a look is due by the cabinet's rule, and
  // sets the timer for the next look at the interval.
  void LookForControllers();
  void ListControllers();
  HWND Item(int id) const { return ::GetDlgItem(form_window_, id); }

  HINSTANCE instance_;
  editor::SettingsForm& form_;
  KeyboardPort& keyboard_;
  KeyNamePort& names_;
  JoystickPort& joystick_;
  ClockPort& clock_;
  StartupPort& startup_;
  FilePort& files_;
  std::string log_path_;
  HWND form_window_ = nullptr;
  HFONT font_ = nullptr;
  std::function<RECT(const editor::Twips&)> px_;
  std::function<void()> redraw_;
  JoyLooks looks_;
  bool listed_once_ = false;
  std::unique_ptr<InputTestWindow> test_view_;
  std::unique_ptr<AuditsWindow> audits_view_;
};

}  // namespace qova::win32
