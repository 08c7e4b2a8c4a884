#include "control/bezel_picture.h"

namespace qova {

std::optional<std::string> JpegProblem(std::string_view bytes) {
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (n < 3 || at(0) != 0xFF || at(1) != 0xD8 || at(2) != 0xFF) return "it is not a JPEG picture";
  const std::string cut = "the picture is cut short";
  const std::string damaged = "the picture is damaged";
  bool frame = false, scan = false;
  std::size_t i = 2;
  for (;;) {
    if (i >= n) return cut;
    if (at(i) != 0xFF) return damaged;
    while (i < n && at(i) == 0xFF) ++i;  // fill bytes may precede a marker
    if (i >= n) return cut;
    const unsigned marker = at(i++);
    if (marker == 0xD9) {
      if (!frame || !scan) return "the picture holds no image";
      return std::nullopt;  // whatever follows the end marker is not ours to judge
    }
    if (marker == 0x00 || marker == 0xD8) return damaged;
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
    if (i + 2 > n) return cut;
    const std::size_t length = static_cast<std::size_t>(at(i)) << 8 | at(i + 1);
    if (length < 2) return damaged;
    if (i + length > n) return cut;
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) frame = true;
    i += length;
    if (marker != 0xDA) continue;
    if (!frame) return damaged;
    scan = true;
    // Entropy-coded data runs to the next marker that is neither a stuffed
    // 0xFF nor a restart marker.
    for (;;) {
      if (i >= n) return cut;
      if (at(i) != 0xFF) {
        ++i;
        continue;
      }
      if (i + 1 >= n) return cut;
      const unsigned next = at(i + 1);
      if (next == 0xFF) {
        ++i;
      } else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        i += 2;
      } else {
        break;
      }
    }
  }
}

}  // namespace qova
