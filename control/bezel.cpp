#include "control/bezel.h"

#include <cmath>
#include <cstdio>


namespace qova {

namespace {

// GDI keeps coordinates within 27 bits; a larger picture cannot be drawn.
constexpr float kLargest = 134217727.0f;

int Whole(float v) { return static_cast<int>(std::nearbyint(v)); }

std::string Describe(PictureSize picture, const SettingsRecord& s) {
  char zoom[32];
  std::snprintf(zoom, sizeof zoom, "%g", static_cast<double>(s.BezelZoom));
  return "picture " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", Rotation \"" +
         s.Rotation.text() + "\", " + (s.Fullscreen ? "full screen" : "windowed") + ", BezelZoom " + zoom;
}

}  // namespace

std::vector<std::string> BezelFileNames(const std::string& rotation) {
  return {"bezel" + rotation + ".jpg", "bezel.jpg"};
}

std::optional<std::string> FindBezel(FilePort& files, const std::string& program_folder,
                                     const std::string& rotation) {
  for (const std::string& name : BezelFileNames(rotation)) {
    std::string path = program_folder + "\\" + name;
    if (files.IsNormalFile(path)) return path;
  }
  return std::nullopt;
}

BezelGeometry BezelRectangle(ScreenSize screen, PictureSize picture, const SettingsRecord& s) {
  const float sw = static_cast<float>(screen.width), sh = static_cast<float>(screen.height);
  const float w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
  BezelGeometry g;
  if (s.Rotation.Upright()) {
    const float ratio = w / h;
    if (s.Fullscreen) {
      g.height = sh / s.BezelZoom;
      g.width = ratio * (sh / s.BezelZoom);
    } else {
      g.height = sh;
      g.width = ratio * sh;
    }
  } else {
    const float ratio = h / w;
    g.width = sw;
    g.height = ratio * sw;
  }
  g.top = (sh - g.height) / 2;
  g.left = (sw - g.width) / 2;
  return g;
}

std::optional<Rect> PlaceBezel(ScreenSize screen, PictureSize picture, const SettingsRecord& s, std::string* why) {
  const BezelGeometry g = BezelRectangle(screen, picture, s);
  const char* problem = nullptr;
  if (!std::isfinite(g.left) || !std::isfinite(g.top) || !std::isfinite(g.width) || !std::isfinite(g.height))
    problem = "its size on the screen is not a finite number";
  else if (g.width < 0 || g.height < 0)
    problem = "its size on the screen is negative";
  else if (std::fabs(g.left) + g.width > kLargest || std::fabs(g.top) + g.height > kLargest)
    problem = "its size on the screen is too large to draw";
  if (problem) {
    if (why) *why = std::string(problem) + " (" + Describe(picture, s) + ")";
    return std::nullopt;
  }
  const int left = Whole(g.left), top = Whole(g.top);
  return Rect{left, top, left + Whole(g.width), top + Whole(g.height)};
}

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
