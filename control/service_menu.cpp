/*
 * Turns player 1's controls, one look at a time, into menu state and requests for the run. Look
 * compares the controls with those of the look before and, by the state, opens or closes the menu
 * or passes the new presses to Pin or OnPage. One ServiceStep travels through these methods and
 * gathers the log events and requests; a changed setting is kept here at once, while saving it,
 * clearing the audits or leaving is left to the caller. View builds the page from the same cursor,
 * message and settings, and ForTheGame blanks the game's input unless the state is closed.
 */
#include "control/service_menu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <utility>

#include "gamemem/game_input.h"
#include "settings/run_log.h"

namespace qova {

namespace {

using namespace input_bit;

// In the same order as kPages: the cursor's row picks the name in View and the page in OnPage, so
// a page must have the same place in both.
constexpr std::array<const char*, 4> kPageNames = {"Dip switches", "Audits", "Input test", "System"};
constexpr std::array<ServicePage, 4> kPages = {ServicePage::kDipSwitches, ServicePage::kAudits,
                                               ServicePage::kInputTest, ServicePage::kSystem};
constexpr std::array<const char*, 4> kSystemItems = {"Start the game again", "Start the cabinet again",
                                                     "Exit to the desktop", "Shut the PC down"};
// Matched to kSystemItems by index: item 3 is logged as "shut the PC down" and returned as
// kShutDown, so a change to the order of one list must be made in the other.
constexpr std::array<ServiceAction, 4> kActions = {ServiceAction::kRestartGame, ServiceAction::kRestartCabinet,
                                                   ServiceAction::kExitToDesktop, ServiceAction::kShutDown};

constexpr const char* kListHint = "Up/Down: choose   Jump: open   Fix It: close";
constexpr const char* kDipsHint = "Up/Down: choose   Left/Right: change   Fix It: back";
// The 3 s is written out here, while kClearHoldMs sets the time that counts; the two must be
// changed together.
constexpr const char* kAuditsHint = "Hold Jump 3 s: clear   Fix It: back";
constexpr const char* kInputsHint = "Fix It: back";
constexpr const char* kSystemHint = "Up/Down: choose   Jump: select   Fix It: back";

// The page's label and the log's words for a dip switch.
const char* Label(SettingsField field) {
  // A switch added to kDipSwitches needs a case here and in Change; without them its row has no
  // name and Left and Right do nothing to it.
  switch (field) {
    case SettingsField::FreePlay: return "Free play";
    case SettingsField::ExtraLives: return "Extra lives";
    case SettingsField::Cocktail: return "Cocktail mode";
    case SettingsField::ExitHoldMs: return "Hold to exit";
    case SettingsField::RestartGame: return "Restart after a crash";
    default: return "";
  }
}

std::string Lowered(std::string text) {
  // The cast matters: tolower is undefined for a negative char other than EOF.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// The line's text as qova.cfg holds it, without the editor's padding.
std::string FileText(const SettingsRecord& settings, SettingsField field) {
  std::string text = LineText(settings, field);
  const auto first = text.find_first_not_of(' ');
  // A line of spaces alone ends here, since substr from npos would throw.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

char Letter(std::int16_t bit) {
  switch (bit) {
    case kUp: return 'U';
    case kDown: return 'D';
    case kLeft: return 'L';
    case kRight: return 'R';
    default: return 0;
  }
}

}  // namespace

bool ServiceMenu::FromNextStart(SettingsField field) {
  // Free play and the lives are patched into the running game, and a crash
  // reads its setting when it comes; cocktail mode and the exit hold are
  // taken up as the run starts.
  return field == SettingsField::Cocktail || field == SettingsField::ExitHoldMs;
}

std::string ServiceMenu::ValueText(const SettingsRecord& s, SettingsField field) {
  switch (field) {
    case SettingsField::FreePlay: return s.FreePlay ? "On" : "Off";
    case SettingsField::Cocktail: return s.Cocktail ? "On" : "Off";
    case SettingsField::RestartGame: return s.RestartGame ? "On" : "Off";
    case SettingsField::ExtraLives: return std::to_string(s.ExtraLives);
    case SettingsField::ExitHoldMs: {
      if (s.ExitHoldMs <= 0) return "Off";
      // Rounded to the nearest tenth of a second: 1540 gives 15 tenths, "1.5 s", and 2000 gives
      // 20, "2 s", the zero tenth left out.
      const std::int32_t tenths = (s.ExitHoldMs + 50) / 100;
      return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
    }
    default: return FileText(s, field);
  }
}

// Asks for no redraw itself, so the caller must have the view made again. The message lasts until
// a press clears or replaces it, or the menu is opened anew.
void ServiceMenu::Tell(std::string message) { message_ = std::move(message); }

bool ServiceMenu::InputsChanged(std::vector<std::string> lines) {
  if (lines == inputs_) return false;
  inputs_ = std::move(lines);
  return true;
}

ServiceStep ServiceMenu::Look(const MenuControls& now, std::int64_t now_ms) {
  ServiceStep step;
  if (first_) {
    first_ = false;
    last_ = now;
    return step;
  }
  const MenuControls before = last_;
  last_ = now;
  const bool service_pressed = now.service && !before.service;
  // Only the moves that went down since the last look: Up held before, Up and Jump held now, gives
  // Jump alone. A stick held up therefore moves the cursor once.
  const auto pressed = static_cast<std::int16_t>(now.moves & ~before.moves);
  // A release counts as input too, but a control held without change does not, so the idle time
  // runs on through a long hold.
  if (now != before) last_input_ms_ = now_ms;

  switch (state_) {
    case State::kClosed:
      if (!service_pressed) break;
      if (settings_.ServicePin.empty()) {
        Open(step);
      } else {
        // No redraw is asked for, as the menu is not shown in this state, but HoldsInput is
        // already true and keeps the PIN's moves from the game. Moves pressed in this same look do
        // not count towards the PIN.
        state_ = State::kPin;
        pin_.clear();
        pin_since_ms_ = now_ms;
      }
      break;
    case State::kPin:
      if (service_pressed) {
        // Pressed again: the PIN's moves count from here.
        pin_.clear();
        pin_since_ms_ = now_ms;
        break;
      }
      Pin(pressed, now_ms, step);
      break;
    case State::kOpen:
      if (service_pressed) {
        Close(step, "the menu is closed");
        break;
      }
      if (now_ms - last_input_ms_ >= kIdleCloseMs) {
        Close(step, "the menu closed after " + std::to_string(kIdleCloseMs / 1000) + " s without input");
        break;
      }
      OnPage(pressed, now.moves, now_ms, step);
      break;
  }
  return step;
}

void ServiceMenu::Open(ServiceStep& step) {
  state_ = State::kOpen;
  page_ = ServicePage::kList;
  cursor_ = 0;
  confirming_.reset();
  jump_since_ms_.reset();
  message_.clear();
  step.redraw = true;
  step.log.push_back(runlog::Event(runlog::kService, "the menu is open"));
}

void ServiceMenu::Close(ServiceStep& step, const std::string& why) {
  // Read before the state changes. A close from the PIN stage leaves the screen as it was, so it
  // asks for no redraw.
  const bool was_shown = shown();
  state_ = State::kClosed;
  pin_.clear();
  confirming_.reset();
  jump_since_ms_.reset();
  step.redraw = was_shown;
  step.log.push_back(runlog::Event(runlog::kService, why));
}

void ServiceMenu::Pin(std::int16_t pressed, std::int64_t now_ms, ServiceStep& step) {
  // Moves that go down in one look are added in this fixed order, so Up and Left together count as
  // "UL". Once the PIN's length is reached, the rest of that look is ignored.
  for (std::int16_t bit : {kUp, kDown, kLeft, kRight}) {
    if (!(pressed & bit)) continue;
    pin_ += Letter(bit);
    if (pin_.size() < settings_.ServicePin.size()) continue;
    std::string wanted = settings_.ServicePin;
    // The moves are collected as capitals, so a PIN set in small letters matches as well.
    for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (pin_ == wanted) {
      pin_.clear();
      Open(step);
    } else {
      Close(step, "a wrong PIN was entered; the menu stays closed");
    }
    return;
  }
  // Tested after the moves, so a last move that completes the PIN is judged even when it comes in
  // the look where the time runs out.
  if (now_ms - pin_since_ms_ >= kPinWaitMs)
    Close(step, "the PIN was not entered within " + std::to_string(kPinWaitMs / 1000) + " s; the menu stays closed");
}

int ServiceMenu::Items() const {
  switch (page_) {
    case ServicePage::kList: return static_cast<int>(kPages.size());
    case ServicePage::kDipSwitches: return static_cast<int>(std::size(kDipSwitches));
    case ServicePage::kSystem: return static_cast<int>(kSystemItems.size());
    case ServicePage::kAudits:
    case ServicePage::kInputTest: return 1;
  }
  return 1;
}

void ServiceMenu::OnPage(std::int16_t pressed, std::int16_t held, std::int64_t now_ms, ServiceStep& step) {
  // Comes before all page handling, so that the press answering the question does nothing else:
  // Fix It cancels here but does not leave the page.
  if (confirming_ && pressed) {
    // The second Jump confirms; any other press only cancels.
    const int item = *std::exchange(confirming_, std::nullopt);
    const std::string what = Lowered(kSystemItems[static_cast<std::size_t>(item)]);
    // An exact match, not a bit test: Jump pressed together with any other move cancels.
    if (pressed == kJump) {
      step.action = kActions[static_cast<std::size_t>(item)];
      step.log.push_back(runlog::Event(runlog::kService, what + ": confirmed"));
      Close(step, "the menu is closed");
      return;
    }
    message_ = "Cancelled";
    step.log.push_back(runlog::Event(runlog::kService, what + ": cancelled"));
    step.redraw = true;
    return;
  }

  // Runs before the return for no new press below, because a hold must be timed on looks where
  // nothing goes down.
  if (page_ == ServicePage::kAudits) {
    if (!(held & kJump)) {
      if (jump_since_ms_) step.redraw = true;
      jump_since_ms_.reset();
      cleared_this_hold_ = false;
    } else if (pressed & kJump) {
      jump_since_ms_ = now_ms;
      cleared_this_hold_ = false;
      message_ = "Keep holding Jump to clear";
      step.redraw = true;
    } else if (jump_since_ms_ && !cleared_this_hold_ && now_ms - *jump_since_ms_ >= kClearHoldMs) {
      cleared_this_hold_ = true;
      step.clear_audits = true;
      message_ = "The counts since the last clear are cleared";
      step.log.push_back(runlog::Event(runlog::kService, "the counts since the last clear are cleared"));
      step.redraw = true;
    }
  }
  if (!pressed) return;
  step.redraw = true;
  // A Jump on the Audits page has just set its own message above, which must not be wiped.
  if (page_ != ServicePage::kAudits || !(pressed & kJump)) message_.clear();

  // Taken before the other moves, which are ignored when they are pressed together with it.
  if (pressed & kFix) {
    if (page_ == ServicePage::kList) {
      Close(step, "the menu is closed");
      return;
    }
    // Back on the page list, the cursor on the page left.
    cursor_ = static_cast<int>(std::find(kPages.begin(), kPages.end(), page_) - kPages.begin());
    page_ = ServicePage::kList;
    jump_since_ms_.reset();
    return;
  }
  if (pressed & kUp) cursor_ = std::max(0, cursor_ - 1);
  // The cursor stops at the ends and does not wrap. It moves before Jump is looked at, so Down and
  // Jump together on the first row of the list open Audits.
  if (pressed & kDown) cursor_ = std::min(Items() - 1, cursor_ + 1);
  switch (page_) {
    case ServicePage::kList:
      if (pressed & kJump) {
        page_ = kPages[static_cast<std::size_t>(cursor_)];
        cursor_ = 0;
      }
      return;
    case ServicePage::kDipSwitches:
      if (pressed & kLeft) Change(-1, step);
      if (pressed & kRight) Change(+1, step);
      return;
    case ServicePage::kSystem:
      if (pressed & kJump) {
        // Only the index is kept; the action goes out from the top of OnPage on a later look,
        // after Jump has been released and pressed again.
        confirming_ = cursor_;
        message_ = std::string(kSystemItems[static_cast<std::size_t>(cursor_)]) +
                   "? Jump again: yes   anything else: no";
      }
      return;
    case ServicePage::kAudits:
    case ServicePage::kInputTest: return;
  }
}

void ServiceMenu::Change(int direction, ServiceStep& step) {
  const SettingsField field = kDipSwitches[static_cast<std::size_t>(cursor_)];
  SettingsRecord after = settings_;
  switch (field) {
    case SettingsField::FreePlay: after.FreePlay = !after.FreePlay; break;
    case SettingsField::Cocktail: after.Cocktail = !after.Cocktail; break;
    case SettingsField::RestartGame: after.RestartGame = !after.RestartGame; break;
    case SettingsField::ExtraLives: {
      const auto range = RangeOf(field);
      // Worked out as int and clamped before it is narrowed, so a step past either end leaves the
      // value as it was and counts as no change below.
      const int lives = std::clamp(after.ExtraLives + direction, static_cast<int>(range->low),
                                   static_cast<int>(range->high));
      after.ExtraLives = static_cast<std::int16_t>(lives);
      break;
    }
    case SettingsField::ExitHoldMs: {
      // The next step the page offers; a time set by hand between two
      // steps goes to the one beside it.
      std::int32_t next = after.ExitHoldMs;
      if (direction > 0) {
        // Both loops rely on kHoldSteps rising: this one stops at the first larger step, the other
        // keeps the last smaller one. From 1500, Right gives 2000 and Left gives 1000; at 10000,
        // Right changes nothing.
        for (std::int32_t ms : kHoldSteps)
          if (ms > after.ExitHoldMs) {
            next = ms;
            break;
          }
      } else {
        for (std::int32_t ms : kHoldSteps)
          if (ms < after.ExitHoldMs) next = ms;
      }
      after.ExitHoldMs = next;
      break;
    }
    default: return;
  }
  const std::string was = FileText(settings_, field), now = FileText(after, field);
  // Never a value the settings' own checks would refuse.
  if (was == now || !LineAccepted(field, LineText(after, field))) return;
  // In force for the menu at once, before any save, so the page shows the new value and the next
  // press starts from it.
  settings_ = after;
  step.changed = field;
  step.log.push_back(runlog::Event(runlog::kService, Lowered(Label(field)) + " changed from " + was + " to " + now));
}

ServiceView ServiceMenu::View(const ServiceFigures& figures) const {
  ServiceView view;
  view.message = message_;
  switch (page_) {
    case ServicePage::kList:
      view.title = "Service";
      for (std::size_t i = 0; i < kPageNames.size(); ++i)
        view.lines.push_back({kPageNames[i], "", "", static_cast<int>(i) == cursor_});
      view.hint = kListHint;
      break;
    case ServicePage::kDipSwitches:
      view.title = "Dip switches";
      for (std::size_t i = 0; i < std::size(kDipSwitches); ++i) {
        const SettingsField field = kDipSwitches[i];
        view.lines.push_back({Label(field), ValueText(settings_, field), FromNextStart(field) ? "from the next start" : "",
                              static_cast<int>(i) == cursor_});
      }
      view.hint = kDipsHint;
      break;
    case ServicePage::kAudits: {
      // The editor's table: the since block beside today's and the lifetime's.
      std::string since = figures.audits.columns[4];
      std::replace(since.begin(), since.end(), '\n', ' ');
      view.title = "Audits (" + Lowered(since) + ")";
      for (std::size_t row = 0; row < editor::kAuditRows; ++row) {
        const auto& cells = figures.audits.cells[row];
        view.lines.push_back({editor::kAuditRowNames[row], cells[4], "today " + cells[0] + ", lifetime " + cells[5],
                              false});
      }
      // Marked as chosen whatever the cursor, being the one thing to do on this page.
      view.lines.push_back({"Clear the counts " + Lowered(since), "", "", true});
      view.hint = kAuditsHint;
      break;
    }
    case ServicePage::kInputTest:
      view.title = "Input test";
      for (const std::string& line : figures.inputs) view.lines.push_back({line, "", "", false});
      view.hint = kInputsHint;
      break;
    case ServicePage::kSystem:
      view.title = "System";
      for (std::size_t i = 0; i < kSystemItems.size(); ++i)
        view.lines.push_back({kSystemItems[i], "", "", static_cast<int>(i) == cursor_});
      view.hint = kSystemHint;
      break;
  }
  return view;
}

KeyStep ServiceMenu::ForTheGame(KeyStep step) const {
  if (!HoldsInput()) return step;
  // Events are turned into releases rather than dropped, so a key that was down when the menu took
  // the input can still come up.
  for (std::size_t i = 0; i < step.event_count; ++i) step.events[i].release = true;
  // Set even when the step asked for no write, so that the empty mask replaces the moves written
  // before.
  step.write_mask = true;
  step.mask = 0;
  return step;
}

}  // namespace qova
