// The queue of qova.log's lines between the threads that write them and
// the log's writer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "settings/log_queue.h"

namespace qova {
namespace {

TEST(LogQueueTest, EachThreadsLinesReachTheWriterInTheirOrderAndAllOfThem) {
  struct Case {
    int threads, lines_each;
  } cases[] = {{1, 1000}, {4, 500}, {8, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads");
    LogQueue queue;
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < c.threads; ++t)
      writers.emplace_back([&, t] {
        for (int i = 0; i < c.lines_each; ++i) queue.Hand(std::to_string(t) + " " + std::to_string(i));
        ++done;
      });
    // The log's writer, taking what there is as the others go on.
    std::vector<std::string> taken;
    while (done < c.threads || queue.Waiting()) {
      const std::vector<std::string> lines = queue.Take();
      taken.insert(taken.end(), lines.begin(), lines.end());
      queue.Written(lines.size());
    }
    for (std::thread& w : writers) w.join();
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(c.threads * c.lines_each));
    std::vector<int> next(static_cast<std::size_t>(c.threads), 0);
    for (const std::string& line : taken) {
      const int t = std::stoi(line.substr(0, line.find(' ')));
      ASSERT_EQ(std::stoi(line.substr(line.find(' ') + 1)), next[static_cast<std::size_t>(t)]++) << line;
    }
    EXPECT_TRUE(queue.AllWritten());
  }
}

TEST(LogQueueTest, WrittenOnlyOnceTheWriterHasWrittenEveryLineHanded) {
  LogQueue queue;
  EXPECT_TRUE(queue.AllWritten()) << "nothing handed";
  queue.Hand("a");
  queue.Hand("b");
  EXPECT_FALSE(queue.AllWritten());
  const std::vector<std::string> first = queue.Take();
  EXPECT_EQ(first, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(queue.AllWritten()) << "taken, not yet written";
  queue.Hand("c");
  queue.Written(first.size());
  EXPECT_FALSE(queue.AllWritten()) << "c is still waiting";
  EXPECT_EQ(queue.Take(), std::vector<std::string>{"c"});
  queue.Written(1);
  EXPECT_TRUE(queue.AllWritten());
}

TEST(LogQueueTest, AStuckWriterKeepsTheOldestLinesAndLosesTheRest) {
  LogQueue queue;
  const std::size_t handed = LogQueue::kMaxWaiting + 10;
  for (std::size_t i = 0; i < handed; ++i) queue.Hand(std::to_string(i));
  EXPECT_EQ(queue.lost(), 10u);
  const std::vector<std::string> lines = queue.Take();
  ASSERT_EQ(lines.size(), LogQueue::kMaxWaiting);
  EXPECT_EQ(lines.front(), "0");
  EXPECT_EQ(lines.back(), std::to_string(LogQueue::kMaxWaiting - 1));
  queue.Written(lines.size());
  EXPECT_TRUE(queue.AllWritten()) << "a lost line is waited for by nobody";
}

}  // namespace
}  // namespace qova
