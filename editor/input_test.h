// The editor's input test: what the game would receive right now from the
// keyboard and the chosen controller, through the settings on screen, by the
// cabinet's own rules (the poll's key rules, the joystick mapping). The pure
// part is SeenByGame; InputTest adds the keyboard and the controller as the
// system gives them, the controller's comings and goings included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/settings_form.h"
#include "joystick/controller_pair.h"
#include "joystick/presence.h"
#include "ports/editor_ports.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova::editor {

// The game's functions, in the order the test view lists them.
enum class GameFunction { kUp, kDown, kLeft, kRight, kJump, kFix, kCoin1, kCoin2, kStart1, kStart2, kExit };
inline constexpr std::size_t kGameFunctionCount = 11;
inline constexpr std::array<GameFunction, kGameFunctionCount> kGameFunctions = {
    GameFunction::kUp,    GameFunction::kDown,  GameFunction::kLeft,   GameFunction::kRight,
    GameFunction::kJump,  GameFunction::kFix,   GameFunction::kCoin1,  GameFunction::kCoin2,
    GameFunction::kStart1, GameFunction::kStart2, GameFunction::kExit};

// "Up", "Fix It", "Coin 1", ... as the editor's labels call them.
const char* FunctionName(GameFunction f);

// The chosen controller as one read found it, with the axes it reports.
struct PadReading {
  JoystickState state;
  JoyLayout layout{};
};

// The functions each side of a cocktail table has of its own: Up to Fix It.
inline constexpr std::size_t kMoveFunctionCount = 6;
constexpr bool IsMove(GameFunction f) { return static_cast<std::size_t>(f) < kMoveFunctionCount; }

// Where a function's press comes from; pressed when any is.
struct FunctionState {
  bool keyboard = false;
  bool controller = false;
  // Player 2's controller, in cocktail mode, for the functions both sides
  // share: the coins, the starts and the exit.
  bool controller2 = false;
  bool Pressed() const { return keyboard || controller || controller2; }
  bool operator==(const FunctionState&) const = default;
};
using FunctionStates = std::array<FunctionState, kGameFunctionCount>;
// Player 2's own functions, Up to Fix It, in cocktail mode.
using MoveStates = std::array<FunctionState, kMoveFunctionCount>;

inline const FunctionState& StateOf(const FunctionStates& s, GameFunction f) {
  return s[static_cast<std::size_t>(f)];
}

// What the game would see held, from `settings`, the keys held and, when the
// chosen controller is there, its reading. A controller that is there drives
// the directions, jump and fix and the keyboard's are not written, as in the
// cabinet; without one the keyboard drives them. Coins and starts come from
// both by the cabinet's one key rule (GameKeyEvents): the game's key is down
// while any control bound to it is held. In cocktail mode `pad2`, player 2's
// controller, counts for the coins, the starts and the exit as well; the
// directions, jump and fix here are player 1's, as the game takes them
// while player 1 is up.
FunctionStates SeenByGame(const SettingsRecord& settings, const KeyStates& keys, const std::optional<PadReading>& pad,
                          const std::optional<PadReading>& pad2 = std::nullopt);
// Player 2's directions, jump and fix in cocktail mode, as the game takes
// them while player 2 is up: from player 2's keys, or from `pad2` while it
// is there; the same rule as player 1's (PlayerUp::kTwo).
MoveStates Player2Moves(const SettingsRecord& settings, const KeyStates& keys, const std::optional<PadReading>& pad2);

// The text of a function's own control: "Start 1: pressed (keyboard)" while
// held, "Start 1" otherwise, so the word "pressed" is there only while it is.
// In cocktail mode (`cocktail`) each side's own functions name their player
// ("Player 1 Up: pressed (controller)"), and the shared ones the side a
// controller is on ("Coin 1: pressed (player 2's controller)").
std::string FunctionText(GameFunction f, const FunctionState& state, bool cocktail = false);
// "Player 2 Jump: pressed (keyboard)"; `f` one of Up to Fix It.
std::string Player2Text(GameFunction f, const FunctionState& state);

// The controller's raw state, as the test view shows it.
std::string ButtonsText(const JoystickState& state);            // "Buttons held: 0, 7" / "Buttons held: none"
// "Stick: X 5000, Y 5000 (centre 5000, counts below 4000 or above 6000)",
// the centre and thresholds those of X's range in force.
std::string StickText(const JoystickState& state, const JoyLayout& layout);
std::string HatText(std::uint32_t hat);                         // "Hat: 9000 (right)" / "Hat: centred"

// The input settings the controls show now, saved or not: the record qova
// would read from what Save would write.
SettingsRecord SettingsOnScreen(const SettingsForm& form);

// The name shown beside a key box for its text: the key's name for the
// current keyboard layout, "no key" for 0, "key 200" for a code the layout
// has no name for, "not a key code" for what qova would not read as one.
std::string KeyLabel(const std::string& box_text, KeyNamePort& names);

// The test view's controller line and raw lines.
struct InputTestView {
  FunctionStates functions{};
  std::string controller;  // which controller, or why there is none
  std::string buttons, stick, hat;  // empty without a controller
  // Cocktail mode only: player 2's own functions and controller line
  // (empty otherwise).
  bool cocktail = false;
  MoveStates player2{};
  std::string controller2;
};

// The live test: reads the keyboard and the chosen controllers on each
// Tick. The controllers are the cabinet's own `ControllerPair`, taken up as
// start-up takes them and kept by the same rules: both players' chosen
// together, a stored path winning its pad, the same controller first when
// it is back, a lost reading dropped, a missing one looked for at once when
// the system tells of a device change and otherwise twice a second, the
// listings made off the editor's thread. Player 2's (JoyId2) only in
// cocktail mode.
class InputTest {
 public:
  InputTest(KeyboardPort& keyboard, JoystickPort& joystick, ClockPort& clock, Hwnd window)
      : keyboard_(keyboard), pads_(joystick, clock), window_(window) {}

  const InputTestView& Tick(const SettingsRecord& settings);
  const InputTestView& view() const { return view_; }

 private:
  // What the view says of a player's controller beyond its state.
  struct Side {
    bool pulled_out = false;  // it was there and is missing now
    bool not_opened = false;  // the one chosen could not be opened
  };
  // Player `p`'s reading, and its line for the view (`who`: "" or "Player
  // 2: "; `keys`: what drives the game without it).
  std::optional<PadReading> Read(std::size_t p, std::int32_t joy_id, std::string& line, const std::string& who,
                                 const std::string& keys, bool with_raw);

  KeyboardPort& keyboard_;
  ControllerPair pads_;
  bool started_ = false;
  Hwnd window_;
  std::array<Side, 2> sides_{};
  InputTestView view_;
};

}  // namespace qova::editor
