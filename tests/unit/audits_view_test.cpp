// The editor's audits window, its model: the periods of the table, the
// times as an operator reads them, the file read while a run writes it, the
// clear of the since block and the copy for a USB stick.
#include "editor/audits_view.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "editor/setup_design.h"
#include "settings/audit_file.h"

namespace qova::editor {
namespace {

const std::string kFolder = "C:\\cab";
const std::string kCsv = kFolder + "\\Audits.csv";
const std::string kHeader(kAuditHeader);

// Coins on 2026-12-16 (today), -15, -10, -09, 2026-11-18 (the 29th day back) and 2026-11-16 (the
// 31st); the since block from 2026-12-10.
const std::string kFile = kHeader + "\r\n" +
                          "2026-11-16,1000,0,0,0,0,0,0,0,0,0\r\n"
                          "2026-11-18,100,0,0,0,0,0,0,0,0,0\r\n"
                          "2026-12-09,10,0,0,0,0,0,0,0,0,0\r\n"
                          "2026-12-10,1,2,3,4,5,3723,60,1,1,1\r\n"
                          "2026-12-15,20,0,0,0,0,0,0,0,0,0\r\n"
                          "2026-12-16,300,0,0,0,0,90000,0,0,0,0\r\n"
                          "since 2026-12-10 09:30:00,321,2,3,4,5,93723,60,1,1,1\r\n";

TEST(AuditsView, EachPeriodSumsItsDays) {
  const std::optional<AuditRecord> record = ReadAuditFile(kFile);
  ASSERT_TRUE(record);
  const AuditsView v = ViewOf(record, {2026, 12, 16});
  EXPECT_EQ(v.columns, (std::array<std::string, kAuditPeriods>{"Today", "Yesterday", "Last 7 days", "Last 30 days",
                                                               "Since\n2026-12-10", "Lifetime"}));
  EXPECT_EQ(v.cells[0], (std::array<std::string, kAuditPeriods>{"300", "20", "321", "431", "321", "1431"}))
      << "the last 30 days begin on 2026-11-17";
  EXPECT_EQ(v.cells[1][5], "2");
  EXPECT_EQ(v.cells[5], (std::array<std::string, kAuditPeriods>{"25:00:00", "0:00:00", "26:02:03", "26:02:03",
                                                               "26:02:03", "26:02:03"}))
      << "Time on";
  EXPECT_EQ(v.cells[6][5], "0:01:00") << "Time in use";
  EXPECT_EQ(kAuditRowNames[0], std::string("Coins (chute 1)"));
  EXPECT_TRUE(v.can_clear);
  // Across a month's end and a leap day.
  const AuditsView march = ViewOf(ReadAuditFile(kHeader + "\r\n2028-02-29,5,0,0,0,0,0,0,0,0,0\r\n"
                                                          "2028-03-01,7,0,0,0,0,0,0,0,0,0\r\n"
                                                          "since 2028-01-01 00:00:00,12,0,0,0,0,0,0,0,0,0\r\n"),
                                  {2028, 3, 1});
  EXPECT_EQ(march.cells[0][1], "5") << "yesterday was the 29th";
  EXPECT_EQ(march.cells[0][2], "12");
}

TEST(AuditsView, TimesAsHoursMinutesAndSeconds) {
  const struct {
    std::uint64_t seconds;
    const char* text;
  } cases[] = {{0, "0:00:00"}, {59, "0:00:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}, {900000, "250:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

class AuditsBookTest : public ::testing::Test {
 protected:
  fake::FakeSystem sys;
  AuditsBook book{sys, sys, kFolder};
};

TEST_F(AuditsBookTest, TheFileAsTheRunLeavesItAndWhatIsWrongWithIt) {
  EXPECT_TRUE(book.Refresh());
  EXPECT_EQ(book.view().status, "No audits yet: the cabinet's first run makes C:\\cab\\Audits.csv.");
  EXPECT_FALSE(book.view().can_clear);
  EXPECT_EQ(book.view().cells[0][0], "");

  sys.PutFile(kCsv, kFile);
  EXPECT_TRUE(book.Refresh());
  EXPECT_EQ(book.view().status, "Counts since the last clear: from 2026-12-10 09:30:00.");
  EXPECT_EQ(book.view().cells[0][0], "300");
  EXPECT_FALSE(book.Refresh()) << "nothing new";

  // Held by the run's writer for a moment: the table stays.
  sys.Hold(kCsv, 100);
  EXPECT_FALSE(book.Refresh());
  EXPECT_EQ(book.view().cells[0][0], "300");
  sys.now_ms += 100;

  sys.PutFile(kCsv, kHeader + "\r\n2026-12-16,1,2");
  sys.PutFile(kFolder + "\\Audits.bak", kFile);
  EXPECT_TRUE(book.Refresh());
  EXPECT_EQ(book.view().status, "C:\\cab\\Audits.csv is damaged (line 2 has 3 fields, not 11): shown from "
                                "Audits.bak; the next run goes on from it.");
  EXPECT_EQ(book.view().cells[0][0], "300");
  EXPECT_EQ(sys.File(kFolder + "\\Audits.bad"), nullptr) << "the editor changes nothing on disk";
}

TEST_F(AuditsBookTest, ClearAsksTheRunAndShowsTheSinceBlockClearedAtOnce) {
  sys.PutFile(kCsv, kFile);
  sys.local_hour = 18;
  book.Refresh();
  EXPECT_EQ(book.ClearQuestion(),
            "Clear the counts since 2026-12-10 09:30:00?\n\nThe days and the lifetime counts stay as they are.");
  ASSERT_TRUE(book.Clear(nullptr));
  EXPECT_EQ(*sys.File(kFolder + "\\Audits.clear"), "since 2026-12-16 18:00:00\r\n");
  EXPECT_EQ(*sys.File(kCsv), kFile) << "Audits.csv is the run's";
  EXPECT_EQ(book.view().columns[4], "Since\n2026-12-16");
  EXPECT_EQ(book.view().cells[0][4], "0");
  EXPECT_EQ(book.view().cells[5][4], "0:00:00");
  EXPECT_EQ(book.view().cells[0][0], "300") << "today stays";
  EXPECT_EQ(book.view().cells[0][5], "1431") << "lifetime stays";

  sys.writes_fail = true;
  Failure failure;
  EXPECT_FALSE(book.Clear(&failure));
  EXPECT_EQ(failure.Text(), "Could not write C:\\cab\\Audits.clear: Access is denied.");
}

TEST_F(AuditsBookTest, ACopyOfTheFileAsItIsForAUsbStick) {
  Failure failure;
  EXPECT_FALSE(book.SaveCopy("E:\\", &failure));
  EXPECT_EQ(failure.Text(), "Could not read C:\\cab\\Audits.csv: there are no audits yet");
  sys.PutFile(kCsv, kFile);
  const std::optional<std::string> copy = book.SaveCopy("E:\\", &failure);
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, "E:\\Audits 2026-12-16 12-00-00.csv");
  EXPECT_EQ(*sys.File(*copy), kFile);
  EXPECT_TRUE(book.SaveCopy("E:\\cabinet 3", &failure));
  EXPECT_NE(sys.File("E:\\cabinet 3\\Audits 2026-12-16 12-00-00.csv"), nullptr);
}

}  // namespace
}  // namespace qova::editor

namespace qova::editor {
namespace {

TEST(AuditsWindowDesign, EveryCellAndButtonLiesInsideTheWindowAndNoTwoOverlap) {
  std::vector<std::pair<int, Twips>> boxes = {{kAuditsStatus.id, kAuditsStatus.at},
                                              {kAuditsClear.id, kAuditsClear.at},
                                              {kAuditsSaveCopy.id, kAuditsSaveCopy.at},
                                              {kAuditsClose.id, kAuditsClose.at}};
  for (int row = 0; row <= static_cast<int>(kAuditRows); ++row)
    for (int column = 0; column <= static_cast<int>(kAuditPeriods); ++column)
      boxes.push_back({AuditCellId(row, column), AuditCellInWindow(row, column)});
  std::set<int> ids;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Twips& a = boxes[i].second;
    EXPECT_TRUE(ids.insert(boxes[i].first).second) << "id " << boxes[i].first << " twice";
    EXPECT_LE(a.left + a.width, kAuditsClient.width) << boxes[i].first;
    EXPECT_LE(a.top + a.height, kAuditsClient.height) << boxes[i].first;
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const Twips& b = boxes[j].second;
      EXPECT_FALSE(a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
                   b.top < a.top + a.height)
          << boxes[i].first << " and " << boxes[j].first;
    }
  }
}

}  // namespace
}  // namespace qova::editor
