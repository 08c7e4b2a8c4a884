#include "editor/input_test.h"

#include "bridge/poll.h"
#include "gamemem/game_input.h"
#include "joystick/mapping.h"
#include "joystick/presence.h"
#include "joystick/setup.h"

namespace qova::editor {

namespace {

FunctionState& At(FunctionStates& s, GameFunction f) { return s[static_cast<std::size_t>(f)]; }

// Whether the game sees its key `vk` down after the poll's step: pressed by
// the poll, or, when the poll leaves that key to the player, held by them.
bool GameSeesKey(const KeyStep& step, const KeyStates& keys, int vk) {
  for (const KeyEvent& e : step.Events())
    if (e.vk == vk) return !e.release;
  return Held(keys, vk);
}

}  // namespace

const char* FunctionName(GameFunction f) {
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

FunctionStates SeenByGame(const SettingsRecord& settings, const KeyStates& keys, const std::optional<PadReading>& pad) {
  FunctionStates s{};
  // The chosen controller drives the game while it is there, the keyboard
  // otherwise; the game's keys come from both by the cabinet's one key rule,
  // as a tick that does not exit sends them.
  At(s, GameFunction::kExit).keyboard = ExitKeysHeld(settings, keys);
  const JoystickState* pad_state = pad ? &pad->state : nullptr;
  const KeyStep step = KeyOutputs(settings, keys, !pad, pad_state);
  const struct {
    GameFunction f;
    std::int16_t bit;
  } bits[] = {{GameFunction::kUp, input_bit::kUp},     {GameFunction::kDown, input_bit::kDown},
              {GameFunction::kLeft, input_bit::kLeft}, {GameFunction::kRight, input_bit::kRight},
              {GameFunction::kJump, input_bit::kJump}, {GameFunction::kFix, input_bit::kFix}};
  if (step.write_mask)
    for (const auto& b : bits) At(s, b.f).keyboard = (step.mask & b.bit) != 0;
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
  for (const auto& k : game_keys) {
    if (!GameSeesKey(step, keys, k.vk)) continue;
    At(s, k.f).keyboard = Held(keys, k.key);
    At(s, k.f).controller = pad && JoyButtonHeld(pad->state, k.button);
  }
  if (!pad) return s;
  const JoyAction action = MapJoystick(pad->state, pad->layout, settings);
  for (const auto& b : bits) At(s, b.f).controller = (action.mask & b.bit) != 0;
  At(s, GameFunction::kExit).controller = action.exit;
  return s;
}

std::string FunctionText(GameFunction f, const FunctionState& state) {
  std::string text = FunctionName(f);
  if (!state.Pressed()) return text;
  const char* from = state.keyboard && state.controller ? "keyboard and controller"
                     : state.keyboard                   ? "keyboard"
                                                        : "controller";
  return text + ": pressed (" + from + ")";
}

std::string ButtonsText(const JoystickState& state) {
  std::string held;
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
  if (!axes[joy_axis::kX]) return text;
  const StickBand band = StickBandOf(layout.x);
  if (!band.usable)
    return text + " (X reports " + std::to_string(layout.x.min) + ".." + std::to_string(layout.x.max) +
           ": no direction)";
  return text + " (centre " + std::to_string(NeutralJoyState(layout).lX) + ", counts below " +
         std::to_string(band.low) + " or above " + std::to_string(band.high) + ")";
}

std::string HatText(std::uint32_t hat) {
  switch (hat) {
    case hat::kUp: return "Hat: 0 (up)";
    case hat::kRight: return "Hat: 9000 (right)";
    case hat::kDown: return "Hat: 18000 (down)";
    case hat::kLeft: return "Hat: 27000 (left)";
    default: break;
  }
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
  const std::optional<std::int32_t> code = ConvertInt32(box_text);
  if (!code || *code < 0 || *code > 255) return "not a key code";
  if (*code == 0) return "no key";
  const std::string name = names.KeyName(*code);
  return name.empty() ? "key " + std::to_string(*code) : name;
}

// ---- the live test

void InputTest::Start(std::int32_t joy_id, const std::string& path) {
  wanted_ = joy_id;
  wanted_path_ = path;
  pulled_out_ = false;
  controller_ = std::make_unique<Controller>(joystick_, clock_);
  controller_->Want(joy_id, path);
  looks_.Looked(clock_.NowMs(), joystick_.DeviceChanges());
  // The cabinet's start-up rule: the one with the stored path, else a
  // number past the last attached takes the last.
  controller_->ListAttached();
  const ConfiguredChoice choice = controller_->Chosen();
  standing_in_ = choice.n >= 1 && !choice.by_path && choice.n != joy_id;
  if (choice.n < 1)
    controller_->MarkMissing();
  else
    controller_->Open(choice.n, window_);
}

std::optional<PadReading> InputTest::Read(std::int32_t joy_id, const std::string& path) {
  view_.buttons.clear();
  view_.stick.clear();
  view_.hat.clear();
  if (joy_id < 1) {
    controller_.reset();
    wanted_ = 0;
    view_.controller = "Joystick# None: no controller is used; the keyboard drives the game.";
    return std::nullopt;
  }
  if (!controller_ || joy_id != wanted_ || path != wanted_path_) Start(joy_id, path);
  Controller& c = *controller_;
  if (c.missing()) {
    if (c.LookAgain(window_)) pulled_out_ = false;
  } else if (standing_in_ && looks_.Due(clock_.NowMs(), joystick_.DeviceChanges()) != JoyLookCause::kNone) {
    // The chosen one may be there by now.
    looks_.Looked(clock_.NowMs(), joystick_.DeviceChanges());
    c.ListAttached();
    const ConfiguredChoice choice = c.Chosen();
    if (choice.n >= 1 && choice.n != c.JoyId()) c.Open(choice.n, window_);
    standing_in_ = !choice.by_path && choice.n != joy_id;
  }
  if (!c.missing()) {
    c.Poll();
    if (c.Read().lost) pulled_out_ = true;
  }
  const std::string chosen = std::to_string(joy_id);
  const JoystickState* state = c.held_state();
  if (!state) {
    view_.controller = pulled_out_ ? "Controller " + chosen +
                                         " was pulled out: the keyboard drives the game until it is plugged back in."
                                   : "No controller " + chosen +
                                         " is attached: the keyboard drives the game until one is plugged in.";
    return std::nullopt;
  }
  view_.controller = "Controller " + JoyIdItem(c.JoyId(), c.product());
  if (standing_in_) view_.controller += " (the last one attached; none is attached as " + chosen + ")";
  view_.buttons = ButtonsText(*state);
  view_.stick = StickText(*state, c.JoyAxisFound());
  view_.hat = HatText(state->rgdwPOV[0]);
  return PadReading{*state, c.JoyAxisFound()};
}

const InputTestView& InputTest::Tick(const SettingsRecord& settings) {
  const KeyStates keys = keyboard_.HeldKeys();
  const std::optional<PadReading> pad = Read(settings.JoyId, settings.JoyPath);
  view_.functions = SeenByGame(settings, keys, pad);
  return view_;
}

}  // namespace qova::editor
