// The bezel picture's file: what makes its bytes a file we hand to the
// system's decoder. Its reader is the picture loader of the adapter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qova {

// Why `bytes` are not a complete JPEG file (no start marker, a segment that
// runs past the end, no end marker after the last scan), or nullopt. Decoders
// differ in what they forgive: some paint a cut-short file grey at the bottom.
std::optional<std::string> JpegProblem(std::string_view bytes);

}  // namespace qova
