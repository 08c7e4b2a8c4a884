#include "platform/win32/service_screen.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win32/base.h"

namespace qova::win32 {

namespace {

bool SameView(const ServiceView& a, const ServiceView& b) {
  if (a.title != b.title || a.message != b.message || a.hint != b.hint || a.lines.size() != b.lines.size())
    return false;
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    const ServiceLine &x = a.lines[i], &y = b.lines[i];
    if (x.label != y.label || x.value != y.value || x.note != y.note || x.chosen != y.chosen) return false;
  }
  return true;
}

RECT ToRect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

SIZE Extent(HDC dc, const std::wstring& text) {
  SIZE size{};
  if (!text.empty()) ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size;
}

}  // namespace

ServiceScreen::ServiceScreen()
    : panel_brush_(::CreateSolidBrush(kPanel)),
      amber_brush_(::CreateSolidBrush(kAmber)),
      band_brush_(::CreateSolidBrush(kChosenBand)) {}

ServiceScreen::~ServiceScreen() { Destroy(); }

bool ServiceScreen::Open(HINSTANCE instance, HWND owner, HCURSOR cursor) {
  // Topmost, so that it lies over the game's window, which is another
  // program's; never activated, by a click neither, so the game keeps the
  // front; a tool window, never on the taskbar or in Alt+Tab.
  HWND made = Create(instance, {kClass, cursor, nullptr}, WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW,
                     "Service", WS_POPUP, 0, 0, 0, 0, owner);
  posted_to_ = made;
  return made != nullptr;
}

void ServiceScreen::ShowService(const Rect& screen, const ServiceView& view) { Hand({true, screen, view}); }

void ServiceScreen::HideService() { Hand({}); }

void ServiceScreen::Hand(Wanted wanted) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // The same view again, as a tick hands it, costs nothing more.
    if (wanted.shown == wanted_.shown && wanted.screen == wanted_.screen && SameView(wanted.view, wanted_.view))
      return;
    wanted_ = std::move(wanted);
    if (posted_) return;
    posted_ = true;
  }
  HWND to = posted_to_;
  if (!to || !::PostMessageA(to, kChangedMessage, 0, 0)) {
    const std::lock_guard<std::mutex> hold(lock_);
    posted_ = false;
  }
}

void ServiceScreen::TakeChange() {
  Wanted now;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    now = wanted_;
    posted_ = false;
  }
  HWND w = hwnd();
  if (!w) return;
  const ServiceLayout layout = now.shown ? LayOutService(now.screen, now.view) : ServiceLayout{};
  if (layout.panel == Rect{}) {
    // Hiding a window that never had the front leaves the front as it is.
    if (shown_) ::ShowWindow(w, SW_HIDE);
    shown_ = false;
    return;
  }
  title_ = Wide(now.view.title);
  message_ = Wide(now.view.message);
  hint_ = Wide(now.view.hint);
  lines_.clear();
  for (const ServiceLine& l : now.view.lines) lines_.push_back({Wide(l.label), Wide(l.value), Wide(l.note), l.chosen});
  // The fonts of a new size are made here, once, never while painting;
  // those of the size before go.
  if (layout.line_font != layout_.line_font || layout.title_font != layout_.title_font) fonts_.clear();
  Font(layout.title_font, true);
  Font(layout.line_font, true);
  Font(layout.note_font, false);
  Font(layout.hint_font, false);
  // The title, the question and the hint drawn whole, however long: measured here,
  // once a view, at the sizes they may take.
  const int room = layout.panel.right - layout.panel.left - 2 * (layout.border + layout.margin);
  title_fit_ = {layout.title_font, false};
  message_fit_ = {layout.line_font, false};
  hint_fit_ = {layout.hint_font, false};
  if (HDC dc = ::GetDC(w)) {
    title_fit_ = Fit(dc, title_, layout.title_font, layout.line_font, true, room);
    message_fit_ = Fit(dc, message_, layout.line_font, layout.note_font, true, room);
    hint_fit_ = Fit(dc, hint_, layout.hint_font, std::max(1, layout.hint_font * 2 / 3), false, room);
    ::ReleaseDC(w, dc);
  }
  const bool moved = !shown_ || !(layout.panel == layout_.panel);
  layout_ = layout;
  if (moved) {
    const Rect& p = layout.panel;
    ::SetWindowPos(w, HWND_TOPMOST, p.left, p.top, p.right - p.left, p.bottom - p.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
    shown_ = true;
  }
  // The whole panel is painted again from its buffer: no flicker.
  ::InvalidateRect(w, nullptr, FALSE);
}

HFONT ServiceScreen::Font(int height, bool bold) {
  UniqueGdi& font = fonts_[bold ? -height : height];
  if (!font) {
    // Heights in pixels: qova is aware of each monitor's scaling, so the
    // screen's pixels are the desktop's.
    font.reset(::CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS,
                             L"Tahoma"));
  }
  return static_cast<HFONT>(font.get());
}

ServiceScreen::Fitted ServiceScreen::Fit(HDC dc, const std::wstring& text, int font, int smallest, bool bold,
                                         int room) {
  const std::vector<int> steps = FontSteps(font, smallest);
  if (text.empty()) return {font, false};
  const HGDIOBJ old = ::GetCurrentObject(dc, OBJ_FONT);
  Fitted fitted{steps.back(), true};
  for (int height : steps) {
    ::SelectObject(dc, Font(height, bold));
    if (Extent(dc, text).cx <= room) {
      fitted = {height, false};
      break;
    }
  }
  ::SelectObject(dc, old);
  return fitted;
}

