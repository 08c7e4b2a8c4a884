// qova.log's writer on its thread, against the real file system: lines
// from any thread reach the file whole and in each thread's order, the log
// rolls over at its bound, and the program's end finds its lines written.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/base.h"
#include "platform/win32/file_log.h"

namespace qova::win32 {
namespace {

class FileLogTest : public ::testing::Test {
 protected:
  FileLogTest() {
    char temp[MAX_PATH];
    ::GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "qova-log-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(folder_.c_str(), nullptr);
  }
  ~FileLogTest() override {
    for (const char* name : {"qova.log", "qova.log.1"}) ::DeleteFileA(Path(name).c_str());
    ::RemoveDirectoryA(folder_.c_str());
  }
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
  // The events of a log file, the time and process taken off each line;
  // "<not whole>" for a line that is not.
  std::vector<std::string> Events(const std::string& name) const {
    const std::string text = ReadWholeFile(Path(name), 1 << 22).value_or("");
    std::vector<std::string> events;
    const std::string mark = "] ";
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      const std::size_t event = line.find(mark);
      events.push_back(end == std::string::npos || event == std::string::npos ? "<not whole>"
                                                                              : line.substr(event + mark.size()));
      at = end == std::string::npos ? text.size() : end + 2;
    }
    return events;
  }

  std::string folder_;
};

TEST_F(FileLogTest, LinesFromEveryThreadReachTheFileWholeAndInEachThreadsOrder) {
  constexpr int kThreads = 4, kLines = 300;
  FileLog log(Path("qova.log"));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log.Write("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(log.WaitWritten(5000));
  EXPECT_TRUE(log.Written());
  const std::vector<std::string> events = Events("qova.log");
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const std::string& e : events) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(e.c_str(), "thread %d line %d", &t, &i), 2) << e;
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++) << e;
  }
}

TEST_F(FileLogTest, TheLogRollsOverAtItsBoundWithEveryLineWhole) {
  constexpr std::uint64_t kBound = 4000;
  constexpr int kLines = 200;
  {
    FileLog log(Path("qova.log"), kBound);
    for (int i = 0; i < kLines; ++i) log.Write("line " + std::to_string(i));
    ASSERT_TRUE(log.WaitWritten(5000));
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(::GetFileAttributesExA(Path("qova.log").c_str(), GetFileExInfoStandard, &data));
  EXPECT_LE(data.nFileSizeLow, kBound);
  const std::vector<std::string> older = Events("qova.log.1"), newer = Events("qova.log");
  ASSERT_FALSE(older.empty()) << "rolled over";
  ASSERT_FALSE(newer.empty());
  EXPECT_EQ(newer.back(), "line " + std::to_string(kLines - 1));
  // The older file ends with the line just before the newer one begins.
  int last_older = -1, first_newer = -1;
  ASSERT_EQ(std::sscanf(older.back().c_str(), "line %d", &last_older), 1) << older.back();
  ASSERT_EQ(std::sscanf(newer.front().c_str(), "line %d", &first_newer), 1) << newer.front();
  EXPECT_EQ(first_newer, last_older + 1);
}

TEST_F(FileLogTest, TheProgramsEndFindsItsLastLinesInTheFile) {
  {
    FileLog log(Path("qova.log"));
    for (int i = 0; i < 50; ++i) log.Write("line " + std::to_string(i));
  }
  const std::vector<std::string> events = Events("qova.log");
  ASSERT_EQ(events.size(), 50u);
  EXPECT_EQ(events.back(), "line 49");
}

}  // namespace
}  // namespace qova::win32
