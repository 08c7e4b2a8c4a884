// The lockdown of a run (the Lockdown line): no way out of the game from
// the keyboard but the operator's. A low-level keyboard hook swallows the
// Windows keys, the menu key, Alt+Tab, Alt+Esc, Ctrl+Esc and Alt+F4, and
// the keys of the exit and service controls, which qova alone then sees;
// the accessibility features' shortcut keys (Sticky, Filter and Toggle
// Keys) are off for the run and put back at its end, by the watcher should
// qova be killed. Ctrl+Alt+Del is the system's own and cannot be caught.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

// The key rule of a locked run, with the state of the keys it holds back.
// Swallow runs on the hook's thread, TakeHeld on the loop's: they share
// only atomics.
class KeyLock final : public KeyFilter {
 public:
  // The exit keys and the service key come from `settings`.
  explicit KeyLock(const SettingsRecord& settings);

  // A press is swallowed when it is a Windows key or the menu key, Tab with
  // Alt, Escape with Alt or Ctrl, F4 with Alt, or a key of the exit or
  // service control; its repeats and its release go with it. A key whose
  // press went on keeps its release, so nothing stays down in the game.
  // qova's own events always pass; another program's count as typed.
  bool Swallow(const KeyTyped& event) override;
  KeyStates TakeHeld() override;
  // While an operator works in the cabinet's own editor every key typed
  // goes on, as without Lockdown (Escape closes its windows); a key held
  // back before keeps its release held back. From the loop's thread.
  void LetThrough(bool on) { open_.store(on, std::memory_order_release); }
  // While the service menu holds the game's input, player 1's keys for the
  // moves, jump and fix, and the coin and start keys, are held back too:
  // qova alone sees them. From the loop's thread.
  void HoldMenuKeys(bool on) { menu_.store(on, std::memory_order_release); }

 private:
  bool Combination(int vk, bool alt) const;
  void Publish(std::size_t pressed);

  KeyStates controls_;
  KeyStates menu_keys_;
  // The hook's thread alone: every key down as the hook saw it, those whose
  // press it swallowed, and those whose press went on.
  KeyStates down_;
  KeyStates swallowed_;
  KeyStates passed_;
  // For the loop: the keys held back now, and those pressed since the last
  // look, each as 4 words of 64 keys.
  std::array<std::atomic<std::uint64_t>, 4> held_{};
  std::array<std::atomic<std::uint64_t>, 4> pressed_{};
  std::atomic<bool> open_{false};
  std::atomic<bool> menu_{false};
};

// The accessibility flags a run changed, put back as they were; false,
// with the first reason, when the system refused any. For the run's end
// and for the watcher.
bool PutBackAccessFlags(AccessibilityPort& access, const std::vector<AccessFlags>& flags, std::string& reason);
// The flags as one word for the watcher's command line ("s1fe,f7e"), and
// read back; nullopt for a text that is not one.
std::string AccessFlagsText(const std::vector<AccessFlags>& flags);
std::optional<std::vector<AccessFlags>> ParseAccessFlags(std::string_view text);

class Lockdown {
 public:
  Lockdown(KeyboardPort& keyboard, AccessibilityPort& access, LogPort& log)
      : keyboard_(keyboard), access_(access), log_(log) {}
  Lockdown(const Lockdown&) = delete;
  Lockdown& operator=(const Lockdown&) = delete;

  // With Lockdown on: the hook set with the settings' exit and service
  // keys, and every accessibility shortcut of a feature that is off
  // switched off, as the system lets it. What fails is logged once, and the
  // run goes on.
  void Start(const SettingsRecord& settings);
  // What the watcher puts back should qova be killed.
  const std::vector<AccessFlags>& changed() const { return changed_; }
  // The hook gone and the flags as they were; for every end, once or more.
  void End();
  // The flags alone, from where nothing else may run (the crash filter).
  void PutBackFlags();
  bool locked() const { return locked_; }
  // Every key goes on while `on` (the cabinet's own editor in front).
  void LetThrough(bool on) {
    if (lock_) lock_->LetThrough(on);
  }
  // The service menu holds the game's input while `on`.
  void HoldMenuKeys(bool on) {
    if (lock_) lock_->HoldMenuKeys(on);
  }

 private:
  void ShortcutsOff();
  void Log(const std::string& text);

  KeyboardPort& keyboard_;
  AccessibilityPort& access_;
  LogPort& log_;
  bool locked_ = false;
  std::shared_ptr<KeyLock> lock_;
  std::vector<AccessFlags> changed_;
};

}  // namespace qova
