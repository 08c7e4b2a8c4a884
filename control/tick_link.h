// The two queues between the tick's thread and the window thread, by
// TickPort's rules, for the adapter that runs the tick's thread: orders the
// window thread waits on, run by the tick's thread between two ticks, and
// news the tick's thread leaves for the window thread without waiting.
// Portable, so that the hand-over is tested with real threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qova {

class TickLink {
 public:
  // `wake_ticks` is called when an order waits, `wake_window` when news
  // waits (either may be empty); both may be called from any thread.
  explicit TickLink(std::function<void()> wake_ticks = {}, std::function<void()> wake_window = {})
      : wake_ticks_(std::move(wake_ticks)), wake_window_(std::move(wake_window)) {}
  TickLink(const TickLink&) = delete;
  TickLink& operator=(const TickLink&) = delete;

  // The calling thread is the tick's thread from now on.
  void Attach();
  // From the tick's thread as it ends: the orders still waiting run, and
  // later ones run at once on the thread that gives them.
  void Detach();
  bool OnTickThread() const;

  // TickPort.
  void Order(const std::function<void()>& order);
  void Tell(std::function<void()> news);
  void RunNews();

  // The tick's thread, between two ticks: every order waiting, oldest first.
  void RunOrders();
  bool NewsWaiting() const;

 private:
  struct Waiting {
    const std::function<void()>* order;
    bool done = false;
  };

  const std::function<void()> wake_ticks_, wake_window_;
  mutable std::mutex lock_;
  std::condition_variable done_;
  std::deque<Waiting*> orders_;
  std::vector<std::function<void()>> news_;
  std::thread::id tick_thread_;
  bool attached_ = false;
};

}  // namespace qova
