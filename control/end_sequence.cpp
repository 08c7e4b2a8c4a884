#include "control/end_sequence.h"

#include <algorithm>
#include <utility>

#include "gamemem/game_input.h"
#include "settings/run_log.h"

namespace qova {

bool EndSequence::Request(EndRequest request) {
  if (request_) {
    if (!request.cause.empty())
      Log(runlog::Event(runlog::kEnding, "asked to end again (" + request.cause +
                                             ") while the run ends: the first request holds"));
    return false;
  }
  request_ = std::move(request);
  Enter(EndStep::kReleaseKeys);
  return true;
}

void EndSequence::SessionEnds() {
  if (session_) return;
  session_ = true;
  // The step under way keeps what is left of its time, at most the session's.
  deadline_ms_ = std::min(deadline_ms_, p_.clock.NowMs() + EndWaitMs(step_, true));
}

void EndSequence::Enter(EndStep step) {
  step_ = step;
  deadline_ms_ = p_.clock.NowMs() + EndWaitMs(step, session_);
}

std::optional<int> EndSequence::Step() {
  if (exit_code_ || !request_ || in_step_) return exit_code_;
  in_step_ = true;
  for (;;) {
    const EndStep before = step_;
    Run();
    if (step_ == before || step_ == EndStep::kDone) break;
  }
  in_step_ = false;
  return exit_code_;
}

void EndSequence::Run() {
  const EndRequest& end = *request_;
  const bool orderly = end.kind == EndRequest::Kind::kOrderly;
  const Hwnd window = p_.game.GameHwnd();
  GameProcess* const process = p_.game.process();
  switch (step_) {
    case EndStep::kReleaseKeys:
      p_.keys.ReleaseHeld();
      Enter(EndStep::kSave);
      return;

    case EndStep::kSave:
      // Nothing is counted after this: the ticks have stopped.
      p_.audits.SaveForTheEnd();
      if (orderly) {
        p_.scores.SaveForTheEnd(p_.game.GameMem());
      } else if (end.kind == EndRequest::Kind::kQuiet) {
        // The game has gone (or never came): a change it showed inside the
        // gap between saves is not lost with it.
        p_.scores.SaveLastSeen();
      }
      Enter(orderly ? EndStep::kAskToClose : EndStep::kDesktop);
      return;

    case EndStep::kAskToClose:
      if (!window) {
        // A game that never showed its window cannot be asked to close.
        if (process && !process->Ended())
          EndTheGame("ended the game (process " + std::to_string(process->id()) + "), which showed no window");
        else
          Enter(EndStep::kDesktop);
        return;
      }
      if (!p_.windows.Exists(window)) return Enter(EndStep::kWaitEnded);
      if (session_) return Enter(EndStep::kPostClose);
      // Alt+F4 goes only to the game's own window once it has the focus,
      // so that the end can never close another program's window.
      if (!std::exchange(front_asked_, true)) {
        std::string input_failure;
        p_.windows.BringToFront(window, input_failure);
      }
      if (p_.windows.HasFocus(window)) {
        static constexpr KeyEvent kAltF4[] = {{vk::kAlt, false}, {vk::kF4, false}, {vk::kAlt, true}, {vk::kF4, true}};
        if (p_.keys.Tap(kAltF4)) return Enter(EndStep::kWaitGone);
      }
      // A game that does not take the focus (hung, say), or whose keys the
      // system refuses, gets the close command instead.
      if (TimeUp()) Enter(EndStep::kPostClose);
      return;

    case EndStep::kWaitGone:
      if (!p_.windows.Exists(window)) return Enter(EndStep::kWaitEnded);
      // A game that did not get the keys (the Alt let go on the way) gets
      // what Alt+F4 leads to, so that it is never left running.
      if (TimeUp() || session_) Enter(EndStep::kPostClose);
      return;

    case EndStep::kPostClose:
      if (p_.windows.Exists(window)) p_.windows.PostClose(window);
      Enter(EndStep::kWaitEnded);
      return;

    case EndStep::kWaitEnded:
      if (!process || process->Ended()) return Enter(EndStep::kDesktop);
      // A game that does not go (hung, say) is ended, so that the end is
      // bounded whatever the game does.
      if (TimeUp())
        EndTheGame("the game (process " + std::to_string(process->id()) + ") did not close " +
                   (session_ ? std::string("as the session ends")
                             : "within " + std::to_string(EndWaitMs(EndStep::kWaitEnded, false) / 1000) +
                                   " seconds of being asked") +
                   ": ended it");
      return;

    case EndStep::kEndIt:
      if (!process || process->Ended()) return Enter(EndStep::kDesktop);
      if (TimeUp()) {
        Log(runlog::FailureEvent("the game (process " + std::to_string(process->id()) + ") has not gone " +
            std::to_string(EndWaitMs(EndStep::kEndIt, session_)) + " ms after it was ended"));
        Enter(EndStep::kDesktop);
      }
      return;

    case EndStep::kDesktop:
      // The desktop never stays without its taskbar once we are gone.
      if (p_.taskbar.hidden()) p_.taskbar.Restore();
      // The fleet learns that the cabinet has ended, not that it died.
      p_.metrics.RunEnds();
      p_.lockdown.End();
      Enter(EndStep::kWaitSaved);
      return;

    case EndStep::kWaitSaved:
      if (!p_.scores.Saving() && !p_.audits.Saving() && !p_.metrics.Writing()) return Enter(EndStep::kTell);
      if (TimeUp()) {
        p_.scores.GiveUpWaiting(EndWaitMs(EndStep::kWaitSaved, session_));
        if (p_.audits.Saving())
          Log(runlog::FailureEvent("the last write of the audits did not finish within " +
                                   std::to_string(EndWaitMs(EndStep::kWaitSaved, session_) / 1000) +
                                   " seconds; the file holds the counts of the write before"));
        p_.metrics.GiveUpWaiting(EndWaitMs(EndStep::kWaitSaved, session_));
        Enter(EndStep::kTell);
      }
      return;

    case EndStep::kTell:
      if (then_) std::exchange(then_, nullptr)();
      Tell();
      Enter(EndStep::kWaitLogged);
      return;

    case EndStep::kWaitLogged:
      // The system may end the process as soon as the exit code is known
      // (the end of the session, a box it interrupts): the lines first.
      if (!p_.log.Written() && !TimeUp()) return;
      Enter(EndStep::kDone);
      Publish();
      return;

    case EndStep::kDone:
      return;
  }
}

void EndSequence::EndTheGame(const std::string& why) {
  GameProcess* const process = p_.game.process();
  if (process->End())
    Log(runlog::Event(runlog::kGame, why));
  else
    Log(runlog::FailureEvent("could not end the game (process " + std::to_string(process->id()) + ")"));
  Enter(EndStep::kEndIt);
}

void EndSequence::Tell() {
  const EndRequest& end = *request_;
  ExitCode code = end.code;
  const std::optional<Failure> not_saved =
      end.kind == EndRequest::Kind::kFailure ? std::nullopt : p_.scores.end_failure();
  if (not_saved && code == ExitCode::kOrderly) code = ExitCode::kScoresNotSaved;
  if (!end.cause.empty()) Log(runlog::EndEvent(end.cause));
  code_to_publish_ = Code(code);
  Log(runlog::ExitCodeEvent(code_to_publish_));
}

void EndSequence::Publish() {
  const EndRequest& end = *request_;
  const std::optional<Failure> not_saved =
      end.kind == EndRequest::Kind::kFailure ? std::nullopt : p_.scores.end_failure();
  // Known once the save is over, and published before any box: one that the
  // end of the session interrupts finds it.
  exit_code_ = code_to_publish_;
  if (end.kind == EndRequest::Kind::kFailure) Box(end.box, end.title, kStartUpNoticeSeconds);
  if (end.kind == EndRequest::Kind::kOrderly && !end.box.empty()) Box(end.box, "qova", kNoticeSeconds);
  if (not_saved) Box("The high scores were not saved.\n\n" + not_saved->Text() + ".", "qova", kNoticeSeconds);
}

void EndSequence::Box(const std::string& text, const std::string& title, int seconds) {
  // Nobody may be there to close a box while the session ends.
  if (session_) return;
  if (game_mode_)
    p_.dialogs.Notice(text, title, seconds);
  else
    p_.dialogs.Message(text, title);
}

}  // namespace qova
