#include "control/players.h"

#include <utility>

#include "joystick/presence.h"
#include "joystick/setup.h"
#include "settings/run_log.h"

namespace qova {

namespace {

constexpr PlayerUp kPlayers[] = {PlayerUp::kOne, PlayerUp::kTwo};

// "", or in cocktail mode "player 2's ": how the log names what is a
// player's own.
std::string Whose(const SettingsRecord& settings, PlayerUp player) {
  if (!settings.Cocktail) return "";
  return player == PlayerUp::kTwo ? "player 2's " : "player 1's ";
}

// "the keyboard drives", or in cocktail mode "player 2's keys drive": what
// drives the game for a player while their controller is missing.
std::string KeysDrive(const SettingsRecord& settings, PlayerUp player) {
  return settings.Cocktail ? Whose(settings, player) + "keys drive" : "the keyboard drives";
}

}  // namespace

Players::Players(Parts parts, const SettingsRecord& settings)
    : p_(parts), settings_(settings), pads_(parts.joystick, parts.clock) {}

std::string Players::JoyName(PlayerUp player) const {
  return Whose(settings_, player) + "joystick " + std::to_string(controller(player).JoyId());
}

void Players::Start(Hwnd window, std::function<void()> on_change, const std::function<void()>& no_controller_box) {
  const std::array<ControllerPair::Wanted, 2> wanted{
      ControllerPair::Wanted{settings_.JoyId, settings_.JoyPath},
      ControllerPair::Wanted{settings_.Cocktail ? settings_.JoyId2 : 0, settings_.JoyPath2}};
  // One handler reads both: the system has one change event for all.
  pads_.OnChange(std::move(on_change));
  const ControllerPair::Started started = pads_.Start(wanted, window);
  bool told = false;
  for (PlayerUp player : kPlayers) {
    const std::size_t i = Index(player);
    const std::int32_t joy_id = wanted[i].joy_id;
    const std::string& path = wanted[i].path;
    if (joy_id <= 0) continue;
    const PadChoice& choice = started.choices[i];
    const std::string who = Whose(settings_, player);
    if (choice.n >= 1) {
      const std::string_view field = NameOf(player == PlayerUp::kTwo ? SettingsField::JoyId2 : SettingsField::JoyId);
      if (choice.by == PadBy::kFree)
        Log(runlog::Event(runlog::kController, who + "joystick " + std::to_string(joy_id) +
                                                   ": the controller it chooses is the other player's; joystick " +
                                                   std::to_string(choice.n) + ", the one left, is used in its place"));
      else if (const std::string news = ChoiceNews({choice.n, choice.by == PadBy::kPath}, field, joy_id, path);
               !news.empty())
        Log(runlog::ControllerEvent(settings_.Cocktail ? static_cast<int>(i) + 1 : 0, news));
      if (started.not_opened[i]) {
        NotOpened(player, choice.n);
      } else {
        p_.exit_hold.FirstReadingDue(i, kAsTheRunStarts);
        LogUnusableAxes(player);
      }
      continue;
    }
    if (started.attached > 0) {
      // Every one attached is the other player's.
      Log(runlog::Event(runlog::kController, who + "joystick " + std::to_string(joy_id) +
                                                 ": the controller it chooses is the other player's; " +
                                                 KeysDrive(settings_, player) + " the game until another arrives"));
      continue;
    }
    if (!told) {
      // Told once.
      no_controller_box();
      told = true;
    }
    Log(runlog::Event(runlog::kController,
                      who + (who.empty() ? "" : "joystick " + std::to_string(joy_id) + ": ") + "none attached; " +
                          KeysDrive(settings_, player) + " the game until one arrives"));
  }
}

void Players::NotOpened(PlayerUp player, std::int32_t n) {
  Log(runlog::Event(runlog::kController, Whose(settings_, player) + "joystick " + std::to_string(n) +
                                             " could not be opened; " + KeysDrive(settings_, player) +
                                             " the game until it can be, and it is looked for again"));
}

Players::Reading Players::Read() {
  Reading reading;
  for (PlayerUp player : kPlayers) {
    Controller& c = controller(player);
    if (!c.drives()) continue;
    const Controller::Reading read = c.Read();
    if (read.lost) Lost(player);
    reading.fresh[Index(player)] = read.state.has_value();
  }
  if (!reading.any()) return reading;
  for (PlayerUp player : kPlayers)
    if (const JoystickState* pad = controller(player).held_state())
      reading.actions[Index(player)] = MapJoystick(*pad, controller(player).JoyAxisFound(), settings_);
  return reading;
}

void Players::SendButtons(const KeyStates& held) {
  p_.game.input().SendKeys(p_.service.ForTheGame(GameKeyEvents(settings_, held, pads_[0].held_state(),
                                                                pads_[1].held_state())));
}

std::vector<Players::FirstReading> Players::ExitButtons(const Reading& reading) {
  std::vector<FirstReading> first;
  for (PlayerUp player : kPlayers) {
    const std::size_t i = Index(player);
    // With a hold time the tick weighs the exit buttons, as they stand now.
    p_.exit_hold.ButtonsHeld(i, reading.actions[i].exit);
    if (const std::string_view when = reading.fresh[i] ? p_.exit_hold.TakeFirstReading(i) : std::string_view();
        !when.empty())
      first.push_back({player == PlayerUp::kTwo ? exit_control::kButtons2 : exit_control::kButtons,
                       reading.actions[i].exit, when});
  }
  return first;
}

void Players::MoveTheGame(const Reading& reading) {
  // Only the side that plays moves the game.
  const std::size_t side = Index(Side());
  if (reading.fresh[side] && pads_[side].held_state())
    p_.game.input().FromController(p_.service.ForTheGame(reading.actions[side].mask));
}

void Players::Lost(PlayerUp player) {
  Log(runlog::Event(runlog::kController,
                    JoyName(player) + " lost; " + KeysDrive(settings_, player) + " the game until it is back"));
  LetGo(player);
}

void Players::LetGo(PlayerUp player) {
  p_.exit_hold.ControllerGone(Index(player));
  // The poll's next tick writes the keyboard's mask whatever it last knew of
  // the game's word.
  p_.game.input().HandOver();
  // The coin and start keys it held are let go, unless a key or the other
  // controller holds them.
  SendButtons(p_.keyboard.HeldKeys(KeysTheTickReads(settings_)));
}

void Players::LogUnusableAxes(PlayerUp player) {
  const Controller& c = controller(player);
  if (!c.opened()) return;
  const std::string problem = UnusableAxes(c.JoyAxisFound());
  if (!problem.empty()) Log(runlog::Event(runlog::kController, JoyName(player) + ": " + problem));
}

bool Players::Look(Hwnd window) {
  const std::array<ControllerPair::News, 2> news = pads_.Look(window);
  bool taken_up = false;
  for (PlayerUp player : kPlayers) {
    const ControllerPair::News& n = news[Index(player)];
    if (n.given_up) {
      Log(runlog::Event(runlog::kController, Whose(settings_, player) + "joystick " + std::to_string(n.given_up_n) +
                                                 " goes to the other player, whose line chooses it; " +
                                                 KeysDrive(settings_, player) + " the game until another arrives"));
      LetGo(player);
    }
    if (n.not_opened) NotOpened(player, n.not_opened_n);
    if (n.back) {
      // The look that found it says what made it look: the system's news of
      // a device change, or the interval kept for a system that sends none.
      Log(runlog::Event(runlog::kController,
                        JoyName(player) + " is back" +
                            (n.cause == JoyLookCause::kDeviceChange
                                 ? std::string(" (the system told of a device change)")
                                 : " (found by the look every " + std::to_string(kJoyLookIntervalMs) + " ms)")));
    }
    if (n.moved)
      Log(runlog::Event(runlog::kController, JoyName(player) + ", the one its line chooses, is attached now and used "
                                                               "in place of the one that stood in"));
    if (n.back || n.moved) {
      LogUnusableAxes(player);
      p_.exit_hold.FirstReadingDue(Index(player), kAsItArrives);
      taken_up = true;
    }
  }
  return taken_up;
}

void Players::Poll() {
  for (PlayerUp player : kPlayers)
    if (controller(player).drives()) controller(player).Poll();
}

void Players::Turned() {
  // Nothing known of the word counts: the side now up writes it whole.
  p_.game.input().HandOver();
  const PlayerUp side = Side();
  const Controller& c = controller(side);
  if (const JoystickState* pad = c.held_state()) {
    p_.game.input().FromController(p_.service.ForTheGame(MapJoystick(*pad, c.JoyAxisFound(), settings_).mask));
    return;
  }
  const KeyStates held = p_.keyboard.HeldKeys(KeysTheTickReads(settings_));
  p_.game.input().FromKeyboard(p_.service.ForTheGame(KeyOutputs(settings_, held, true, nullptr, nullptr, side).mask));
}

KeyStep Players::TickKeys(const KeyStates& held) const {
  const PlayerUp side = Side();
  return KeyOutputs(settings_, held, !controller(side).drives(), pads_[0].held_state(), pads_[1].held_state(), side);
}

AuditInputs Players::Counted(const KeyStates& held) const {
  const JoystickState* pad = pads_[0].held_state();
  const JoystickState* pad2 = pads_[1].held_state();
  auto moves = [this](const JoystickState* state, const Controller& c) {
    return state && MapJoystick(*state, c.JoyAxisFound(), settings_).mask != 0;
  };
  return AuditInputsOf(settings_, held, pad, pad2, {moves(pad, pads_[0]), moves(pad2, pads_[1])});
}

}  // namespace qova
