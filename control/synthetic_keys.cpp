#include "control/synthetic_keys.h"

#include <cstddef>

namespace qova {

namespace {
bool Named(int vk) { return vk > 0 && vk < 256; }
}  // namespace

void SyntheticKeys::Send(int vk, bool release) {
  if (Named(vk)) down_.set(static_cast<std::size_t>(vk), !release);
  system_.Send(vk, release);
}

bool SyntheticKeys::down(int vk) const { return Named(vk) && down_.test(static_cast<std::size_t>(vk)); }

void SyntheticKeys::ReleaseHeld() {
  for (int vk = 1; vk < 256 && down_.any(); ++vk)
    if (down(vk)) Send(vk, true);
}

}  // namespace qova
