// The operator's audits for the whole run: the counts of each local date,
// the block since the operator last cleared it, and the lifetime sum, all
// kept in Audits.csv in the game's folder. Fed by what the run sees: the
// tick's look at the controls and the game's cells, the crash and restart
// path. A tick only counts in memory; the file goes to the file port's
// writer off the loop, within a second of a change and at every end.
//
// Audits.csv has one writer, the run that owns it. The editor's Clear asks
// for the clear in a file of its own (Audits.clear, the moment of the clear),
// which each write here reads and carries out once: a clear can never cost
// a count that a run holds in memory, whoever is writing at the moment.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/poll.h"
#include "ports/ports.h"
#include "settings/audit_counts.h"
#include "settings/audit_file.h"
#include "settings/settings.h"

namespace qova {

// The counted functions and where a control of each can be held.
enum class AuditFunction { kCoin1, kCoin2, kStart1, kStart2 };
enum class AuditSource { kKeyboard, kPad1, kPad2 };

// The controls qova counts, as held at one look.
struct AuditInputs {
  // [function][source]
  std::array<std::array<bool, 3>, 4> held{};
  // The function's key is one of the game's own keys that a button holds
  // now, so qova itself may be holding that key down: its state is no press.
  std::array<bool, 4> key_may_be_ours{};
  // Any game control of either side: a move, jump, fix, coin or start.
  bool any = false;
  bool operator==(const AuditInputs&) const = default;
};

// What the controls are held at one look: `keys` held, the controllers'
// readings (null without one) and whether each one's stick or buttons give
// the game a move now (`pad_moves`). A coin key or button bound to both coin
// controls (the defaults bind C to both) is coin 1's only.
AuditInputs AuditInputsOf(const SettingsRecord& settings, const KeyStates& keys, const JoystickState* pad,
                          const JoystickState* pad2, std::array<bool, 2> pad_moves);

class Audits {
 public:
  // A key of the game's own that a button held is qova's for this long
  // after the button let go: its release may take that long to show.
  static constexpr std::int64_t kOwnKeyMs = 100;
  // While counts change, the file is written at least this often.
  static constexpr std::int64_t kWriteEveryMs = 1000;

  Audits(FilePort& files, ClockPort& clock, LogPort& log) : files_(files), clock_(clock), log_(log) {}
  Audits(const Audits&) = delete;
  Audits& operator=(const Audits&) = delete;

  void Configure(std::string program_folder) { folder_ = std::move(program_folder); }
  // Start-up in game mode: the record from Audits.csv, from Audits.bak when
  // it is damaged (set aside as Audits.bad), or a new one; a clear the
  // editor asked for is carried out. From here on time is counted.
  void Load();
  bool loaded() const { return loaded_; }

  // One tick's look at the controls: a control counts at its press, once
  // however long it is held; a second counts as in use when a control was
  // held in it. Also writes the file when it is due.
  void Look(const AuditInputs& inputs);
  // The game's Credits cell as one tick read it: a decrease is credits used.
  void Credits(std::int16_t credits);
  // The scores as one tick read them: a player passing the top score beats it.
  void Scores(std::int32_t high_score, std::int32_t player1, std::int32_t player2);
  // The game's memory is gone (a crash): what was known of its cells no
  // longer counts.
  void GameGone();
  void GameCrashed();
  void GameRestarted();
  // The operator clears the counts since the last clear from the run (the
  // service menu): at once in memory, in the file with the next write.
  void ClearSince();

  // The end of the run: the last part of a second counts, and the record
  // goes to the writer whether or not a write is under way.
  void SaveForTheEnd();
  // Whether a write handed over has not finished. Never waits.
  bool Saving();

  // The counts of the whole life of the cabinet, the sum of the date rows.
  const AuditCounts& Lifetime() const { return lifetime_; }
  // The whole record as the file will hold it (put together: not for the tick).
  AuditRecord record() const;

 private:
  using Days = std::map<Date, AuditCounts>;
  struct Write {
    // The record as handed over: the writer puts it together.
    std::shared_ptr<const Days> past;
    Date counting;
    AuditCounts counted;
    AuditRecord record;
    // This run's counts only, to be added to the file's once it can be read.
    bool merge = false;
    bool saved = false;
    Failure failure;
    // What the writer found and did: the file's record that the run's
    // counts were added to, a clear carried out, and the since block before it.
    std::optional<AuditRecord> base;
    std::optional<LocalTime> cleared;
    AuditCounts since_before;
    std::string news;
    std::atomic<bool> done{false};
  };
  void Add(std::uint64_t AuditCounts::*field, std::uint64_t n = 1);
  // The record from now on is `whole`.
  void Become(AuditRecord whole);
  // Counts go to `date` from now on: the date counted so far joins the past.
  void CountOn(const Date& date);
  // Whole seconds passed on the run's clock, up to `now_ms`.
  void CountSeconds(std::int64_t now_ms);
  void WriteIfDue(std::int64_t now_ms);
  void Hand();
  void Collect();
  void Log(const std::string& event) { log_.Write(event); }

  FilePort& files_;
  ClockPort& clock_;
  LogPort& log_;
  std::string folder_;
  bool loaded_ = false;
  // Audits.csv could not be read at start: the record holds this run's
  // counts alone, added to the file's by the first write that can read it.
  bool merge_ = false;
  // The record: the dates before the one being counted, shared with the
  // writes handed over and never changed (a write hands over a pointer, not
  // a year of rows), and the counts of the date being counted, which add to
  // its row in `past_`.
  std::shared_ptr<const Days> past_ = std::make_shared<const Days>();
  Date counting_{};
  AuditCounts counted_;
  LocalTime since_at_;
  AuditCounts since_;
  AuditCounts lifetime_;
  // Each count made; what the last write handed over had.
  std::uint64_t changes_ = 0;
  std::uint64_t handed_changes_ = 0;
  bool event_since_hand_ = false;
  // The last write failed: the record goes again, changed or not.
  bool retry_ = false;
  // The end's record waits for the write under way.
  bool end_pending_ = false;
  std::int64_t handed_ms_ = 0;
  std::shared_ptr<Write> writing_;
  std::string last_failure_;
  // The controls as the last look found them.
  AuditInputs last_;
  std::array<std::int64_t, 4> key_ours_until_ms_{};
  // The second being counted: when it began and whether a control was held in it.
  std::int64_t second_from_ms_ = 0;
  bool active_in_second_ = false;
  std::optional<std::int16_t> credits_;
  // The player who last passed the top score, until the scores fall below it.
  int beating_ = 0;
};

}  // namespace qova
