#include "control/taskbar.h"

#include <algorithm>

namespace qova {

namespace {
// The shell windows are only hidden, never moved or resized, so showing them
// again restores them exactly.
constexpr unsigned kKeepPlace = swp::kNoMove | swp::kNoSize | swp::kNoZOrder | swp::kNoActivate;
constexpr const char* kTaskbarClass = "Shell_TrayWnd";
}  // namespace

void Taskbar::Hide() {
  known_ = windows_.FindAll(kTaskbarClass);
  TaskbarHwnds = known_;
  for (Hwnd taskbar : known_) windows_.SetPos(taskbar, 0, 0, 0, 0, 0, swp::kHideWindow | kKeepPlace);
  StartButtonHwnd = windows_.Find("Button", "Start");
  if (StartButtonHwnd) windows_.SetPos(StartButtonHwnd, 0, 0, 0, 0, 0, swp::kHideWindow | kKeepPlace);
  hidden_ = true;
}

void Taskbar::KeepHidden(std::int64_t now_ms) {
  if (!hidden_ || now_ms - looked_ms_ < kLookMs) return;
  looked_ms_ = now_ms;
  for (Hwnd taskbar : windows_.FindAll(kTaskbarClass)) {
    if (std::find(known_.begin(), known_.end(), taskbar) != known_.end()) continue;
    known_.push_back(taskbar);
    TaskbarHwnds.push_back(taskbar);
    windows_.SetPos(taskbar, 0, 0, 0, 0, 0, swp::kHideWindow | kKeepPlace | swp::kAsync);
  }
}

void Taskbar::ShowAgain() {
  TaskbarHwnds = windows_.FindAll(kTaskbarClass);
  StartButtonHwnd = windows_.Find("Button", "Start");
  Restore();
}

void Taskbar::Restore() {
  for (Hwnd taskbar : TaskbarHwnds) windows_.SetPos(taskbar, 0, 0, 0, 0, 0, swp::kShowWindow | kKeepPlace);
  if (StartButtonHwnd) windows_.SetPos(StartButtonHwnd, 0, 0, 0, 0, 0, swp::kShowWindow | kKeepPlace);
  hidden_ = false;
}

}  // namespace qova
