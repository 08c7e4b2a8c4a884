#include "control/focus_keeper.h"

namespace qova {

void FocusKeeper::Look(Hwnd game, ProcessId game_process, Hwnd main_window) {
  const std::int64_t now = clock_.NowMs();
  if (!game || now - looked_ms_ < kLookMs) return;
  looked_ms_ = now;
  const Hwnd front = windows_.Foreground();
  // Nothing in front (a window just went), the game, or one of qova's own
  // windows (the backdrop, a box): nothing to give back.
  if (!front || front == game) {
    intruder_ = 0;
    return;
  }
  const ProcessId owner = windows_.OwnerProcess(front);
  if (owner == game_process || owner == windows_.OwnerProcess(game) || owner == windows_.OwnerProcess(main_window))
    return;
  if (front != intruder_) {
    intruder_ = front;
    std::string name = processes_.ImagePath(owner);
    if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
    log_.Write("focus: " + (name.empty() ? std::string("a program") : name) + " (process " + std::to_string(owner) +
               ") took the front; the game gets it back");
  }
  std::string input_failure;
  windows_.BringToFront(game, input_failure);
  if (!input_failure.empty() && !input_failure_told_) {
    input_failure_told_ = true;
    log_.Write("failure: the input event that lets qova give the front back did not go out (" + input_failure +
               "); the game may not get the front back");
  }
}

}  // namespace qova
