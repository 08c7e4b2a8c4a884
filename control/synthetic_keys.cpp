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
                                                  "); the game did not see it (logged once a run)"));
    return false;
  }
  if (Named(vk)) down_.set(static_cast<std::size_t>(vk), !release);
  return true;
}

bool SyntheticKeys::down(int vk) const { return Named(vk) && down_.test(static_cast<std::size_t>(vk)); }

void SyntheticKeys::ReleaseHeld() {
  for (int vk = 1; vk < 256 && down_.any(); ++vk)
    if (down(vk)) Send(vk, true);
}

}  // namespace qova
