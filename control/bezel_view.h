// The bezel on the backdrop: the picture's own size, where it is shown and
// how it faces, and the place being prepared for a new screen. Scaling a
// picture takes far longer than a tick, so each place is prepared off the
// window thread, both faces at once; a turn is then a swap, and until a new
// place is ready the bezel stays as it was: never black, never the desktop.
#pragma once

#include <optional>

#include "ports/ports.h"

namespace qova {

class BezelView {
 public:
  BezelView(PicturePort& pictures, LogPort& log) : pictures_(pictures), log_(log) {}

  // A picture of its own `size` is loaded, to be placed.
  void Loaded(PictureSize size) { size_ = size; }
  // The loaded picture's own size; nullopt without a bezel.
  const std::optional<PictureSize>& size() const { return size_; }

  // The picture goes to `where` (main-window client pixels): prepared off
  // the window thread and shown once it is ready; what is shown stays
  // until then.
  void Place(const Rect& where);
  // Faces `turn` from now on: at once where a picture is shown (a swap),
  // and so does every picture shown later.
  void Turn(PictureTurn turn);
  PictureTurn turn() const { return turn_; }
  // From the loop: the place asked for is shown once its picture is ready.
  // Cheap: one look at the scaler's state.
  void Look();

  // Where the picture is shown now, and where it is being prepared for.
  const std::optional<Rect>& shown() const { return shown_; }
  const std::optional<Rect>& preparing() const { return preparing_; }

 private:
  PicturePort& pictures_;
  LogPort& log_;
  std::optional<PictureSize> size_;
  std::optional<Rect> shown_;
  std::optional<Rect> preparing_;
  PictureTurn turn_ = PictureTurn::kUpright;
};

}  // namespace qova
