#include "control/taskbar.h"

namespace qova {

namespace {
// The shell windows are only hidden, never moved or resized, so showing them
// again restores them exactly.
constexpr unsigned kKeepPlace = swp::kNoMove | swp::kNoSize | swp::kNoZOrder | swp::kNoActivate;
}  // namespace

void Taskbar::Hide() {
  TaskbarHwnd = windows_.Find("Shell_traywnd", "");
  if (TaskbarHwnd) windows_.SetPos(TaskbarHwnd, 0, 0, 0, 0, 0, swp::kHideWindow | kKeepPlace);
  StartButtonHwnd = windows_.Find("Button", "Start");
  if (StartButtonHwnd) windows_.SetPos(StartButtonHwnd, 0, 0, 0, 0, 0, swp::kHideWindow | kKeepPlace);
  hidden_ = true;
}

void Taskbar::ShowAgain() {
  TaskbarHwnd = windows_.Find("Shell_traywnd", "");
  StartButtonHwnd = windows_.Find("Button", "Start");
  Restore();
}

void Taskbar::Restore() {
  if (TaskbarHwnd) windows_.SetPos(TaskbarHwnd, 0, 0, 0, 0, 0, swp::kShowWindow | kKeepPlace);
  if (StartButtonHwnd) windows_.SetPos(StartButtonHwnd, 0, 0, 0, 0, 0, swp::kShowWindow | kKeepPlace);
  hidden_ = false;
}

}  // namespace qova
