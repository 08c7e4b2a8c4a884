#include "control/synthetic_keys.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "settings/run_log.h"

namespace qova {

namespace {
bool Named(int vk) { return vk > 0 && vk < 256; }
}  // namespace

std::size_t SyntheticKeys::Send(std::span<const KeyEvent> events) {
  const std::size_t sent = std::min(system_.Send(events), events.size());
  for (const KeyEvent& key : events.first(sent))
    if (Named(key.vk)) down_.set(static_cast<std::size_t>(key.vk), !key.release);
  // Once a run: a refusal tends to repeat on every tick.
  if (sent < events.size() && !std::exchange(refusal_logged_, true)) {
    const KeyEvent& refused = events[sent];
    log_.Write(runlog::Event(runlog::kKeys, "the system refused a synthetic key event (key " +
                                                std::to_string(refused.vk) + (refused.release ? " up" : " down") +
                                                "); it is sent again while it is due (logged once a run)"));
  }
  return sent;
}

bool SyntheticKeys::Send(int vk, bool release) {
  const KeyEvent key{vk, release};
  return Send(std::span(&key, 1)) == 1;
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
  // One call: the system puts no other input between a chord's keys.
  if (Send(events) == events.size()) return true;
  // Half a chord is no chord: what it pressed goes up, and it goes again
  // whole.
  for (const KeyEvent& sent : events)
    if (!sent.release && down(sent.vk)) Send(sent.vk, true);
  return false;
}

void SyntheticKeys::ReleaseHeld() {
  for (int vk = 1; vk < 256 && down_.any(); ++vk)
    if (down(vk)) Send(vk, true);
}

}  // namespace qova
