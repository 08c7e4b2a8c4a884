// The service menu's window over the game on the cabinet's screen: an
// opaque panel that is never activated, so the game keeps the front and the
// keyboard while the menu is shown. The view may be handed over from any
// thread (the tick's): it is kept and the window thread told, which lays it
// out, moves the window and paints it from a buffer of its own.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "control/service_layout.h"
#include "platform/win32/handles.h"
#include "platform/win32/window.h"
#include "ports/ports.h"

namespace qova::win32 {

class ServiceScreen final : public ServiceScreenPort, private Window {
 public:
  ServiceScreen();
  ~ServiceScreen() override;
  ServiceScreen(const ServiceScreen&) = delete;
  ServiceScreen& operator=(const ServiceScreen&) = delete;

  // Creates the window, hidden, on the thread that is to draw it, owned by
  // `owner` (qova's main window: an owned window stays above its owner and
  // has no button of its own on the taskbar). False on failure, with the
  // reason in GetLastError; the menu is then not seen, and nothing else
  // changes.
  bool Open(HINSTANCE instance, HWND owner, HCURSOR cursor);
  HWND window() const { return hwnd(); }

  // ServiceScreenPort: from any thread; they only keep the view and post
  // kChangedMessage, once, however often they are called before it is taken.
  void ShowService(const Rect& screen, const ServiceView& view) override;
  void HideService() override;

  static constexpr const char* kClass = "QovaService";
  static constexpr UINT kChangedMessage = WM_APP + 0x52;

  // Far from the screen, light on dark: the panel, its frame and title in
  // the exit bar's amber, the chosen line inverted.
  static constexpr COLORREF kPanel = RGB(16, 20, 36);
  static constexpr COLORREF kAmber = RGB(255, 176, 0);
  static constexpr COLORREF kText = RGB(240, 240, 240);
  static constexpr COLORREF kChosenBand = kText;
  static constexpr COLORREF kChosenText = kPanel;
  static constexpr COLORREF kQuiet = RGB(176, 176, 176);        // notes and the hint
  static constexpr COLORREF kQuietChosen = RGB(72, 72, 72);     // a note on the chosen line

 private:
  // What was last handed over, until the window thread takes it.
  struct Wanted {
    bool shown = false;
    Rect screen;
    ServiceView view;
  };
  // The view as the window thread draws it.
  struct Line {
    std::wstring label, value, note;
    bool chosen = false;
  };

  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
  void Gone() override { posted_to_ = nullptr; }
  void Hand(Wanted wanted);
  // The window thread takes what was handed over: hides the window, or
  // lays the view out, moves the window there and repaints it.
  void TakeChange();
  void Paint(HDC dc, const RECT& client);
  // The font of that character height, made once per height.
  HFONT Font(int height, bool bold);
  // A text of one row (the title, the question, the hint) at the largest of a few
  // sizes at which it fits `room`; at the smallest, broken into lines.
  struct Fitted {
    int font = 0;
    bool broken = false;
  };
  Fitted Fit(HDC dc, const std::wstring& text, int font, int smallest, bool bold, int room);

  std::mutex lock_;
  Wanted wanted_;      // under lock_
  bool posted_ = false;  // under lock_: kChangedMessage is on its way
  std::atomic<HWND> posted_to_{nullptr};

  // The window thread's own.
  bool shown_ = false;
  ServiceLayout layout_;
  std::wstring title_, message_, hint_;
  Fitted title_fit_, message_fit_, hint_fit_;
  std::vector<Line> lines_;
  std::map<int, UniqueGdi> fonts_;  // by height, bold negative
  UniqueGdi panel_brush_, amber_brush_, band_brush_;
  UniqueMemoryDc back_dc_;
  UniqueGdi back_;
  SIZE back_size_{};
};

}  // namespace qova::win32
