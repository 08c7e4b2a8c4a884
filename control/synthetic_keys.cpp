#include "control/synthetic_keys.h"

#include <cstddef>
#include <string>
#include <utility>

#include "settings/run_log.h"

namespace qova {

namespace {
bool Named(int vk) { return vk > 0 && vk < 256; }
}  // namespace

bool SyntheticKeys::Send(int vk, bool release) {
  if (!system_.Send(vk, release)) {
    // Once a run: a refusal tends to repeat on every tick.
    if (!std::exchange(refusal_logged_, true))
      log_.Write(runlog::Event(runlog::kKeys, "the system refused a synthetic key event (key " + std::to_string(vk) +
                                                  (release ? " up" : " down") +
                                                  "); it is sent again while it is due (logged once a run)"));
    return false;
  }
  if (Named(vk)) down_.set(static_cast<std::size_t>(vk), !release);
  return true;
}

bool SyntheticKeys::down(int vk) const { return Named(vk) && down_.test(static_cast<std::size_t>(vk)); }

void SyntheticKeys::Hold(std::span<const KeyEvent> wanted) {
  if (!GameInFront()) {
    ReleaseHeld();
    return;
  }
  for (const KeyEvent& key : wanted)
    if (Named(key.vk) && down(key.vk) == key.release) Send(key.vk, key.release);
}

bool SyntheticKeys::Tap(std::span<const KeyEvent> events) {
  if (!GameInFront()) return false;
  for (const KeyEvent& key : events) {
    if (Send(key.vk, key.release)) continue;
    // Half a chord is no chord: what it pressed goes up, and it goes again
    // whole.
    for (const KeyEvent& sent : events)
      if (!sent.release && down(sent.vk)) Send(sent.vk, true);
    return false;
  }
  return true;
}

void SyntheticKeys::ReleaseHeld() {
  for (int vk = 1; vk < 256 && down_.any(); ++vk)
    if (down(vk)) Send(vk, true);
}

}  // namespace qova
