/*
 * Works out which of the game's functions are held and through which control, and puts that and
 * the controllers' raw readings into text. On each call Tick takes the keys held, starts or
 * updates the controller pair, has Read poll each player's controller, and hands the keys and
 * readings to SeenByGame and Player2Moves. An empty reading is what makes Moves turn from the
 * controller to the keys. What lasts between ticks is the pair, the two Side records and the view,
 * so within a tick Start must come before Look, and Look before Read.
 */
#include "editor/input_test.h"

#include <algorithm>

#include "bridge/poll.h"
#include "gamemem/game_input.h"
#include "joystick/mapping.h"
#include "joystick/presence.h"
#include "joystick/setup.h"

namespace qova::editor {

namespace {

// The enum's value is the index, so the state arrays rest on the enum's order and the six moves
// must stay first in it: Coin 1, value 6, already lies past the end of a MoveStates.
FunctionState& At(FunctionStates& s, GameFunction f) { return s[static_cast<std::size_t>(f)]; }

// Whether the game sees its key `vk` down after the poll's step: held by
// qova's events, or by the player on the key itself.
bool GameSeesKey(const KeyStep& step, const KeyStates& keys, int vk) {
  // A release event is passed over and does not settle the answer; when no press is found, the
  // key's own state decides.
  for (const KeyEvent& e : step.Events())
    if (e.vk == vk && !e.release) return true;
  return Held(keys, vk);
}

}  // namespace

const char* FunctionName(GameFunction f) {
  // With no default case, a compiler that checks enum switches can report a function added without
  // a name.
  switch (f) {
    case GameFunction::kUp: return "Up";
    case GameFunction::kDown: return "Down";
    case GameFunction::kLeft: return "Left";
    case GameFunction::kRight: return "Right";
    case GameFunction::kJump: return "Jump";
    case GameFunction::kFix: return "Fix It";
    case GameFunction::kCoin1: return "Coin 1";
    case GameFunction::kCoin2: return "Coin 2";
    case GameFunction::kStart1: return "Start 1";
    case GameFunction::kStart2: return "Start 2";
    case GameFunction::kExit: return "Exit";
  }
  return "";
}

namespace {

// The same bits are read from the keyboard's mask and the controller's. Moves uses f as an index
// into six entries, so a function for which IsMove is false must not be listed here.
const struct {
  GameFunction f;
  std::int16_t bit;
} kMoveBits[] = {{GameFunction::kUp, input_bit::kUp},     {GameFunction::kDown, input_bit::kDown},
                 {GameFunction::kLeft, input_bit::kLeft}, {GameFunction::kRight, input_bit::kRight},
                 {GameFunction::kJump, input_bit::kJump}, {GameFunction::kFix, input_bit::kFix}};

// A side's directions, jump and fix as the game takes them while that side
// is up: its controller while that is there, else its keys.
MoveStates Moves(const SettingsRecord& settings, const KeyStates& keys, const std::optional<PadReading>& pad,
                 PlayerUp side) {
  MoveStates m{};
  const KeyStep step = KeyOutputs(settings, keys, !pad, nullptr, nullptr, side);
  // Without write_mask the step writes no directions, so its mask is not read and the keyboard
  // flags stay false.
  if (step.write_mask)
    for (const auto& b : kMoveBits) m[static_cast<std::size_t>(b.f)].keyboard = (step.mask & b.bit) != 0;
  if (!pad) return m;
  const JoyAction action = MapJoystick(pad->state, pad->layout, settings);
  for (const auto& b : kMoveBits) m[static_cast<std::size_t>(b.f)].controller = (action.mask & b.bit) != 0;
  return m;
}

std::string Sources(const FunctionState& state, bool cocktail) {
  std::vector<std::string> from;
  if (state.keyboard) from.push_back("keyboard");
  if (state.controller) from.push_back(cocktail ? "player 1's controller" : "controller");
  if (state.controller2) from.push_back("player 2's controller");
  std::string text;
  // The last of several sources is joined by "and", those between by a comma: three give
  // "keyboard, player 1's controller and player 2's controller", two give "keyboard and
  // controller".
  for (std::size_t i = 0; i < from.size(); ++i)
    text += (i == 0 ? "" : i + 1 == from.size() ? " and " : ", ") + from[i];
  return text;
}

std::string Text(std::string name, const FunctionState& state, bool cocktail) {
  if (!state.Pressed()) return name;
  return name + ": pressed (" + Sources(state, cocktail) + ")";
}

}  // namespace

FunctionStates SeenByGame(const SettingsRecord& settings, const KeyStates& keys, const std::optional<PadReading>& pad,
                          const std::optional<PadReading>& pad2) {
  FunctionStates s{};
  // The chosen controller drives the game while it is there, the keyboard
  // otherwise; the game's keys come from both by the cabinet's one key rule,
  // as a tick that does not exit sends them.
  At(s, GameFunction::kExit).keyboard = ExitKeysHeld(settings, keys);
  const JoystickState* pad_state = pad ? &pad->state : nullptr;
  const JoystickState* pad2_state = pad2 ? &pad2->state : nullptr;
  const KeyStep step = KeyOutputs(settings, keys, !pad, pad_state, pad2_state);
  const MoveStates moves = Moves(settings, keys, pad, PlayerUp::kOne);
  // Fills entries 0 to 5 only, so the exit's keyboard flag set above, at index 10, is kept.
  for (std::size_t i = 0; i < moves.size(); ++i) s[i] = moves[i];
  // Each game key's function is pressed from the controls bound to it that
  // are held, while the game sees the key down.
  const struct {
    GameFunction f;
    int vk;
    std::int32_t key, button;
  } game_keys[] = {{GameFunction::kCoin1, kCoinKey, settings.KeyC1, settings.JoyC1},
                   {GameFunction::kCoin2, kCoinKey, settings.KeyC2, settings.JoyC2},
                   {GameFunction::kStart1, kStart1Key, settings.KeyS1, settings.JoyS1},
                   {GameFunction::kStart2, kStart2Key, settings.KeyS2, settings.JoyS2}};
  // Both coins send the same game key, so that key being down does not tell which coin it was;
  // each row therefore looks at its own bindings. With only KeyC2 held, and KeyC1 another key,
  // both coin rows pass the test, but Coin 1 finds none of its controls held and stays unpressed.
  for (const auto& k : game_keys) {
    if (!GameSeesKey(step, keys, k.vk)) continue;
    At(s, k.f).keyboard = Held(keys, k.key);
    At(s, k.f).controller = pad && JoyButtonHeld(pad->state, k.button);
    At(s, k.f).controller2 = pad2 && JoyButtonHeld(pad2->state, k.button);
  }
  // The joystick mapping decides the exit, with each controller's own layout. Only the controller
  // flags are set, so an exit key held at the same time still shows as a source.
  if (pad) At(s, GameFunction::kExit).controller = MapJoystick(pad->state, pad->layout, settings).exit;
  if (pad2) At(s, GameFunction::kExit).controller2 = MapJoystick(pad2->state, pad2->layout, settings).exit;
  return s;
}

MoveStates Player2Moves(const SettingsRecord& settings, const KeyStates& keys, const std::optional<PadReading>& pad2) {
  return Moves(settings, keys, pad2, PlayerUp::kTwo);
}

std::string FunctionText(GameFunction f, const FunctionState& state, bool cocktail) {
  // A side's own functions: the player is in the name, the source is theirs.
  if (cocktail && IsMove(f)) return Text(std::string("Player 1 ") + FunctionName(f), state, false);
  return Text(FunctionName(f), state, cocktail);
}

std::string Player2Text(GameFunction f, const FunctionState& state) {
  return Text(std::string("Player 2 ") + FunctionName(f), state, false);
}

std::string ButtonsText(const JoystickState& state) {
  std::string held;
  // Buttons are numbered from 0, by their index in the state.
  for (std::size_t b = 0; b < state.rgbButtons.size(); ++b)
    if (state.rgbButtons[b]) held += (held.empty() ? "" : ", ") + std::to_string(b);
  return "Buttons held: " + (held.empty() ? std::string("none") : held);
}

std::string StickText(const JoystickState& state, const JoyLayout& layout) {
  const JoyAxes& axes = layout.axes;
  std::string text = "Stick:";
  if (axes[joy_axis::kX]) text += " X " + std::to_string(state.lX);
  if (axes[joy_axis::kX] && axes[joy_axis::kY]) text += ",";
  if (axes[joy_axis::kY]) text += " Y " + std::to_string(state.lY);
  if (!axes[joy_axis::kX] && !axes[joy_axis::kY]) text += " none";
  // The centre and thresholds belong to X alone, so a controller with only Y ends here, as in
  // "Stick: Y 5000".
  if (!axes[joy_axis::kX]) return text;
  const StickBand band = StickBandOf(layout.x);
  if (!band.usable)
    return text + " (X reports " + std::to_string(layout.x.min) + ".." + std::to_string(layout.x.max) +
           ": no direction)";
  return text + " (centre " + std::to_string(NeutralJoyState(layout).lX) + ", counts below " +
         std::to_string(band.low) + " or above " + std::to_string(band.high) + ")";
}

std::string HatText(std::uint32_t hat) {
  // Angles are hundredths of a degree clockwise from up. Only the four exact values match, so 4500
  // falls through to the diagonal text.
  switch (hat) {
    case hat::kUp: return "Hat: 0 (up)";
    case hat::kRight: return "Hat: 9000 (right)";
    case hat::kDown: return "Hat: 18000 (down)";
    case hat::kLeft: return "Hat: 27000 (left)";
    default: break;
  }
  // DirectInput reports a centred hat as -1, which is 4294967295 in this unsigned type, and some
  // drivers give 65535; both lie above 35999, the last angle of the circle.
  if (hat > 35999) return "Hat: centred";
  return "Hat: " + std::to_string(hat) + " (a diagonal: the game takes none)";
}

SettingsRecord SettingsOnScreen(const SettingsForm& form) {
  // Save may change what a copy shows (the full-screen zoom rule), never
  // what the window shows.
  SettingsForm copy = form;
  return ParseSettings(copy.Save());
}

std::string KeyLabel(const std::string& box_text, KeyNamePort& names) {
  // The range is checked before the name is asked for, so KeyName gets only codes 1 to 255: "256"
  // and "-1" are refused here, and "0" is answered below.
  const std::optional<std::int32_t> code = ConvertInt32(box_text);
  if (!code || *code < 0 || *code > 255) return "not a key code";
  if (*code == 0) return "no key";
  const std::string name = names.KeyName(*code);
  return name.empty() ? "key " + std::to_string(*code) : name;
}

// ---- the live test

std::optional<PadReading> InputTest::Read(std::size_t p, std::int32_t joy_id, std::string& line,
                                          const std::string& who, const std::string& keys, bool with_raw) {
  // Returns before the pair is looked at, so a player set to no controller gets neither a reading
  // nor a message about a missing one.
  if (joy_id < 1) {
    line = who + "Joystick# None: no controller is used; " + keys + " the game.";
    return std::nullopt;
  }
  Controller& c = pads_[p];
  Side& side = sides_[p];
  // Polled before the state is taken below, so a loss is noted first. The mark stays in the Side
  // until Tick resets it, so the message outlasts the tick that lost the controller.
  if (!c.missing()) {
    c.Poll();
    if (c.Read().lost) side.pulled_out = true;
  }
  const std::string chosen = std::to_string(joy_id);
  const JoystickState* state = c.held_state();
  const PadChoice& choice = pads_.choice(p);
  if (!state) {
    // No controller was allotted though some are attached: with a single one given to the other
    // player this is true, with none attached it is false.
    const bool taken = choice.n < 1 && pads_.attached() > 0;
    // The first reason that holds is the one shown, so a failed opening hides an earlier pulling
    // out.
    line = who + (side.not_opened ? "Controller " + std::to_string(choice.n) + " could not be opened: " + keys +
                                        " the game until it can be."
                  : side.pulled_out ? "Controller " + chosen + " was pulled out: " + keys +
                                          " the game until it is plugged back in."
                  : taken ? "Controller " + chosen + " is the other player's: " + keys +
                                " the game until another is plugged in."
                          : "No controller " + chosen + " is attached: " + keys +
                                " the game until one is plugged in.");
    return std::nullopt;
  }
  line = who + "Controller " + JoyIdItem(c.JoyId(), c.product());
  if (choice.by == PadBy::kLowered) line += " (the last one attached; none is attached as " + chosen + ")";
  if (choice.by == PadBy::kFree) line += " (the one left; the one " + chosen + " chooses is the other player's)";
  // The view has one set of raw lines; Tick asks for them only for player 1, so player 2's reading
  // does not overwrite them.
  if (with_raw) {
    view_.buttons = ButtonsText(*state);
    view_.stick = StickText(*state, c.JoyAxisFound());
    view_.hat = HatText(state->rgdwPOV[0]);
  }
  return PadReading{*state, c.JoyAxisFound()};
}

const InputTestView& InputTest::Tick(const SettingsRecord& settings) {
  const KeyStates keys = keyboard_.HeldKeys(KeysTheTickReads(settings));
  view_.cocktail = settings.Cocktail;
  // Read fills these only when it has a state, so without the clearing a lost controller's last
  // values would stay in view.
  view_.buttons.clear();
  view_.stick.clear();
  view_.hat.clear();
  // Outside cocktail mode player 2 asks for 0, so changing JoyId2 alone then restarts nothing.
  // Turning cocktail mode on with JoyId2 at 2 changes 0 to 2 and starts the pair again.
  const std::array<ControllerPair::Wanted, 2> wanted{
      ControllerPair::Wanted{std::max(settings.JoyId, 0), settings.JoyPath},
      ControllerPair::Wanted{settings.Cocktail ? std::max(settings.JoyId2, 0) : 0, settings.JoyPath2}};
  // The flag makes the first tick start the pair even if the settings ask for just what it holds
  // before any start.
  if (!started_ || wanted != pads_.wanted()) {
    // The lines changed: taken up afresh, as the cabinet started now would.
    started_ = true;
    const ControllerPair::Started started = pads_.Start(wanted, window_);
    for (std::size_t p = 0; p < 2; ++p) sides_[p] = {false, started.not_opened[p]};
  }
  const std::array<ControllerPair::News, 2> news = pads_.Look(window_);
  for (std::size_t p = 0; p < 2; ++p) {
    if (news[p].not_opened) sides_[p].not_opened = true;
    // Comes after the line above, so a controller that is back or has moved clears both marks,
    // even one set in this same pass.
    if (news[p].back || news[p].moved) sides_[p] = {};
  }
  const std::optional<PadReading> pad =
      Read(0, settings.JoyId, view_.controller, settings.Cocktail ? "Player 1: " : "",
           settings.Cocktail ? "player 1's keys drive" : "the keyboard drives", true);
  // Stays empty outside cocktail mode, so SeenByGame then leaves every controller2 flag false.
  std::optional<PadReading> pad2;
  view_.controller2.clear();
  view_.player2 = {};
  if (settings.Cocktail) {
    pad2 = Read(1, settings.JoyId2, view_.controller2, "Player 2: ", "player 2's keys drive", false);
    view_.player2 = Player2Moves(settings, keys, pad2);
  }
  view_.functions = SeenByGame(settings, keys, pad, pad2);
  // Refers to the member, so the next Tick changes what the caller holds; a caller that compares
  // two ticks needs a copy.
  return view_;
}

}  // namespace qova::editor
