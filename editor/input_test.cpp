#include "editor/input_test.h"

#include "bridge/poll.h"
#include "gamemem/game_input.h"
#include "joystick/mapping.h"
#include "joystick/presence.h"
#include "joystick/setup.h"

namespace qova::editor {

namespace {

// A missing controller is looked for twice a second, as the cabinet does.
constexpr std::int64_t kLookIntervalMs = 500;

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

std::string JoyIdItem(int number, const std::optional<std::string>& product) {
  const std::string n = std::to_string(number);
  if (!product) return n + ": nothing attached";
  return n + ": " + (product->empty() ? std::string("a controller without a name") : *product);
}

std::string KeyLabel(const std::string& box_text, KeyNamePort& names) {
  const std::optional<std::int32_t> code = ConvertInt32(box_text);
  if (!code || *code < 0 || *code > 255) return "not a key code";
  if (*code == 0) return "no key";
  const std::string name = names.KeyName(*code);
  return name.empty() ? "key " + std::to_string(*code) : name;
}

// ---- the live test

void InputTest::Close() {
  device_.reset();
  layout_ = {};
  last_ = NeutralJoyState();
  opened_as_ = 0;
}

bool InputTest::OpenChosen(std::int32_t joy_id, std::int64_t now_ms) {
  looked_ = true;
  last_look_ms_ = now_ms;
  const std::vector<ControllerEntry> listed = controllers_.ListNamed();
  // The cabinet's start-up rule: a number past the last attached takes the last.
  const std::int32_t n = ChosenJoyId(joy_id, static_cast<int>(listed.size()));
  if (n < 1) {
    Close();
    return false;
  }
  if (device_ && n == opened_as_) return true;
  Close();
  device_ = controllers_.Open(n, window_, layout_);
  if (!device_) return false;
  last_ = NeutralJoyState(layout_);
  opened_as_ = n;
  product_ = listed[static_cast<std::size_t>(n - 1)].product;
  missing_ = false;
  return true;
}

std::optional<PadReading> InputTest::Read(std::int32_t joy_id, std::int64_t now_ms) {
  view_.buttons.clear();
  view_.stick.clear();
  view_.hat.clear();
  if (joy_id < 1) {
    Close();
    wanted_ = 0;
    missing_ = false;
    view_.controller = "Joystick# None: no controller is used; the keyboard drives the game.";
    return std::nullopt;
  }
  if (joy_id != wanted_) {
    Close();
    wanted_ = joy_id;
    missing_ = false;
    looked_ = false;
  }
  // Missing, or standing in for one that is not attached: the cabinet,
  // started now, might take another, so look again twice a second.
  if ((!device_ || opened_as_ != joy_id) && (!looked_ || now_ms - last_look_ms_ >= kLookIntervalMs)) {
    const std::int32_t before = opened_as_;
    if (!OpenChosen(joy_id, now_ms) && before) missing_ = true;
  }
  if (device_) {
    device_->Poll();
    JoystickState read = last_;
    JoyRead outcome = device_->GetState(read);
    if (outcome == JoyRead::kInputLost || outcome == JoyRead::kNotAcquired) {
      // Lost for a moment, or gone: only a new acquisition tells.
      if (device_->Acquire()) {
        device_->Poll();
        outcome = device_->GetState(read);
      } else {
        Close();
        missing_ = true;
        last_look_ms_ = now_ms;
      }
    }
    if (device_ && outcome == JoyRead::kOk) last_ = read;
  }
  const std::string chosen = std::to_string(joy_id);
  if (!device_) {
    view_.controller = missing_ ? "Controller " + chosen +
                                      " was pulled out: the keyboard drives the game until it is plugged back in."
                                : "No controller " + chosen +
                                      " is attached: the keyboard drives the game until one is plugged in.";
    return std::nullopt;
  }
  view_.controller = "Controller " + JoyIdItem(opened_as_, product_);
  if (opened_as_ != joy_id)
    view_.controller += " (the last one attached; none is attached as " + chosen + ")";
  view_.buttons = ButtonsText(last_);
  view_.stick = StickText(last_, layout_);
  view_.hat = HatText(last_.rgdwPOV[0]);
  return PadReading{last_, layout_};
}

const InputTestView& InputTest::Tick(const SettingsRecord& settings, std::int64_t now_ms) {
  const KeyStates keys = keyboard_.HeldKeys();
  const std::optional<PadReading> pad = Read(settings.JoyId, now_ms);
  view_.functions = SeenByGame(settings, keys, pad);
  return view_;
}

}  // namespace qova::editor
