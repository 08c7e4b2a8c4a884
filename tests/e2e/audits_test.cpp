// The operator's audits in a real run: coins, a start and credits in
// Audits.csv soon after they happen, kept when qova is killed, and a damaged
// file set aside with the counts going on from its backup.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/setup_design.h"
#include "settings/audit_file.h"
#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

namespace cell = standin::cell;

constexpr std::int16_t kLives = 5;
// The run writes the file within a second of a change; Wine under load is
// given a little more.
constexpr int kOnDiskMs = 2500;

bool X(const std::string& arguments) { return RunUnix("/usr/bin/xdotool " + arguments); }

class AuditsRun : public CabinetTest {
 protected:
  void SetUp() override {
    CabinetTest::SetUp();
    cfg.at(SettingsField::ExtraLives) = " 5 ";
  }
  void TearDown() override {
    X("keyup c keyup 1");
    CabinetTest::TearDown();
  }
  // qova started with a word on its command line for pkill, its game
  // attached and in front.
  Game Start() {
    cab.Write("qova.cfg", cfg.Bytes());
    qova = cab.StartQova(marker);
    Game g = WaitForAttachedGame(kLives);
    if (!g) return g;
    ::SetForegroundWindow(g.window);
    EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == g.window; }, 3000));
    return g;
  }
  std::optional<AuditRecord> OnDisk() const { return ReadAuditFile(cab.Read("Audits.csv")); }
  // Today's row, as the file holds it now.
  std::optional<AuditCounts> Today() const {
    const std::optional<AuditRecord> record = OnDisk();
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    if (!record) return std::nullopt;
    const auto row = record->days.find(Date{t.wYear, t.wMonth, t.wDay});
    return row == record->days.end() ? AuditCounts{} : row->second;
  }
  bool Holds(const std::function<bool(const AuditCounts&)>& wanted, int ms = kOnDiskMs) {
    return WaitFor([&] {
      const std::optional<AuditCounts> today = Today();
      return today && wanted(*today);
    }, ms);
  }
  void Kill() {
    ASSERT_TRUE(RunUnix("/bin/sh -c \"pkill -9 -f 'qova.exe " + marker + "$'\""));
    ASSERT_TRUE(Ends(qova, 10000));
  }

  // A word no other process has on its command line, for pkill to find.
  const std::string marker = cab.unique_name();
  HANDLE qova = nullptr;
};

TEST_F(AuditsRun, CoinsAStartAndCreditsPlayedAreInTheFileWithinASecond) {
  Game g = Start();
  ASSERT_TRUE(g);
  ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 3));
  ASSERT_TRUE(Holds([](const AuditCounts& c) { return c.seconds_on >= 1; })) << cab.Read("Audits.csv");
  ASSERT_TRUE(X("key c"));
  ASSERT_TRUE(Holds([](const AuditCounts& c) { return c.coin1 == 1; })) << cab.Read("Audits.csv");
  ASSERT_TRUE(X("key c"));
  ASSERT_TRUE(X("key 1"));
  ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 1));
  EXPECT_TRUE(Holds([](const AuditCounts& c) { return c.coin1 == 2 && c.start1 == 1 && c.credits_used == 2; }))
      << cab.Read("Audits.csv");
  const std::optional<AuditRecord> record = OnDisk();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->since.coin1, 2u) << "the since block counts alike";
  EXPECT_EQ(record->since.coin2, 0u) << "C is bound to both coins: it is coin 1's";
  EXPECT_EQ(cab.Read("Audits.csv").rfind(std::string(kAuditHeader) + "\r\n", 0), 0u);

  // The orderly end writes the last second too, and the file still reads.
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Ends(qova, 15000));
  const std::optional<AuditRecord> last = OnDisk();
  ASSERT_TRUE(last) << cab.Read("Audits.csv");
  EXPECT_EQ(last->since.coin1, 2u);
  EXPECT_GE(last->since.seconds_on, record->since.seconds_on);
}

TEST_F(AuditsRun, QovaKilledRightAfterACoinKeepsItAndTheNextRunCountsOn) {
  Game g = Start();
  ASSERT_TRUE(g);
  ASSERT_TRUE(X("key c"));
  ASSERT_TRUE(Holds([](const AuditCounts& c) { return c.coin1 == 1; })) << cab.Read("Audits.csv");
  Kill();
  ASSERT_TRUE(Today());
  EXPECT_EQ(Today()->coin1, 1u) << cab.Read("Audits.csv");
  EXPECT_FALSE(FileExists(cab.Path("Audits.csv.new")));

  // The next run takes over the game left behind and goes on from the file.
  Cabinet::KillGames();
  Game next = Start();
  ASSERT_TRUE(next);
  ASSERT_TRUE(X("key c"));
  EXPECT_TRUE(Holds([](const AuditCounts& c) { return c.coin1 == 2; })) << cab.Read("Audits.csv");
  ::PostMessageA(next.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 15000));
}

