// How the cabinet's last run ended, read from qova.log, in one line for the
// editor: "Last run: 17 Dec 12:03, ended by the exit control, scores saved".
#pragma once

#include <optional>
#include <string>

namespace qova::editor {

// `log` is qova.log's bytes; nullopt when there is none. A log without a
// run of the game, or one that is not qova's, gives a plain line saying
// so, never an error.
std::string LastRunLine(const std::optional<std::string>& log);

}  // namespace qova::editor