LRESULT ServiceScreen::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kChangedMessage:
      TakeChange();
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_DPICHANGED:
      // The layout is in the monitor's own pixels already: the size the
      // system suggests for the new scaling is not taken.
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(hwnd(), &ps);
      RECT client{};
      ::GetClientRect(hwnd(), &client);
      Paint(dc, client);
      ::EndPaint(hwnd(), &ps);
      return 0;
    }
  }
  return Default(msg, wp, lp);
}

void ServiceScreen::Paint(HDC dc, const RECT& client) {
  const SIZE size{client.right - client.left, client.bottom - client.top};
  if (size.cx <= 0 || size.cy <= 0) return;
  // Drawn in a buffer of the window's size, made again only when that
  // changes, then copied at once.
  if (!back_dc_) back_dc_.reset(::CreateCompatibleDC(dc));
  if (!back_ || back_size_.cx != size.cx || back_size_.cy != size.cy) {
    back_.reset(::CreateCompatibleBitmap(dc, size.cx, size.cy));
    back_size_ = size;
  }
  HDC to = back_dc_ && back_ ? back_dc_.get() : dc;
  HGDIOBJ old_bitmap = to != dc ? ::SelectObject(to, back_.get()) : nullptr;
  HGDIOBJ old_font = ::SelectObject(to, Font(layout_.line_font, true));
  ::SetBkMode(to, TRANSPARENT);

  const ServiceLayout& l = layout_;
  ::FillRect(to, &client, static_cast<HBRUSH>(panel_brush_.get()));
  const HBRUSH amber = static_cast<HBRUSH>(amber_brush_.get());
  const RECT frame[4] = {{0, 0, size.cx, l.border},
                         {0, size.cy - l.border, size.cx, size.cy},
                         {0, 0, l.border, size.cy},
                         {size.cx - l.border, 0, size.cx, size.cy}};
  for (const RECT& r : frame) ::FillRect(to, &r, amber);

  auto centred = [&](const std::wstring& text, const Rect& where, HFONT font, COLORREF colour, bool broken) {
    if (text.empty() || where == Rect{}) return;
    RECT r = ToRect(where);
    r.left += l.margin;
    r.right -= l.margin;
    ::SelectObject(to, font);
    ::SetTextColor(to, colour);
    const int n = static_cast<int>(text.size());
    if (!broken) {
      ::DrawTextW(to, text.data(), n, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      return;
    }
    // Its lines centred on the row, reaching into the gaps beside it.
    RECT lines = r;
    ::DrawTextW(to, text.data(), n, &lines, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    const int height = lines.bottom - lines.top;
    r.top = (r.top + r.bottom - height) / 2;
    r.bottom = r.top + height;
    ::DrawTextW(to, text.data(), n, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP);
  };
  centred(title_, l.title, Font(title_fit_.font, true), kAmber, title_fit_.broken);

  // A line's words on one baseline: the label left, the value right, the
  // smaller note just left of the value.
  TEXTMETRICW big{}, small{};
  ::SelectObject(to, Font(l.note_font, false));
  ::GetTextMetricsW(to, &small);
  ::SelectObject(to, Font(l.line_font, true));
  ::GetTextMetricsW(to, &big);
  for (std::size_t i = 0; i < lines_.size() && i < l.lines.size(); ++i) {
    const Line& line = lines_[i];
    const RECT band = ToRect(l.lines[i]);
    if (line.chosen) ::FillRect(to, &band, static_cast<HBRUSH>(band_brush_.get()));
    const int baseline = band.top + (band.bottom - band.top - big.tmHeight) / 2 + big.tmAscent;
    const int left = band.left + l.margin, right = band.right - l.margin;
    ::SelectObject(to, Font(l.line_font, true));
    ::SetTextColor(to, line.chosen ? kChosenText : kText);
    const int value_width = Extent(to, line.value).cx;
    const int gap = value_width > 0 ? l.margin : 0;
    RECT value{right - value_width, baseline - big.tmAscent, right, baseline - big.tmAscent + big.tmHeight};
    if (value_width > 0)
      ::DrawTextW(to, line.value.data(), static_cast<int>(line.value.size()), &value,
                  DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    int label_right = value.left - gap;
    if (!line.note.empty()) {
      ::SelectObject(to, Font(l.note_font, false));
      ::SetTextColor(to, line.chosen ? kQuietChosen : kQuiet);
      const int note_width = Extent(to, line.note).cx;
      RECT note{std::max(left, label_right - note_width), baseline - small.tmAscent, label_right,
                baseline - small.tmAscent + small.tmHeight};
      ::DrawTextW(to, line.note.data(), static_cast<int>(line.note.size()), &note,
                  DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      label_right = note.left - l.margin / 2;
    }
    if (label_right > left) {
      ::SelectObject(to, Font(l.line_font, true));
      ::SetTextColor(to, line.chosen ? kChosenText : kText);
      RECT label{left, baseline - big.tmAscent, label_right, baseline - big.tmAscent + big.tmHeight};
      ::DrawTextW(to, line.label.data(), static_cast<int>(line.label.size()), &label,
                  DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
  }
  centred(message_, l.message, Font(message_fit_.font, true), kAmber, message_fit_.broken);
  centred(hint_, l.hint, Font(hint_fit_.font, false), kQuiet, hint_fit_.broken);

  ::SelectObject(to, old_font);
  if (to != dc) {
    ::BitBlt(dc, 0, 0, size.cx, size.cy, to, 0, 0, SRCCOPY);
    ::SelectObject(to, old_bitmap);
  }
}

}  // namespace qova::win32
