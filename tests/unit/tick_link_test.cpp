// The hand-over between the tick's thread and the window thread, with real
// threads: orders run on the tick's thread between two ticks and the window
// thread waits for them; news waits for the window thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/tick_link.h"

namespace qova {
namespace {

using namespace std::chrono_literals;

// A tick's thread as the shell runs one: orders between ticks, then a tick
// while the poll is on. A tick may be held in its middle by the test.
class TickThread {
 public:
  explicit TickThread(TickLink& link) : link_(link) {
    thread_ = std::thread([this] {
      link_.Attach();
      attached_ = true;
      while (!quit_) {
        link_.RunOrders();
        if (poll_on_) Tick();
        std::this_thread::sleep_for(100us);
      }
      link_.Detach();
    });
    while (!attached_) std::this_thread::yield();
  }
  ~TickThread() {
    quit_ = true;
    Release();
    thread_.join();
  }

  // The tick's own work: what it sends is recorded, in order.
  void Tick() {
    {
      std::unique_lock<std::mutex> hold(lock_);
      in_tick_ = true;
      changed_.notify_all();
      changed_.wait(hold, [&] { return !held_ || quit_; });
    }
    sent.push_back("tick");
    in_tick_ = false;
  }
  // The next tick stops in its middle until Release; true once one has.
  void HoldNextTick() {
    const std::lock_guard<std::mutex> hold(lock_);
    held_ = true;
  }
  bool WaitUntilInTick() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, 5s, [&] { return in_tick_.load(); });
  }
  void Release() {
    const std::lock_guard<std::mutex> hold(lock_);
    held_ = false;
    changed_.notify_all();
  }

  std::atomic<bool> poll_on_{false};
  std::atomic<bool> in_tick_{false};
  // The tick's thread's own; read by the test only after an order.
  std::vector<std::string> sent;

 private:
  TickLink& link_;
  std::thread thread_;
  std::atomic<bool> attached_{false}, quit_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
};

TEST(TickLinkTest, OrdersRunOnTheTicksThreadInTheirOrderAndTheCallerWaitsForEach) {
  TickLink link;
  TickThread ticks(link);
  std::vector<std::thread::id> ran_on;
  std::vector<int> order;
  for (int i = 0; i < 50; ++i)
    link.Order([&, i] {
      ran_on.push_back(std::this_thread::get_id());
      order.push_back(i);
    });
  ASSERT_EQ(order.size(), 50u) << "each order has run when its call returns";
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  for (const std::thread::id& id : ran_on) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(TickLinkTest, AnEndOrderedWhileATickRunsRunsAfterThatTickAndNoTickFollows) {
  TickLink link;
  TickThread ticks(link);
  ticks.HoldNextTick();
  ticks.poll_on_ = true;
  ASSERT_TRUE(ticks.WaitUntilInTick());
  // The window thread asks for the end: the poll off, the keys let go.
  std::atomic<bool> returned{false};
  std::thread window([&] {
    link.Order([&] {
      ticks.poll_on_ = false;
      ticks.sent.push_back("end");
    });
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned) << "the end waits for the tick under way";
  ticks.Release();
  window.join();
  EXPECT_TRUE(returned);
  std::this_thread::sleep_for(20ms);
  std::vector<std::string> sent;
  link.Order([&] { sent = ticks.sent; });
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "end") << "nothing after the end";
  EXPECT_EQ(sent[sent.size() - 2], "tick") << "the tick under way went to its end first";
}

TEST(TickLinkTest, NewsFromTheTicksThreadWaitsForTheWindowThreadAndKeepsItsOrder) {
  std::atomic<int> wakes{0};
  TickLink link({}, [&] { ++wakes; });
  TickThread ticks(link);
  std::vector<std::string> seen;
  std::thread::id window = std::this_thread::get_id();
  std::vector<std::thread::id> ran_on;
  link.Order([&] {
    for (const char* what : {"key pressed", "controller lost", "exit asked for"})
      link.Tell([&, what] {
        seen.push_back(what);
        ran_on.push_back(std::this_thread::get_id());
      });
  });
  EXPECT_TRUE(seen.empty()) << "told, not run";
  EXPECT_TRUE(link.NewsWaiting());
  EXPECT_EQ(wakes, 3);
  link.RunNews();
  EXPECT_EQ(seen, (std::vector<std::string>{"key pressed", "controller lost", "exit asked for"}));
  for (const std::thread::id& id : ran_on) EXPECT_EQ(id, window);
  EXPECT_FALSE(link.NewsWaiting());
}

TEST(TickLinkTest, WithoutATicksThreadOrdersAndNewsRunAtOnce) {
  TickLink link;
  int ran = 0;
  link.Order([&] { ++ran; });
  link.Tell([&] { ++ran; });
  EXPECT_EQ(ran, 2);
  {
    // Once the tick's thread has gone, orders run on the caller again.
    TickThread ticks(link);
  }
  link.Order([&] { ++ran; });
  EXPECT_EQ(ran, 3);
}

}  // namespace
}  // namespace qova
