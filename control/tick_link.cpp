/*
 * Hands calls between two threads under one mutex. Order blocks until RunOrders has run its call
 * on the tick's thread; Tell queues its call and returns, and RunNews runs it later. While no
 * thread is attached, both run their call directly. The mutex is never held during a call, so a
 * call may use the link itself.
 */
#include "control/tick_link.h"

#include <utility>

namespace qova {

void TickLink::Attach() {
  const std::lock_guard<std::mutex> hold(lock_);
  tick_thread_ = std::this_thread::get_id();
  attached_ = true;
}

void TickLink::Detach() {
  RunOrders();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    attached_ = false;
    tick_thread_ = {};
  }
  // An order given between the last run and the detach waits no longer.
  RunOrders();
}

bool TickLink::OnTickThread() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return attached_ && tick_thread_ == std::this_thread::get_id();
}

void TickLink::Order(const std::function<void()>& order) {
  Waiting waiting{&order};
  {
    std::unique_lock<std::mutex> hold(lock_);
    // The tick's thread must not queue its own order: it would wait for a run that only it can
    // make.
    if (!attached_ || tick_thread_ == std::this_thread::get_id()) {
      hold.unlock();
      order();
      return;
    }
    orders_.push_back(&waiting);
  }
  if (wake_ticks_) wake_ticks_();
  std::unique_lock<std::mutex> hold(lock_);
  done_.wait(hold, [&] { return waiting.done; });
}

void TickLink::RunOrders() {
  for (;;) {
    Waiting* next = nullptr;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (orders_.empty()) return;
      next = orders_.front();
      orders_.pop_front();
    }
    (*next->order)();
    {
      const std::lock_guard<std::mutex> hold(lock_);
      // Waiting lives on the stack of the thread blocked in Order, which may return once this is
      // set and the lock released, so next is not touched afterwards.
      next->done = true;
    }
    done_.notify_all();
  }
}

void TickLink::Tell(std::function<void()> news) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    if (!attached_ || tick_thread_ != std::this_thread::get_id()) {
      hold.unlock();
      news();
      return;
    }
    news_.push_back(std::move(news));
  }
  if (wake_window_) wake_window_();
}

void TickLink::RunNews() {
  std::vector<std::function<void()>> batch;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // News told while the batch runs goes into the emptied news_ and waits for the next RunNews.
    batch.swap(news_);
  }
  for (auto& news : batch) news();
}

bool TickLink::NewsWaiting() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return !news_.empty();
}

}  // namespace qova
