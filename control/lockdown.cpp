#include "control/lockdown.h"

#include <cstddef>
#include <utility>

#include "settings/run_log.h"

namespace qova {

namespace {

constexpr int kTab = 0x09, kEscape = 0x1B, kF4 = 0x73;
constexpr int kLeftWindows = 0x5B, kRightWindows = 0x5C, kMenuKey = 0x5D;
constexpr int kShift = 0x10, kCtrl = 0x11, kAlt = 0x12;
constexpr int kLeftShift = 0xA0, kRightShift = 0xA1, kLeftCtrl = 0xA2, kRightCtrl = 0xA3, kLeftAlt = 0xA4,
              kRightAlt = 0xA5;

bool Named(int vk) { return vk > 0 && vk < 256; }

// The plain key of a left or right Shift, Ctrl or Alt, which the system's
// key state also holds down; 0 for any other key.
int Plain(int vk) {
  switch (vk) {
    case kLeftShift: case kRightShift: return kShift;
    case kLeftCtrl: case kRightCtrl: return kCtrl;
    case kLeftAlt: case kRightAlt: return kAlt;
    default: return 0;
  }
}

bool AnyDown(const KeyStates& down, std::initializer_list<int> keys) {
  for (int vk : keys)
    if (down.test(static_cast<std::size_t>(vk))) return true;
  return false;
}

std::uint64_t Word(const KeyStates& keys, std::size_t w) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 64; ++i)
    if (keys.test(w * 64 + i)) bits |= std::uint64_t{1} << i;
  return bits;
}

const char* NameOf(AccessFeature feature) {
  switch (feature) {
    case AccessFeature::kStickyKeys: return "Sticky Keys";
    case AccessFeature::kFilterKeys: return "Filter Keys";
    case AccessFeature::kToggleKeys: return "Toggle Keys";
  }
  return "";
}

char LetterOf(AccessFeature feature) {
  switch (feature) {
    case AccessFeature::kStickyKeys: return 's';
    case AccessFeature::kFilterKeys: return 'f';
    case AccessFeature::kToggleKeys: return 't';
  }
  return '?';
}

// "Sticky Keys, Filter Keys and Toggle Keys".
std::string Names(const std::vector<AccessFeature>& features) {
  std::string text;
  for (std::size_t i = 0; i < features.size(); ++i)
    text += std::string(i == 0 ? "" : i + 1 == features.size() ? " and " : ", ") + NameOf(features[i]);
  return text;
}

}  // namespace

KeyLock::KeyLock(const SettingsRecord& settings) {
  for (std::int32_t vk : {settings.KeyExit, settings.KeyExit2, settings.KeyService})
    if (Named(vk)) controls_.set(static_cast<std::size_t>(vk));
  for (std::int32_t vk : {settings.KeyU, settings.KeyD, settings.KeyL, settings.KeyR, settings.KeyJ, settings.KeyF,
                          settings.KeyS1, settings.KeyS2, settings.KeyC1, settings.KeyC2})
    if (Named(vk)) menu_keys_.set(static_cast<std::size_t>(vk));
}

bool KeyLock::Combination(int vk, bool alt) const {
  if (vk == kLeftWindows || vk == kRightWindows || vk == kMenuKey) return true;
  const bool alt_down = alt || AnyDown(down_, {kAlt, kLeftAlt, kRightAlt});
  const bool ctrl_down = AnyDown(down_, {kCtrl, kLeftCtrl, kRightCtrl});
  if (vk == kTab || vk == kF4) return alt_down;
  if (vk == kEscape) return alt_down || ctrl_down;
  return false;
}

bool KeyLock::Swallow(const KeyTyped& e) {
  if (!Named(e.vk)) return false;
  const auto k = static_cast<std::size_t>(e.vk);
  if (e.ours) {
    // qova's own keys go where qova sends them; they still count as down
    // for the combinations typed meanwhile.
    down_.set(k, !e.up);
    return false;
  }
  if (e.up) {
    const bool held_back = swallowed_.test(k) && !passed_.test(k);
    down_.reset(k);
    passed_.reset(k);
    if (swallowed_.test(k)) {
      swallowed_.reset(k);
      Publish(0);
    }
    return held_back;
  }
  // A repeat of a key held back is held back too.
  if (swallowed_.test(k)) return true;
  if (open_.load(std::memory_order_acquire)) {
    down_.set(k);
    passed_.set(k);
    return false;
  }
  const int plain = Plain(e.vk);
  const bool menu = menu_.load(std::memory_order_acquire);
  auto among = [&](const KeyStates& keys) { return keys.test(k) || (plain && keys.test(static_cast<std::size_t>(plain))); };
  const bool control = among(controls_) || (menu && among(menu_keys_));
  const bool swallow = control || Combination(e.vk, e.alt);
  down_.set(k);
  if (!swallow) {
    passed_.set(k);
    return false;
  }
  // A key the game has seen pressed (Tab, then Alt while it repeats) keeps
  // its release for the game: only the repeat goes.
  if (!passed_.test(k)) {
    swallowed_.set(k);
    Publish(k);
  }
  return true;
}

