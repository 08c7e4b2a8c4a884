// What the editor's windows share for their plain controls: a child made
// with the editor's font, and texts read and set in UTF-16 so that any name
// shows, set only when it differs so that nothing flickers.
#pragma once

#include <windows.h>

#include <string>

namespace qova::win32 {

// A static line of text, clipped by its siblings, with no & prefixes.
inline constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_LEFT | SS_NOPREFIX;

HWND MakeChild(HINSTANCE instance, HWND parent, HFONT font, const char* cls, DWORD style, const RECT& r, int id,
               const std::string& text);
std::string TextOf(HWND h);
void SetTextIfChanged(HWND h, const std::string& text);

}  // namespace qova::win32
