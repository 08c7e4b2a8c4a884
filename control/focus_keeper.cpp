#include "control/focus_keeper.h"

#include "settings/editor_window.h"
#include "settings/run_log.h"

namespace qova {

void FocusKeeper::Look(Hwnd game, ProcessId game_process, Hwnd main_window) {
  const std::int64_t now = clock_.NowMs();
  if (!game || now - looked_ms_ < kLookMs) return;
  looked_ms_ = now;
  const Hwnd front = windows_.Foreground();
  // The editor looked at last is still in front: still paused.
  if (front && front == editor_) return;
  const ProcessId qova = windows_.OwnerProcess(main_window);
  const ProcessId owner = front ? windows_.OwnerProcess(front) : 0;
  const bool editor = front && front != game && owner != qova && owner != game_process && IsOwnEditor(owner, qova);
  const bool resumed = editor_ && !editor;
  if (editor && !editor_)
    log_.Write(runlog::Event(runlog::kFocus, "the cabinet's settings editor (process " + std::to_string(owner) +
                                                 ") is in front; the game gets the front back "
                                                 "once the editor leaves it"));
  if (resumed)
    log_.Write(runlog::Event(runlog::kFocus, "the settings editor has left the front; the game gets it back"));
  editor_ = editor ? front : 0;
  if (editor) {
    intruder_ = 0;
    return;
  }
  // The editor closed: the system hands the front to whatever lay below it,
  // the backdrop or nothing; the game is the one to have it.
  if (resumed && (!front || front == main_window)) {
    GiveBack(game);
    return;
  }
  // Nothing in front (a window just went), the game, or one of qova's own
  // windows (the backdrop, a box): nothing to give back.
  if (!front || front == game) {
    intruder_ = 0;
    return;
  }
  if (owner == game_process || owner == windows_.OwnerProcess(game) || owner == qova) return;
  if (front != intruder_) {
    intruder_ = front;
    std::string name = processes_.ImagePath(owner);
    if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
    log_.Write(runlog::Event(runlog::kFocus, (name.empty() ? std::string("a program") : name) + " (process " +
                                                 std::to_string(owner) + ") took the front; the game gets it back"));
  }
  GiveBack(game);
}

void FocusKeeper::GiveBack(Hwnd game) {
  std::string input_failure;
  windows_.BringToFront(game, input_failure);
  if (!input_failure.empty() && !input_failure_told_) {
    input_failure_told_ = true;
    log_.Write(runlog::FailureEvent("the input event that lets qova give the front back did not go out (" +
                                    input_failure + "); the game may not get the front back"));
  }
}

bool FocusKeeper::IsOwnEditor(ProcessId owner, ProcessId qova) {
  // The editor's form names the process as an editor; the executable names
  // it as this cabinet's (a title or a class alone could be anyone's).
  bool has_form = false;
  for (const Hwnd form : windows_.FindAll(kEditorWindowClass))
    if (windows_.OwnerProcess(form) == owner) has_form = true;
  return has_form && processes_.SameImage(owner, qova);
}

}  // namespace qova
