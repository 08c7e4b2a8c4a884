// The lines of qova.log on their way to the log's writer. Any thread hands
// a line over without waiting for the disk (a lock held only to add it);
// the writer takes them in the order they were handed and says when they
// are written, so that the end can wait for its own lines, within its time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qova {

class LogQueue {
 public:
  // Lines a stuck writer may leave waiting; later ones are lost (a line
  // that cannot be written is lost, and nothing else is told).
  static constexpr std::size_t kMaxWaiting = 4096;

  LogQueue() = default;
  // A copy holds the same lines and counts, with a lock of its own.
  LogQueue(const LogQueue& other) { *this = other; }
  LogQueue& operator=(const LogQueue& other) {
    if (this == &other) return *this;
    const std::scoped_lock hold(lock_, other.lock_);
    waiting_ = other.waiting_;
    handed_ = other.handed_;
    written_ = other.written_;
    lost_ = other.lost_;
    return *this;
  }

  void Hand(std::string line) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (waiting_.size() >= kMaxWaiting) {
      ++lost_;
      return;
    }
    waiting_.push_back(std::move(line));
    ++handed_;
  }
  // The writer: every line handed since its last take, oldest first.
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    const std::lock_guard<std::mutex> hold(lock_);
    lines.swap(waiting_);
    return lines;
  }
  // The writer: `count` more of the lines it took are in the file, or lost
  // to a file that could not be written.
  void Written(std::size_t count) {
    const std::lock_guard<std::mutex> hold(lock_);
    written_ += count;
  }
  // Whether every line handed so far has been written.
  bool AllWritten() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return written_ == handed_;
  }
  bool Waiting() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return !waiting_.empty();
  }
  std::uint64_t lost() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return lost_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> waiting_;
  std::uint64_t handed_ = 0, written_ = 0, lost_ = 0;
};

}  // namespace qova
