// The fleet's metrics as Prometheus sees them (run by prometheus_test.sh,
// which starts the real node_exporter and Prometheus on 127.0.0.1): the
// coin a player inserts at the cabinet, through node_exporter's textfile
// collector reading what qova writes under Wine, as Prometheus's HTTP API
// gives it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "tests/e2e/metrics_run.h"

namespace qova::e2e {
namespace {

// One plain HTTP/1.0 GET to 127.0.0.1:`port`; the whole answer, or empty.
std::string HttpGet(const std::string& port, const std::string& target) {
  WSADATA wsa;
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return {};
  std::string answer;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo("127.0.0.1", port.c_str(), &hints, &found) == 0) {
    const SOCKET s = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    DWORD timeout_ms = 5000;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
    if (s != INVALID_SOCKET && ::connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0) {
      const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
      if (::send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
        char buf[4096];
        for (int got; (got = ::recv(s, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<std::size_t>(got));
      }
    }
    if (s != INVALID_SOCKET) ::closesocket(s);
    ::freeaddrinfo(found);
  }
  ::WSACleanup();
  return answer;
}

// Prometheus's last answer, for the messages of a failed wait.
std::string last_answer;

// The value Prometheus's HTTP API gives for the instant query `query`, whose
// result must be one sample; empty when it gives none.
std::string Query(const std::string& port, const std::string& query) {
  std::string encoded;
  for (const unsigned char c : query) {
    if (std::isalnum(c) || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  const std::string answer = HttpGet(port, "/api/v1/query?query=" + encoded);
  last_answer = answer.substr(answer.find("\r\n\r\n") == std::string::npos ? 0 : answer.find("\r\n\r\n") + 4);
  // {"status":"success","data":{"resultType":"vector","result":[{"metric":{...},"value":[1.7e9,"1"]}]}}
  if (answer.find("\"status\":\"success\"") == std::string::npos) return {};
  const std::size_t value = answer.find("\"value\":[");
  if (value == std::string::npos || answer.find("\"value\":[", value + 1) != std::string::npos) return {};
  const std::size_t open = answer.find(",\"", value);
  const std::size_t close = answer.find('"', open + 2);
  if (open == std::string::npos || close == std::string::npos) return {};
  return answer.substr(open + 2, close - open - 2);
}

// An environment variable in UTF-8: the folder's name is not in any code page.
std::string Env(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD n = ::GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? Utf8(value) : std::string();
}

class Prometheus : public MetricsRun {};

TEST_F(Prometheus, SeesTheCoinTheCabinetCounted) {
  // The folder node_exporter's textfile collector reads, as a Unix path:
  // qova reaches it through Wine's drive Z:.
  const std::string unix_folder = Env(L"QOVA_TEXTFILE_DIR"), port = Env(L"QOVA_PROMETHEUS_PORT");
  ASSERT_FALSE(unix_folder.empty() || port.empty()) << "run by prometheus_test.sh";
  std::string folder = "Z:" + unix_folder;
  std::replace(folder.begin(), folder.end(), '/', '\\');
  const std::string prom = folder + "\\qova.prom";
  Start(folder);
  const std::string cabinet = "{instance=\"wine-cabinet\",job=\"cabinets\"}";
  // Scraped through node_exporter: qova runs, its game too.
  ASSERT_TRUE(WaitFor([&] { return Query(port, "qova_game_running" + cabinet) == "1"; }, 30000))
      << last_answer << "\n" << ReadFileBytes(prom);
  EXPECT_EQ(Query(port, "qova_running" + cabinet), "1") << last_answer;
  ASSERT_EQ(Query(port, "qova_coins_total{coin=\"1\"}"), "0") << "the cabinet's first coin is yet to come: " << last_answer;

  // A coin, as a player inserts it: the coin key on the cabinet.
  ::SetForegroundWindow(game.window);
  ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == game.window; }, 3000));
  ASSERT_TRUE(XKeyTo(game.window, "c"));
  ASSERT_TRUE(WaitFor([&] { return Holds(ReadFileBytes(prom), "qova_coins_total{coin=\"1\"} 1"); }, 5000))
      << ReadFileBytes(prom);
  EXPECT_TRUE(WaitFor([&] { return Query(port, "qova_coins_total{coin=\"1\"}") == "1"; }, 30000)) << last_answer;
  // For promtool check metrics, as qova keeps it during play.
  WriteFileBytes(folder + "\\..\\running.txt", ReadFileBytes(prom));

  End();
  EXPECT_TRUE(WaitFor([&] { return Query(port, "qova_running" + cabinet) == "0"; }, 30000)) << last_answer;
  EXPECT_EQ(Query(port, "qova_coins_total{coin=\"1\"}"), "1") << "the count stays after the end: " << last_answer;
}

}  // namespace
}  // namespace qova::e2e
