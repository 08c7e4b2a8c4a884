/*
 * Moves the backdrop picture in two steps, asking the picture port to prepare a place and showing
 * it once a look finds it ready, so shown_ changes only on success.
 */
#include "control/bezel_view.h"

#include <string>
#include <utility>

#include "settings/run_log.h"

namespace qova {

void BezelView::Place(const Rect& where) {
  if (shown_ == where) {
    // Going back to the place already shown drops a pending preparation, or Look would later move
    // the picture away again.
    preparing_.reset();
    return;
  }
  preparing_ = where;
  pictures_.PreparePicture(where);
  Look();
}

void BezelView::Turn(PictureTurn turn) {
  if (turn == turn_) return;
  turn_ = turn;
  if (shown_) pictures_.ShowPicture(*shown_, turn_);
}

void BezelView::Look() {
  if (!preparing_) return;
  std::string reason;
  switch (pictures_.Prepared(*preparing_, &reason)) {
    case PictureState::kPreparing:
      return;
    case PictureState::kReady:
      pictures_.ShowPicture(*preparing_, turn_);
      shown_ = std::exchange(preparing_, std::nullopt);
      return;
    case PictureState::kFailed:
      preparing_.reset();
      log_.Write(runlog::FailureEvent("the bezel picture could not be scaled to its place (" + reason + "); " +
                                      (shown_ ? "it stays where it was" : "the backdrop stays black")));
      return;
  }
}

}  // namespace qova
