// The bezel picture on the main window: a JPEG decoded by the Windows
// Imaging Component and kept at its own size; a thread of its own scales it
// to each place asked for, upright and turned half around, and the window
// then only swaps and paints those copies.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/win32/handles.h"
#include "ports/ports.h"

namespace qova::win32 {

class Picture final : public PicturePort {
 public:
  Picture();
  ~Picture() override;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // The window the picture is shown on and repainted in; the scaler posts
  // it kPreparedMessage when a picture is ready, which only wakes its loop.
  void SetWindow(HWND window);
  static constexpr UINT kPreparedMessage = WM_APP + 0x51;

  std::optional<PictureSize> LoadPicture(const std::string& path, Failure* failure) override;
  void PreparePicture(const Rect& where) override;
  PictureState Prepared(const Rect& where, std::string* reason) override;
  void ShowPicture(const Rect& where, PictureTurn turn) override;
  void ShowExitBar(const Rect& track, const Rect& filled) override;
  void HideExitBar() override;

  // Paints what lies in `update` of the client area: the shown picture's
  // part, black around it, and the exit bar over both. Nothing is scaled.
  void Paint(HDC dc, const RECT& update) const;

  // The exit bar's colours: the part held so far, and the rest of it.
  static constexpr COLORREF kBarFilled = RGB(255, 176, 0);
  static constexpr COLORREF kBarTrack = RGB(64, 64, 64);

  // The picture at one place, both faces, as the scaler makes them: the
  // part of the place that lies on the window, at screen size.
  struct Faces {
    Rect where;
    RECT at{};  // that part, in client pixels; empty when none lies on the window
    UniqueGdi upright, turned;
  };

 private:
  struct Scaler;
  HWND window_ = nullptr;
  std::shared_ptr<Scaler> scaler_;
  // The window thread's own: what is shown, and how it faces.
  std::optional<Faces> shown_;
  PictureTurn turn_ = PictureTurn::kUpright;
  UniqueGdi track_brush_, filled_brush_;
  bool bar_shown_ = false;
  RECT bar_track_{};
  RECT bar_filled_{};
};

}  // namespace qova::win32
