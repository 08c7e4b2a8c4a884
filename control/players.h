// The players: each player's controller, keys and exit buttons, and the side
// that plays. Player 1's controller whenever JoyId asks for one; player 2's
// only in cocktail mode, where the side that is up drives the game. Which
// controller each takes is ControllerPair's, chosen for both at once; here
// is what the game and the log make of them: the log's words for a player's
// controller (its choice at start, one that cannot be opened, an axis that
// gives no direction, one lost, back, or given to the other player), what
// the game gets of their sticks and buttons, the keys that drive for a
// player while their controller is missing, and the exit buttons as each
// change leaves them for the exit watch. The tick's thread's from the first
// tick on; Start is the window thread's, before the ticks run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/poll.h"
#include "control/audits.h"
#include "control/exit_hold.h"
#include "control/game_session.h"
#include "control/service_menu.h"
#include "joystick/controller_pair.h"
#include "joystick/mapping.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

class Players {
 public:
  // What the players act on: the ports, the exit watch their buttons feed,
  // the game whose input they drive, and the service menu, which keeps the
  // game from it while it holds the input.
  struct Parts {
    JoystickPort& joystick;
    ClockPort& clock;
    KeyboardPort& keyboard;
    LogPort& log;
    ExitHold& exit_hold;
    GameSession& game;
    const ServiceMenu& service;
  };
  Players(Parts parts, const SettingsRecord& settings);
  Players(const Players&) = delete;
  Players& operator=(const Players&) = delete;

  // The log's words for a control held as it is first read.
  static constexpr std::string_view kAsTheRunStarts = "as the run starts";
  static constexpr std::string_view kAsItArrives = "as its controller arrives";

  // Start-up: both players' controllers chosen together and opened, and the
  // log told how each choice went; `no_controller_box` shows, once, that
  // none is attached. `on_change` runs on each change of either controller.
  void Start(Hwnd window, std::function<void()> on_change, const std::function<void()>& no_controller_box);

  // A change of either controller's state: both read, a lost one said in
  // the log and let go, and what each holds now mapped.
  struct Reading {
    std::array<bool, 2> fresh{};  // a new state was read; [0] is player 1
    std::array<JoyAction, 2> actions{};
    bool any() const { return fresh[0] || fresh[1]; }
  };
  Reading Read();
  // The controllers' coin and start buttons, weighed with the keys `held`
  // by the one key rule, to the game at once.
  void SendButtons(const KeyStates& held);
  // A player's first reading after their controller was opened or came
  // back: the bit of their exit buttons, whether it found them held, and
  // when it was due (the log's words).
  struct FirstReading {
    unsigned bit;
    bool held;
    std::string_view when;
  };
  // The exit buttons of `reading` for the exit watch, and the first
  // readings among them.
  std::vector<FirstReading> ExitButtons(const Reading& reading);
  // The side that plays moves the game from its controller's new state.
  void MoveTheGame(const Reading& reading);

  // From the tick: the looks for a missing controller and the choice run
  // again, as ControllerPair makes them, and the log told what they found.
  // True when a controller was taken up: it drives from its present state.
  bool Look(Hwnd window);
  // With JoyForcePoll: each controller that drives asked for its state.
  void Poll();
  // The side that plays changed: its mask reaches the game at once, from
  // its controller while that drives, else from its keys, and nothing of
  // the other side's movement stays in the word.
  void Turned();

  // What a tick sends the game of the keys `held` and the controllers'
  // states: the side that plays moves it by its controller while that
  // drives, else by its keys.
  KeyStep TickKeys(const KeyStates& held) const;
  // What the audits count of the controls `held` and the controllers' states.
  AuditInputs Counted(const KeyStates& held) const;

  const ControllerPair& pads() const { return pads_; }
  Controller& controller(PlayerUp player) { return pads_[Index(player)]; }
  const Controller& controller(PlayerUp player) const { return pads_[Index(player)]; }

 private:
  static constexpr std::size_t Index(PlayerUp player) { return player == PlayerUp::kTwo ? 1 : 0; }
  PlayerUp Side() const { return SideThatPlays(settings_, p_.game.cocktail()); }
  // "joystick 2", or in cocktail mode "player 2's joystick 2": the log's
  // name of a player's controller.
  std::string JoyName(PlayerUp player) const;
  // The log's line for a controller chosen that could not be opened.
  void NotOpened(PlayerUp player, std::int32_t n);
  // Names in the log an axis of the opened controller whose range leaves it
  // no direction.
  void LogUnusableAxes(PlayerUp player);
  // A player's controller stopped answering: that player's keys drive the
  // game until it is back.
  void Lost(PlayerUp player);
  // What a player's controller held goes: the keyboard's mask from the next
  // tick, the game's keys it held let go.
  void LetGo(PlayerUp player);
  void Log(std::string_view event) { p_.log.Write(event); }

  Parts p_;
  const SettingsRecord& settings_;
  ControllerPair pads_;
};

}  // namespace qova
