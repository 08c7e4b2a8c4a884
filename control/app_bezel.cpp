// The bezel backdrop on the main window.
#include "control/app.h"
#include "control/bezel.h"

namespace qova {

void App::LoadBezel() {
  std::optional<std::string> file = FindBezel(p_.files, folder_, settings_.Rotation.text());
  if (!file) return;
  Failure failure;
  std::optional<PictureSize> size = p_.pictures.LoadPicture(*file, &failure);
  if (!size) {
    Fatal(failure);
    return;
  }
  std::string why;
  std::optional<Rect> where = PlaceBezel(p_.windows.Screen(), *size, settings_, &why);
  if (!where) {
    Fatal({"Could not show the bezel picture " + *file, why});
    return;
  }
  p_.pictures.ShowPicture(*where);
  bezel_visible_ = true;
}

void App::BringGameToTop() {
  // Not while the end runs: the game may be hung, and this would wait on it.
  if (phase_ == Phase::kEnding) return;
  if (const Hwnd window = game_.GameHwnd()) p_.windows.SetPos(window, 0, 0, 0, 0, 0, swp::kNoSize | swp::kNoMove);
}

}  // namespace qova