TEST_F(AuditsRun, ADamagedFileIsSetAsideAndTheCountsGoOnFromTheBackup) {
  const std::string older = std::string(kAuditHeader) +
                            "\r\n2026-12-14,7,1,5,3,0,3600,1200,1,0,0\r\nsince 2026-12-01 08:00:00,7,1,5,3,0,3600,1200,1,0,0\r\n";
  const std::string damaged = std::string(kAuditHeader) + "\r\n2026-12-14,7,1,5,3,0,36";
  cab.Write("Audits.csv", damaged);
  cab.Write("Audits.bak", older);
  Game g = Start();
  ASSERT_TRUE(g);
  EXPECT_EQ(cab.Read("Audits.bad"), damaged) << "kept as it was";
  EXPECT_TRUE(Logged("is damaged (line 2 has 7 fields, not 11), kept as Audits.bad: the counts go on from Audits.bak"))
      << cab.Read("qova.log");
  ASSERT_TRUE(X("key c"));
  ASSERT_TRUE(Holds([](const AuditCounts& c) { return c.coin1 == 1; })) << cab.Read("Audits.csv");
  const std::optional<AuditRecord> record = OnDisk();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->days.at({2026, 12, 14}).coin1, 7u) << "the older days are there";
  EXPECT_EQ(Lifetime(*record).coin1, 8u);
  EXPECT_EQ(record->since.coin1, 8u);
  EXPECT_EQ(record->since_at, (LocalTime{{2026, 12, 1}, 8, 0, 0}));
  EXPECT_EQ(cab.Read("Audits.bak"), older) << "the damaged file never takes the backup's place";
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 15000));
}

TEST_F(AuditsRun, TheEditorShowsTodaysCountsFromARunAndClearEmptiesOnlyTheSinceBlock) {
  // Escape closes the audits' window below: with Lockdown on (as the tests'
  // qova.cfg has it) the cabinet's own editor in front takes every key.
  Game g = Start();
  ASSERT_TRUE(g);
  ASSERT_TRUE(X("key c"));
  ASSERT_TRUE(Holds([](const AuditCounts& c) { return c.coin1 == 1; })) << cab.Read("Audits.csv");
  ASSERT_TRUE(X("key c"));
  ASSERT_TRUE(Holds([](const AuditCounts& c) { return c.coin1 == 2; })) << cab.Read("Audits.csv");

  // The cabinet's own editor, opened during the run.
  HANDLE editor = cab.StartQova("-settings");
  ASSERT_TRUE(editor);
  HWND form = WaitForTopLevel(::GetProcessId(editor), editor::kSettingsCaption);
  ASSERT_TRUE(form);
  ::PostMessageA(::GetDlgItem(form, editor::kOpenAudits.id), BM_CLICK, 0, 0);
  HWND audits = WaitForTopLevel(::GetProcessId(editor), editor::kAuditsCaption);
  ASSERT_TRUE(audits);
  auto cell = [&](int row, int column) { return TextOf(::GetDlgItem(audits, editor::AuditCellId(row, column))); };
  constexpr int kCoins1 = 1, kCredits = 3, kTimeOn = 6, kToday = 1, kSince = 5, kLifetime = 6;
  EXPECT_EQ(cell(kCoins1, 0), "Coins (chute 1)");
  EXPECT_EQ(cell(0, kToday), "Today");
  EXPECT_EQ(cell(kCoins1, kToday), "2");
  EXPECT_EQ(cell(kCoins1, kSince), "2");
  EXPECT_EQ(cell(kCoins1, kLifetime), "2");

  // It follows the run.
  ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 3));
  ASSERT_TRUE(Holds([](const AuditCounts& c) { return c.seconds_on >= 2; }));
  ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 1));
  EXPECT_TRUE(WaitFor([&] { return cell(kCredits, kToday) == "2"; }, 5000)) << cell(kCredits, kToday);
  EXPECT_NE(cell(kTimeOn, kToday), "0:00:00");

  // Clear, answered once.
  ::PostMessageA(::GetDlgItem(audits, editor::kAuditsClear.id), BM_CLICK, 0, 0);
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = ::FindWindowA("#32770", editor::kAuditsCaption)) != nullptr; }, 10000));
  EXPECT_NE(MessageBoxText(box).find("Clear the counts since"), std::string::npos) << MessageBoxText(box);
  ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, IDYES)));
  EXPECT_TRUE(WaitFor([&] { return cell(kCoins1, kSince) == "0"; }, 5000)) << cell(kCoins1, kSince);
  EXPECT_EQ(cell(kCoins1, kToday), "2") << "today stays";
  EXPECT_EQ(cell(kCoins1, kLifetime), "2") << "lifetime stays";

  // The run carries the clear out in Audits.csv; the days stay.
  EXPECT_TRUE(WaitFor([&] {
    const std::optional<AuditRecord> record = OnDisk();
    return record && record->since.coin1 == 0 && record->since.credits_used == 0 && Lifetime(*record).coin1 == 2;
  }, kOnDiskMs)) << cab.Read("Audits.csv") << cab.Read("Audits.clear") << cab.Read("qova.log");
  EXPECT_TRUE(WaitFor([&] { return Logged("audits: the counts since the last clear were cleared, as the editor asked at "); },
                      3000))
      << cab.Read("qova.log");
  EXPECT_TRUE(Holds([](const AuditCounts& c) { return c.coin1 == 2 && c.credits_used == 2; }));

  // Escape closes it, as a dialog's.
  ASSERT_TRUE(XKeyTo(audits, "Escape"));
  EXPECT_TRUE(WaitFor([&] { return !::IsWindow(audits); }, 5000));

  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(Ends(editor, 10000));
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 15000));
}

}  // namespace
}  // namespace qova::e2e
