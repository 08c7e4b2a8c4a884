#include "joystick/controller_pair.h"

#include <utility>

#include "joystick/setup.h"

namespace qova {

ControllerPair::ControllerPair(JoystickPort& joystick, ClockPort& clock)
    : joystick_(joystick), pads_{Controller(joystick, clock), Controller(joystick, clock)} {}

std::array<PadWanted, 2> ControllerPair::Lines() const {
  std::array<PadWanted, 2> lines;
  for (std::size_t p = 0; p < 2; ++p) {
    lines[p] = {wanted_[p].joy_id, wanted_[p].path, std::nullopt};
    if (own_[p]) lines[p].last = pads_[p].instance();
  }
  return lines;
}

void ControllerPair::HandOverHandler() {
  if (on_change_) joystick_.SetChangeHandler(std::exchange(on_change_, nullptr));
}

ControllerPair::Started ControllerPair::Start(const std::array<Wanted, 2>& wanted, Hwnd window) {
  wanted_ = wanted;
  Started started;
  for (std::size_t p = 0; p < 2; ++p) {
    pads_[p].Want(wanted[p].joy_id, wanted[p].path);
    pending_[p].reset();
    own_[p] = told_not_opened_[p] = false;
  }
  if (!Wants(0) && !Wants(1)) {
    for (Controller& c : pads_) c.GiveUp();
    return started;
  }
  listed_changes_ = joystick_.DeviceChanges();
  listed_ = joystick_.ListAttached();
  started.attached = static_cast<int>(listed_.size());
  choices_ = ChooseControllers(listed_, Lines());
  started.choices = choices_;
  for (std::size_t p = 0; p < 2; ++p) {
    Controller& c = pads_[p];
    if (!Wants(p)) {
      c.GiveUp();
      continue;
    }
    const PadChoice& choice = choices_[p];
    if (choice.n < 1) {
      // Missing from before any box start-up shows, so that the system's
      // news of a controller plugged in meanwhile counts.
      c.MarkMissing();
      continue;
    }
    const ControllerEntry& entry = listed_[static_cast<std::size_t>(choice.n - 1)];
    HandOverHandler();
    c.GiveUp();
    JoyLayout found{};
    std::unique_ptr<JoystickDevice> device = joystick_.Open(entry.instance, window, kJoyAxisSetup, found);
    started.not_opened[p] = told_not_opened_[p] = device == nullptr;
    c.Take(std::move(device), found, entry, choice.n);
    own_[p] = !StandsIn(choice, wanted_[p].path);
  }
  return started;
}

std::array<ControllerPair::News, 2> ControllerPair::Look(Hwnd window) {
  std::array<News, 2> news{};
  if (!Wants(0) && !Wants(1)) return news;
  bool list = false;
  JoyLookCause cause = JoyLookCause::kNone;
  for (std::size_t p = 0; p < 2; ++p) {
    const std::optional<Controller::Look> look = pads_[p].LookDue();
    if (!look) continue;
    if (look->back) {
      news[p].back = true;
      news[p].cause = look->cause;
    } else if (look->how == JoyLook::kList) {
      list = true;
      if (cause == JoyLookCause::kNone) cause = look->cause;
    }
  }
  // At each device change the choice runs again while it could come out
  // otherwise: a player drives a stand-in. (A missing one's own looks
  // follow the news, from its loss on.)
  const std::uint64_t changes = joystick_.DeviceChanges();
  if (changes != listed_changes_) {
    bool open_question = false;
    for (std::size_t p = 0; p < 2; ++p)
      if (Wants(p) && !pads_[p].missing() && !own_[p]) open_question = true;
    if (open_question) {
      list = true;
      cause = JoyLookCause::kDeviceChange;
    }
  }
  if (list && !listing_asked_) {
    listing_asked_ = true;
    listing_cause_ = cause;
    listed_changes_ = changes;
    joystick_.AskListing();
  }
  // The port is asked only for what it was asked to make.
  if (listing_asked_)
    if (std::optional<std::vector<ControllerEntry>> listed = joystick_.TakeListing()) {
      listing_asked_ = false;
      Apply(std::move(*listed), window, news);
    }
  while (opens_asked_ > 0) {
    std::optional<JoystickPort::Opened> opened = joystick_.TakeOpened();
    if (!opened) break;
    --opens_asked_;
    Install(std::move(*opened), news);
  }
  return news;
}

void ControllerPair::Apply(std::vector<ControllerEntry> listed, Hwnd window, std::array<News, 2>& news) {
  listed_ = std::move(listed);
  choices_ = ChooseControllers(listed_, Lines());
  std::array<std::optional<JoyInstance>, 2> target;
  for (std::size_t p = 0; p < 2; ++p)
    if (Wants(p) && choices_[p].n >= 1) target[p] = listed_[static_cast<std::size_t>(choices_[p].n - 1)].instance;
  for (std::size_t p = 0; p < 2; ++p) {
    if (!Wants(p)) continue;
    Controller& c = pads_[p];
    // The other player's now: given up at once, so that the two never share.
    if (!c.missing() && c.instance() == target[1 - p]) {
      news[p].given_up_n = c.JoyId();
      c.GiveUp();
      news[p].given_up = true;
    }
    const bool driving = !c.missing();
    if (!target[p]) {
      // One that drives goes on until its own reads tell of a loss: a
      // listing that failed lists nothing.
      pending_[p].reset();
      continue;
    }
    if (driving && c.instance() == target[p]) {
      // Its own still, or a stand-in that is still the best there is.
      pending_[p].reset();
      own_[p] = !StandsIn(choices_[p], wanted_[p].path);
      continue;
    }
    if (pending_[p] && pending_[p]->instance == *target[p]) continue;
    const ControllerEntry& entry = listed_[static_cast<std::size_t>(choices_[p].n - 1)];
    pending_[p] = Pending{*target[p], entry, choices_[p].n, choices_[p]};
    HandOverHandler();
    ++opens_asked_;
    joystick_.AskOpen(*target[p], window, kJoyAxisSetup);
  }
}

void ControllerPair::Install(JoystickPort::Opened opened, std::array<News, 2>& news) {
  for (std::size_t p = 0; p < 2; ++p) {
    if (!pending_[p] || pending_[p]->instance != opened.instance) continue;
    const Pending pending = std::move(*pending_[p]);
    pending_[p].reset();
    Controller& c = pads_[p];
    const bool driving = !c.missing();
    if (driving && c.instance() == opened.instance) return;  // acquired again meanwhile
    if (!opened.device) {
      news[p].not_opened = !told_not_opened_[p];
      news[p].not_opened_n = pending.n;
      told_not_opened_[p] = true;
      // One that drives keeps its stand-in; the next listing tries again.
      if (!driving) c.Take(nullptr, opened.found, pending.entry, pending.n);
      return;
    }
    told_not_opened_[p] = false;
    c.Take(std::move(opened.device), opened.found, pending.entry, pending.n);
    own_[p] = !StandsIn(pending.choice, wanted_[p].path);
    if (driving) {
      news[p].moved = true;
    } else {
      news[p].back = true;
      news[p].cause = listing_cause_ == JoyLookCause::kNone ? JoyLookCause::kDeviceChange : listing_cause_;
    }
    return;
  }
  // Nobody waits for it any more: given up as it goes.
}

}  // namespace qova
