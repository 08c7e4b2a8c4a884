// The operator's README.txt against what it describes: every line of
// qova.cfg from the settings table, every exit code by its meaning, and the
// log's events by their names. A setting, code or event added, changed or
// renamed without the manual fails here.
#include "settings/exit_codes.h"
#include "settings/run_log.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qova {
namespace {

std::vector<std::string> ManualLines() {
  std::ifstream in(QOVA_OPERATOR_MANUAL, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << QOVA_OPERATOR_MANUAL;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The entries of a list in the manual: from the first line after the one
// that begins with `header` to the first empty line, each entry a line
// that `head` matches (its number, then its name or first words) and the
// lines under it, joined by single blanks; its text begins with the name.
struct Entry {
  int number = 0;
  std::string name;
  std::string text;
};
std::vector<Entry> ListAfter(const std::vector<std::string>& lines, const std::string& header,
                             const std::regex& head) {
  std::vector<Entry> entries;
  std::size_t i = 0;
  while (i < lines.size() && lines[i].rfind(header, 0) != 0) ++i;
  EXPECT_LT(i, lines.size()) << "no line begins with \"" << header << "\"";
  for (++i; i < lines.size() && !lines[i].empty(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, head)) {
      entries.push_back({std::stoi(m[1]), m[2], lines[i].substr(static_cast<std::size_t>(m.position(2)))});
    } else {
      EXPECT_FALSE(entries.empty()) << "a line before the list's first entry: " << lines[i];
      if (!entries.empty()) entries.back().text += " " + Trimmed(lines[i]);
    }
  }
  return entries;
}

TEST(OperatorManual, NamesEveryLineOfQovaCfgWithItsDefaultAndRange) {
  const std::vector<Entry> entries =
      ListAfter(ManualLines(), "Line Setting", std::regex(R"( {1,3}(\d+) ([A-Za-z0-9]+) +\S.*)"));
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kSettingsLines));
  for (SettingsField field : kSettingsFields) {
    const Entry& entry = entries[static_cast<std::size_t>(LineOf(field) - 1)];
    SCOPED_TRACE("line " + std::to_string(LineOf(field)) + " " + std::string(NameOf(field)));
    EXPECT_EQ(entry.number, LineOf(field));
    EXPECT_EQ(entry.name, NameOf(field));
    const std::string default_text = Trimmed(LineDefault(field));
    EXPECT_NE(entry.text.find("Default: " + (default_text.empty() ? "empty" : default_text)), std::string::npos)
        << entry.text;
    if (const auto range = RangeOf(field)) {
      EXPECT_NE(entry.text.find(std::to_string(range->low) + " to " + std::to_string(range->high)),
                std::string::npos)
          << entry.text;
    }
  }
}

TEST(OperatorManual, GivesEveryExitCodeByItsMeaning) {
  const std::vector<Entry> entries =
      ListAfter(ManualLines(), "EXIT CODES OF QOVA.EXE", std::regex(R"( {1,3}(\d+)  (\S+).*)"));
  int codes = 0;
  while (!Meaning(static_cast<ExitCode>(codes)).empty()) ++codes;
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(codes));
  for (int code = 0; code < codes; ++code) {
    SCOPED_TRACE("exit code " + std::to_string(code));
    EXPECT_EQ(entries[static_cast<std::size_t>(code)].number, code);
    EXPECT_EQ(entries[static_cast<std::size_t>(code)].text.rfind(Meaning(static_cast<ExitCode>(code)), 0), 0u)
        << entries[static_cast<std::size_t>(code)].text;
  }
}

// A quoted text that begins as an event does ("restart: ...") begins with
// one of the log's names, so the operator can find it in qova.log.
TEST(OperatorManual, QuotesTheLogsEventsByTheirNames) {
  std::ostringstream manual;
  for (const std::string& line : ManualLines()) manual << line << '\n';
  const std::string text = manual.str();
  const std::regex quoted_event(R"re("([a-z][a-z ]{0,20}): )re");
  int quoted = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted_event); it != std::sregex_iterator(); ++it) {
    ++quoted;
    EXPECT_TRUE(runlog::Named((*it)[1].str() + ": ")) << "\"" << (*it)[1] << ":\" is none of qova.log's names";
  }
  EXPECT_GT(quoted, 0);
}

}  // namespace
}  // namespace qova
