// The main window's controllers: setup, the change callback, their loss
// and their return. Player 1's always when JoyId asks for one; player 2's
// only in cocktail mode, where the side that is up drives the game. Which
// controller each player takes is ControllerPair's; what the game and the
// log make of it is here.
#include <string>
#include <utility>

#include "bridge/poll.h"
#include "control/app.h"
#include "joystick/mapping.h"
#include "joystick/presence.h"
#include "joystick/setup.h"
#include "settings/run_log.h"

namespace qova {

namespace {

constexpr PlayerUp kPlayers[] = {PlayerUp::kOne, PlayerUp::kTwo};
constexpr std::size_t Index(PlayerUp player) { return player == PlayerUp::kTwo ? 1 : 0; }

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

std::string App::JoyName(PlayerUp player) const {
  return Whose(settings_, player) + "joystick " + std::to_string(controller(player).JoyId());
}

void App::loadJoystick() {
  const std::array<ControllerPair::Wanted, 2> wanted{
      ControllerPair::Wanted{settings_.JoyId, settings_.JoyPath},
      ControllerPair::Wanted{settings_.Cocktail ? settings_.JoyId2 : 0, settings_.JoyPath2}};
  // One handler reads both: the system has one change event for all.
  pads_.OnChange([this] { DirectXEvent8_DXCallback(kJoyEventId); });
  const ControllerPair::Started started = pads_.Start(wanted, p_.shell.MainWindow());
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
        Log(runlog::ControllerEvent(settings_.Cocktail ? static_cast<int>(Index(player)) + 1 : 0, news));
      if (started.not_opened[i]) {
        NotOpened(player, choice.n);
      } else {
        exit_hold_.FirstReadingDue(i, kAsTheRunStarts);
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
      StartUpBox("No joystick attached.", "Dolmerin");
      told = true;
    }
    Log(runlog::Event(runlog::kController,
                      who + (who.empty() ? "" : "joystick " + std::to_string(joy_id) + ": ") + "none attached; " +
                          KeysDrive(settings_, player) + " the game until one arrives"));
  }
  game().input().HandOver();
  // The controllers' present state counts at once, not at their first change.
  DirectXEvent8_DXCallback(0);
}

void App::NotOpened(PlayerUp player, std::int32_t n) {
  Log(runlog::Event(runlog::kController, Whose(settings_, player) + "joystick " + std::to_string(n) +
                                             " could not be opened; " + KeysDrive(settings_, player) +
                                             " the game until it can be, and it is looked for again"));
}

void App::DirectXEvent8_DXCallback(std::int32_t) {
  // The tick's thread's, as the ticks are (at start-up, before the first,
  // the window thread's).
  if (news_.told.over()) return;
  std::array<bool, 2> fresh{};
  for (PlayerUp player : kPlayers) {
    Controller& c = controller(player);
    if (!c.drives()) continue;
    const Controller::Reading reading = c.Read();
    if (reading.lost) JoystickLost(player);
    fresh[Index(player)] = reading.state.has_value();
  }
  TellPresence();
  if (!fresh[0] && !fresh[1]) return;
  const JoystickState* pads[] = {pads_[0].held_state(), pads_[1].held_state()};
  // Their coin and start buttons reach the game at once, weighed with the
  // keys held by the same rule as the poll's tick.
  const KeyStates held = p_.keyboard.HeldKeys();
  game().input().SendKeys(ForTheGame(GameKeyEvents(settings_, held, pads[0], pads[1])));
  // A press between two ticks counts as well.
  if (!service_.HoldsInput()) CountControls(held);
  std::array<JoyAction, 2> actions{};
  for (PlayerUp player : kPlayers) {
    const std::size_t i = Index(player);
    if (pads[i]) actions[i] = MapJoystick(*pads[i], controller(player).JoyAxisFound(), settings_);
    // With a hold time the tick weighs the exit buttons, as they stand now.
    exit_hold_.ButtonsHeld(i, actions[i].exit);
    if (const std::string_view when = fresh[i] ? exit_hold_.TakeFirstReading(i) : std::string_view();
        !when.empty()) {
      const unsigned bit = player == PlayerUp::kTwo ? exit_control::kButtons2 : exit_control::kButtons;
      FirstExitReading(bit, actions[i].exit ? bit : 0u, when);
    }
  }
  if (exit_hold_.hold_ms() == 0) {
    ExitControl(ExitControls(p_.keyboard.HeldKeys()));
    if (news_.told.over()) return;
  }
  // Only the side that plays moves the game.
  const std::size_t side = Index(SideThatPlays(settings_, game().cocktail()));
  if (fresh[side] && pads[side]) game().input().FromController(ForTheGame(actions[side].mask));
}

void App::JoystickLost(PlayerUp player) {
  Log(runlog::Event(runlog::kController,
                    JoyName(player) + " lost; " + KeysDrive(settings_, player) + " the game until it is back"));
  LetGo(player);
}

void App::LetGo(PlayerUp player) {
  exit_hold_.ControllerGone(Index(player));
  // The poll's next tick writes the keyboard's mask whatever it last knew of
  // the game's word.
  game().input().HandOver();
  // The coin and start keys it held are let go, unless a key or the other
  // controller holds them.
  game().input().SendKeys(
      ForTheGame(GameKeyEvents(settings_, p_.keyboard.HeldKeys(), pads_[0].held_state(), pads_[1].held_state())));
}

void App::LogUnusableAxes(PlayerUp player) {
  const Controller& c = controller(player);
  if (!c.opened()) return;
  const std::string problem = UnusableAxes(c.JoyAxisFound());
  if (!problem.empty()) Log(runlog::Event(runlog::kController, JoyName(player) + ": " + problem));
}

void App::LookForJoysticks() {
  const std::array<ControllerPair::News, 2> news = pads_.Look(p_.shell.MainWindow());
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
      exit_hold_.FirstReadingDue(Index(player), kAsItArrives);
      taken_up = true;
    }
  }
  TellPresence();
  if (!taken_up) return;
  game().input().HandOver();
  // Its present state counts at once, as at start-up.
  DirectXEvent8_DXCallback(0);
}

void App::PollJoystick() {
  for (PlayerUp player : kPlayers)
    if (controller(player).drives()) controller(player).Poll();
}

void App::Turned() {
  // Nothing known of the word counts: the side now up writes it whole.
  game().input().HandOver();
  const PlayerUp side = SideThatPlays(settings_, game().cocktail());
  const Controller& c = controller(side);
  if (const JoystickState* pad = c.held_state()) {
    game().input().FromController(ForTheGame(MapJoystick(*pad, c.JoyAxisFound(), settings_).mask));
    return;
  }
  game().input().FromKeyboard(
      ForTheGame(KeyOutputs(settings_, p_.keyboard.HeldKeys(), true, nullptr, nullptr, side).mask));
}

}  // namespace qova
