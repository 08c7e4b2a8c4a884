// The settings editor on screen: frmSettings with real Win32 controls built
// from the form's design, on the pages of a tab control. It only shows the
// editor model and forwards the user's events to it; the key-capture window
// frmKeypress is its own.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "editor/key_capture.h"
#include "editor/settings_form.h"
#include "platform/win32/editor/editor_system.h"
#include "platform/win32/editor/keypress_window.h"
#include "platform/win32/editor/setup_panel.h"
#include "platform/win32/handles.h"
#include "platform/win32/window.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova::win32 {

class EditorWindow final : private Window {
 public:
  // `settings_path` is the qova.cfg that Save writes; the controllers are
  // the cabinet's own `joystick` port's; `log` is qova.log.
  EditorWindow(HINSTANCE instance, FilePort& files, KeyboardPort& keyboard, ShellPort& shell, JoystickPort& joystick,
               ClockPort& clock, LogPort& log, WindowPort& windows, std::string settings_path);
  ~EditorWindow() override;
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // Creates frmSettings, loads it from the record and shows it without
  // waiting; the program then lives until the editor ends it. `unread` are
  // the lines of qova.cfg that could not be read: a line above Save names
  // them.
  void Show(const SettingsRecord& record, const std::vector<SettingsProblem>& unread = {});

  // Tab, Shift+Tab and the other dialog keys between the controls of the
  // page in front, Ctrl+Tab and Ctrl+Shift+Tab (or Ctrl+Page Down and Up)
  // between the pages; true when the message has been handled.
  bool PreTranslate(MSG& message);

  // The system told of a device plugged in or pulled out (from the loop):
  // the controller list follows it.
  void DevicesChanged();

 private:
  static LRESULT CALLBACK KeyBoxProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  LRESULT Handle(UINT, WPARAM, LPARAM) override;

  UniqueGdi FittingControlFont() const;
  // The tab control, and from its header's height where the pages lie.
  void CreateTabs();
  void CreateControls(const std::string& notice);
  // The window's size from the tab control and Save, wholly on its screen's
  // work area where it fits.
  void FitWindow();
  // Brings `page` to the front: its controls shown, the others' hidden; the
  // focus, had a hidden control it, on the page's first control.
  void ShowPage(editor::Page page);
  void FocusFirstOfPage();
  // Brings the control's page to the front and the focus to the control.
  void Reveal(editor::Ctl c);
  // Puts the model's state into the controls that differ from it.
  void Refresh();
  void OnCommand(editor::Ctl ctl, int code);
  // Writes qova.cfg and ends the program. A file qova could not use is not
  // written, and a file that cannot be written is named; either way the
  // editor stays open with every edit.
  void Save();
  RECT Pixels(const editor::Twips& at) const;
  // A place on a page in client pixels.
  RECT PagePixels(const editor::Twips& at) const;
  // Save's place, below the pages and the notice.
  RECT SavePlace() const;
  HWND Control(editor::Ctl c) const { return controls_[editor::Index(c)]; }

  HINSTANCE instance_;
  FilePort& files_;
  WindowPort& windows_;
  ShellPort& shell_;
  std::string settings_path_;

  editor::SettingsForm model_;
  editor::KeyCapture capture_{model_};
  // Key names, controllers by name, the last run, the Startup shortcut and
  // the input test.
  EditorSystem system_;
  SetupPanel panel_;

  int dpi_x_ = 96, dpi_y_ = 96;
  UniqueGdi font_;
  UniqueGdi keypress_font_;
  std::array<HWND, editor::kControlCount> controls_{};
  HWND tabs_ = nullptr;
  // The tab control's header and its pages together, and where a page's
  // room begins, in client pixels.
  RECT pages_at_{};
  POINT page_origin_{};
  editor::Page page_ = editor::Page::kMain;
  // The items each drop-down shows, as last drawn from the model.
  std::array<std::vector<std::string>, editor::kControlCount> drawn_items_{};
  // The control that had the focus when frmSettings was last deactivated.
  HWND focus_ = nullptr;
  // The key box the left button went down on; a click ends on the same box.
  HWND pressed_box_ = nullptr;
  // Set while Refresh writes the controls, whose change notices are ours.
  bool refreshing_ = false;
  // The notice's height above Save, in twips; 0 without a notice.
  int notice_height_ = 0;
  // After the fonts: the window goes before the font it shows.
  KeypressWindow keypress_;
};

}  // namespace qova::win32
