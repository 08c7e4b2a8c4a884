#include "control/held_file_wait.h"

#include "settings/run_log.h"

namespace qova {

HeldFileWait::Seen HeldFileWait::Look(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    FileRead read = files_.Read(path);
    if (read.status != ReadStatus::kInUse) continue;
    if (!waiting_) {
      log_.Write(runlog::Event(runlog::kFiles, path + " is in use by another program (" + read.reason +
                                                   "): trying again for up to " + std::to_string(kWaitMs / 1000) +
                                                   " s"));
      waiting_ = true;
    } else if (clock_.NowMs() - since_ms_ >= kWaitMs) {
      return {State::kGivenUp, path, std::move(read.reason)};
    }
    return {State::kHeld, path, std::move(read.reason)};
  }
  if (waiting_) {
    waiting_ = false;
    const std::int64_t waited = clock_.NowMs() - since_ms_;
    log_.Write(runlog::Event(runlog::kFiles, "waited " + std::to_string(waited / 1000) + "." +
                                                 std::to_string(waited % 1000 / 100) +
                                                 " s for another program to let go of the files; start-up goes on"));
  }
  return {};
}

}  // namespace qova
