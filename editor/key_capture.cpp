#include "editor/key_capture.h"

namespace qova::editor {

std::optional<std::string_view> TagOf(Ctl c) {
  for (const auto& [tag, box] : kKeyBoxTags)
    if (box == c) return tag;
  return std::nullopt;
}

bool KeyCapture::KeyBoxClick(Ctl c) {
  auto tag = TagOf(c);
  if (!tag) return false;
  CaptureTarget = *tag;
  return true;
}

std::optional<Ctl> KeyCapture::KeyDown(int key_code) {
  for (const auto& [tag, box] : kKeyBoxTags) {
    if (CaptureTarget == tag) {
      form_.SetText(box, std::to_string(key_code));
      return box;
    }
  }
  return std::nullopt;
}

}  // namespace qova::editor
