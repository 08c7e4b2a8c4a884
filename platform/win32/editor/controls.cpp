/*
 * Creates the editor's child controls and carries their texts between UTF-8 and the wide Win32
 * calls.
 */
#include "platform/win32/editor/controls.h"

#include <algorithm>

#include "platform/win32/base.h"

namespace qova::win32 {

std::string TextOf(HWND h) {
  const int n = ::GetWindowTextLengthW(h);
  // The length leaves out the terminator, so one more is allowed for it; the string is then cut to
  // what was really copied, which is nothing on failure.
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = ::GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(std::max(got, 0)));
  return Utf8(s);
}

void SetTextIfChanged(HWND h, const std::string& text) {
  if (h && TextOf(h) != text) ::SetWindowTextW(h, Wide(text).c_str());
}

HWND MakeChild(HINSTANCE instance, HWND parent, HFONT font, const char* cls, DWORD style, const RECT& r, int id,
               const std::string& text) {
  HWND h = ::CreateWindowExW(0, Wide(cls).c_str(), Wide(text).c_str(), style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                             nullptr);
  // FALSE asks for no immediate redraw with the new font.
  if (h) ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}

}  // namespace qova::win32
