// Feeds arbitrary bytes to the bezel picture's check before the decoder: it
// never reads past the bytes it is given, and a file it passes has a JPEG's
// start marker and an end marker after the start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "control/bezel_picture.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto problem = qova::JpegProblem(bytes);
  if (problem) {
    Check(!problem->empty());
    return 0;
  }
  Check(size >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF);
  Check(bytes.find("\xFF\xD9", 2) != std::string_view::npos);
  // A file that passes, cut anywhere before its end marker, does not.
  const std::size_t end = bytes.find("\xFF\xD9", 2);
  Check(qova::JpegProblem(bytes.substr(0, end)).has_value());
  return 0;
}
