// The bezel picture on the main window: a JPEG decoded by the Windows
// Imaging Component, scaled to its place and painted from that copy; kept
// at its own size, to be scaled again when the screen changes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/handles.h"
#include "ports/ports.h"

namespace qova::win32 {

class Picture final : public PicturePort {
 public:
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // The window the picture is shown on and repainted in.
  void SetWindow(HWND window) { window_ = window; }

  std::optional<PictureSize> LoadPicture(const std::string& path, Failure* failure) override;
  void ShowPicture(const Rect& where, PictureTurn turn) override;
  void ShowExitBar(const Rect& track, const Rect& filled) override;
  void HideExitBar() override;

  // Paints the client area `client`: the shown picture's part, black around
  // it, and the exit bar over both.
  void Paint(HDC dc, const RECT& client) const;

  // The exit bar's colours: the part held so far, and the rest of it.
  static constexpr COLORREF kBarFilled = RGB(255, 176, 0);
  static constexpr COLORREF kBarTrack = RGB(64, 64, 64);

 private:
  HWND window_ = nullptr;
  UniqueGdi decoded_;  // the file's pixels at their own size
  PictureSize size_{};
  UniqueGdi scaled_;  // the on-screen part, at screen size, facing as shown
  RECT scaled_at_{};  // where that part goes, in client pixels
  bool bar_shown_ = false;
  RECT bar_track_{};
  RECT bar_filled_{};
};

}  // namespace qova::win32
