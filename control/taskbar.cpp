#include "control/taskbar.h"

#include <algorithm>

#include "settings/run_log.h"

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
    if (std::find(known_.begin(), known_.end(), taskbar) == known_.end()) {
      known_.push_back(taskbar);
      TaskbarHwnds.push_back(taskbar);
      windows_.SetPos(taskbar, 0, 0, 0, 0, 0, swp::kHideWindow | kKeepPlace | swp::kAsync);
    } else if (windows_.GetStyle(taskbar) & kWsVisible) {
      HideAgain(taskbar, now_ms);
    }
  }
  if (StartButtonHwnd && (windows_.GetStyle(StartButtonHwnd) & kWsVisible)) HideAgain(StartButtonHwnd, now_ms);
}

void Taskbar::HideAgain(Hwnd window, std::int64_t now_ms) {
  windows_.SetPos(window, 0, 0, 0, 0, 0, swp::kHideWindow | kKeepPlace | swp::kAsync);
  if (!log_ || (logged_ms_ && now_ms - *logged_ms_ < kLogEveryMs)) return;
  logged_ms_ = now_ms;
  log_->Write(runlog::Event(runlog::kTaskbar, "the taskbar was shown again while the game runs (by another program, "
                                              "or by the shell after the screen changed): it is hidden again "
                                              "(told at most once a minute)"));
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
