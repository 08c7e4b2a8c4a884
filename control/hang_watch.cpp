#include "control/hang_watch.h"

namespace qova {

void HangWatch::Watch(Hwnd window, std::int64_t now_ms) {
  window_ = window;
  answered_ms_ = now_ms;
  next_look_ms_ = now_ms;
}

bool HangWatch::Stopped(std::int64_t now_ms) {
  if (!window_ || now_ms < next_look_ms_) return false;
  next_look_ms_ = now_ms + kLookMs;
  if (windows_.Answered(window_)) answered_ms_ = now_ms;
  if (now_ms - answered_ms_ < kNotAnsweringMs) return false;
  window_ = 0;
  return true;
}

}  // namespace qova
