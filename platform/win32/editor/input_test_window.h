// The input test's window, opened from frmSettings: what the game would see
// right now from the keys and the controller, through the settings on
// screen. The window only shows editor::InputTest's view; it closes by
// itself when the editor ends.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "editor/form_design.h"
#include "editor/input_test.h"
#include "editor/settings_form.h"
#include "platform/win32/window.h"
#include "ports/editor_ports.h"
#include "ports/ports.h"

namespace qova::win32 {

class InputTestWindow final : private Window {
 public:
  InputTestWindow(HINSTANCE instance, HWND owner, HFONT font, const editor::SettingsForm& form,
                  KeyboardPort& keyboard, JoystickPort& joystick, ClockPort& clock,
                  std::function<RECT(const editor::Twips&)> px);
  ~InputTestWindow() override;

  // Shows it, or brings it to the front when it is open.
  void Show();
  bool open() const { return hwnd() != nullptr; }

 private:
  LRESULT Handle(UINT, WPARAM, LPARAM) override;
  void Gone() override;
  void Open();
  void Tick();
  void SetText(int id, const std::string& text);
  // The window as wide as cocktail mode asks: player 2's column shown or not.
  void Fit(bool cocktail);

  HINSTANCE instance_;
  HWND owner_;
  HFONT font_;
  const editor::SettingsForm& form_;
  KeyboardPort& keyboard_;
  JoystickPort& joystick_;
  ClockPort& clock_;
  std::function<RECT(const editor::Twips&)> px_;
  std::unique_ptr<editor::InputTest> test_;
  bool cocktail_ = false;  // player 2's column is shown
};

}  // namespace qova::win32
