// The audits' window, opened from frmSettings: editor::AuditsBook's table
// of Audits.csv, read again every second while a run writes it, with Clear
// and Save a copy. The window only shows the model and hands it the
// operator's choices.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "editor/audits_view.h"
#include "editor/form_design.h"
#include "platform/win32/window.h"
#include "ports/ports.h"

namespace qova::win32 {

class AuditsWindow final : private Window {
 public:
  AuditsWindow(HINSTANCE instance, HWND owner, HFONT font, FilePort& files, ClockPort& clock,
               std::string program_folder, std::function<RECT(const editor::Twips&)> px);
  ~AuditsWindow() override;

  // Shows it, or brings it to the front when it is open.
  void Show();
  // Tab, the buttons' letters, Enter and Escape for a message of this
  // window; true when it has been handled.
  bool PreTranslate(MSG& message);

 private:
  LRESULT Handle(UINT, WPARAM, LPARAM) override;
  void Open();
  // The table as the model has it now.
  void Draw();
  void Clear();
  void SaveCopy();

  HINSTANCE instance_;
  HWND owner_;
  HFONT font_;
  std::function<RECT(const editor::Twips&)> px_;
  editor::AuditsBook book_;
};

}  // namespace qova::win32
