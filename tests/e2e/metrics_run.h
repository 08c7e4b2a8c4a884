// The cabinet of the metrics' Wine tests: qova started with qova.prom going
// to a folder of the test's choice, and the file's samples as a test reads them.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {

inline std::vector<std::string> PromLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  return lines;
}

inline bool Holds(const std::string& text, const std::string& sample) {
  const std::vector<std::string> lines = PromLines(text);
  return std::find(lines.begin(), lines.end(), sample) != lines.end();
}

// The wall clock as Windows gives it, in seconds since 1970.
inline long long UnixNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<long long>(ticks / 10000000) - 11644473600LL;
}

inline long long SampleValue(const std::string& text, const std::string& name) {
  for (const std::string& line : PromLines(text))
    if (line.rfind(name + " ", 0) == 0) return std::atoll(line.c_str() + name.size() + 1);
  return -1;
}

class MetricsRun : public CabinetTest {
 protected:
  // Starts qova with qova.prom going to `folder`, and waits for the game.
  void Start(const std::string& folder) {
    cfg.at(SettingsField::MetricsFolder) = folder;
    cfg.at(SettingsField::ExtraLives) = " 5 ";
    cab.Write("qova.cfg", cfg.Bytes());
    qova = cab.StartQova();
    ASSERT_NE(qova, nullptr);
    game = WaitForAttachedGame(5);
    ASSERT_TRUE(game) << "the game was not attached";
  }
  // Escape on the backdrop, and qova's orderly end.
  void End() {
    ASSERT_TRUE(KeysToMainWindow("Escape"));
    ASSERT_TRUE(Ends(qova, 20000));
    EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  }
  HANDLE qova = nullptr;
  Game game;
};

}  // namespace qova::e2e
