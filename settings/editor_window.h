// The settings editor's form window class: the editor registers it, and a
// run knows the cabinet's own editor by it (with the editor's executable).
#pragma once

namespace qova {

inline constexpr const char* kEditorWindowClass = "QovaSettings";

}  // namespace qova
