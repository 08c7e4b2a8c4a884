// The pages of the settings editor as the operator turns them: which page
// its tab control has in front, and Ctrl+Tab, a real X key, until the page
// wanted is there.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "editor/setup_design.h"
#include "tests/e2e/cabinet.h"

namespace qova::e2e {

inline int PageInFront(HWND form) {
  return static_cast<int>(::SendMessageA(::GetDlgItem(form, editor::kTabsId), TCM_GETCURSEL, 0, 0));
}

// True once `page` is in front, reached by Ctrl+Tab from the page in front.
inline bool TurnToPage(HWND form, editor::Page page) {
  for (int turns = 0; turns < editor::kPageCount && PageInFront(form) != static_cast<int>(page); ++turns) {
    const int before = PageInFront(form);
    if (!XKeyTo(form, "ctrl+Tab") || !WaitFor([&] { return PageInFront(form) != before; }, 5000)) return false;
  }
  return PageInFront(form) == static_cast<int>(page);
}

// The page of the control, as TurnToPage; Save, on every page, needs none.
inline bool TurnToPageOf(HWND form, editor::Ctl c) {
  const auto page = editor::PageOf(c);
  return !page || TurnToPage(form, *page);
}

}  // namespace qova::e2e