void KeyLock::Publish(std::size_t pressed) {
  KeyStates held = swallowed_;
  for (std::size_t vk = 1; vk < 256; ++vk)
    if (swallowed_.test(vk))
      if (const int plain = Plain(static_cast<int>(vk))) held.set(static_cast<std::size_t>(plain));
  KeyStates now;
  if (pressed) {
    now.set(pressed);
    if (const int plain = Plain(static_cast<int>(pressed))) now.set(static_cast<std::size_t>(plain));
  }
  for (std::size_t w = 0; w < held_.size(); ++w) {
    held_[w].store(Word(held, w), std::memory_order_release);
    if (pressed) pressed_[w].fetch_or(Word(now, w), std::memory_order_acq_rel);
  }
}

KeyStates KeyLock::TakeHeld() {
  KeyStates keys;
  for (std::size_t w = 0; w < held_.size(); ++w) {
    const std::uint64_t bits =
        held_[w].load(std::memory_order_acquire) | pressed_[w].exchange(0, std::memory_order_acq_rel);
    for (std::size_t i = 0; i < 64; ++i)
      if (bits & (std::uint64_t{1} << i)) keys.set(w * 64 + i);
  }
  return keys;
}

bool PutBackAccessFlags(AccessibilityPort& access, const std::vector<AccessFlags>& flags, std::string& reason) {
  bool all = true;
  for (const AccessFlags& f : flags) {
    std::string why;
    if (access.SetFlags(f.feature, f.flags, why)) continue;
    if (all) reason = why;
    all = false;
  }
  return all;
}

std::string AccessFlagsText(const std::vector<AccessFlags>& flags) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const AccessFlags& f : flags) {
    if (!text.empty()) text += ',';
    text += LetterOf(f.feature);
    std::string digits;
    std::uint32_t v = f.flags;
    do {
      digits.insert(digits.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v);
    text += digits;
  }
  return text.empty() ? "-" : text;
}

std::optional<std::vector<AccessFlags>> ParseAccessFlags(std::string_view text) {
  std::vector<AccessFlags> flags;
  if (text == "-") return flags;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (item.size() < 2 || item.size() > 9) return std::nullopt;
    std::optional<AccessFeature> feature;
    for (AccessFeature f : kAccessFeatures)
      if (LetterOf(f) == item.front()) feature = f;
    if (!feature) return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : item.substr(1)) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return std::nullopt;
      v = v << 4 | static_cast<std::uint32_t>(digit);
    }
    flags.push_back({*feature, v});
    if (comma != std::string_view::npos && text.empty()) return std::nullopt;
  }
  if (flags.empty()) return std::nullopt;
  return flags;
}

void Lockdown::Log(const std::string& text) { log_.Write(runlog::Event(runlog::kLockdown, text)); }

void Lockdown::Start(const SettingsRecord& settings) {
  if (!settings.Lockdown || locked_) return;
  std::string reason;
  auto lock = std::make_shared<KeyLock>(settings);
  if (keyboard_.Lock(lock, reason)) {
    locked_ = true;
    lock_ = std::move(lock);
    Log("the Windows keys, the menu key, Alt+Tab, Alt+Esc, Ctrl+Esc and Alt+F4 reach neither the system nor the "
        "game, nor do the exit and service keys, which qova alone sees (Ctrl+Alt+Del is the system's own)");
  } else {
    Log("the keyboard hook could not be set (" + reason +
        "): the Windows keys and Alt+Tab reach the system as without Lockdown; the run goes on");
  }
  ShortcutsOff();
}

void Lockdown::ShortcutsOff() {
  std::vector<AccessFeature> off, failed;
  std::string first_reason;
  for (AccessFeature feature : kAccessFeatures) {
    std::string reason;
    const std::optional<std::uint32_t> flags = access_.Flags(feature, reason);
    // A feature that is on is in use: its shortcut stays as the user has it.
    if (flags && (*flags & access_flag::kOn)) continue;
    if (flags && access_.SetFlags(feature, *flags & ~(access_flag::kHotkeyActive | access_flag::kConfirmHotkey),
                                  reason)) {
      changed_.push_back({feature, *flags});
      off.push_back(feature);
      continue;
    }
    if (failed.empty()) first_reason = reason;
    failed.push_back(feature);
  }
  if (!failed.empty())
    Log("the shortcut keys of " + Names(failed) + " could not be switched off (" + first_reason +
        "): Shift pressed five times may still open the Sticky Keys box; the run goes on");
  else if (!off.empty())
    Log("the shortcut keys of " + Names(off) + " are off for the run");
}

void Lockdown::PutBackFlags() {
  if (changed_.empty()) return;
  std::string reason;
  if (!PutBackAccessFlags(access_, changed_, reason))
    log_.Write(runlog::FailureEvent("the accessibility shortcut keys could not be put back (" + reason + ")"));
  else
    Log("the accessibility shortcut keys are as they were");
  changed_.clear();
}

void Lockdown::End() {
  if (locked_) keyboard_.Unlock();
  locked_ = false;
  lock_.reset();
  PutBackFlags();
}

}  // namespace qova
