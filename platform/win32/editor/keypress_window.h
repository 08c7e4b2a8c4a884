// frmKeypress: the window that takes the next key for a key box. It only
// shows a line of text and hands the key it gets to its owner; the model's
// KeyCapture decides what the key means.
#pragma once

#include <windows.h>

#include <functional>

#include "editor/form_design.h"
#include "platform/win32/window.h"

namespace qova::win32 {

class KeypressWindow final : private Window {
 public:
  // `on_key` gets each key's virtual-key code; the window closes after it.
  KeypressWindow(HINSTANCE instance, std::function<void(int vk)> on_key);
  ~KeypressWindow() override;

  // Shows the window with the keyboard, creating it on first use; `px`
  // turns twips into pixels and `font` is the text's.
  void Show(const std::function<RECT(const editor::Twips&)>& px, HFONT font);
  bool open() const { return hwnd() != nullptr; }

 private:
  LRESULT Handle(UINT, WPARAM, LPARAM) override;

  HINSTANCE instance_;
  std::function<void(int)> on_key_;
};

}  // namespace qova::win32
