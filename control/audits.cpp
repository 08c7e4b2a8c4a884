/*
 * Turns control states, credit and score readings and crash reports into counts held in memory,
 * and hands snapshots of them to a background writer. Load has to run first, since the counting
 * methods return at once until it has. Look drives the rest: it counts elapsed seconds and new
 * presses, collects a finished write and hands over the next one when due. The loop and the writer
 * share one Write object, which the loop reads back only after its done flag is set. At the end of
 * a run SaveForTheEnd comes first, then Saving is called until it returns false.
 */
#include "control/audits.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "gamemem/game_input.h"
#include "settings/run_log.h"

namespace qova {

namespace {

// Look uses one index for this table and for the rows of held, so the order here has to match
// bound in AuditInputsOf.
constexpr std::array<std::uint64_t AuditCounts::*, 4> kFunctionCounts = {&AuditCounts::coin1, &AuditCounts::coin2,
                                                                         &AuditCounts::start1, &AuditCounts::start2};

void AddInto(AuditRecord& into, const AuditRecord& more) {
  for (const auto& [date, counts] : more.days) into.days[date] += counts;
  into.since += more.since;
}

// `a` less `b`, field by field, never below 0.
AuditCounts Less(const AuditCounts& a, const AuditCounts& b) {
  AuditCounts r;
  for (auto f : {&AuditCounts::coin1, &AuditCounts::coin2, &AuditCounts::credits_used, &AuditCounts::start1,
                 &AuditCounts::start2, &AuditCounts::seconds_on, &AuditCounts::seconds_active,
                 &AuditCounts::new_top_scores, &AuditCounts::game_crashes, &AuditCounts::game_restarts})
    r.*f = a.*f > b.*f ? a.*f - b.*f : 0;
  return r;
}

}  // namespace

AuditInputs AuditInputsOf(const SettingsRecord& s, const KeyStates& keys, const JoystickState* pad,
                          const JoystickState* pad2, std::array<bool, 2> pad_moves) {
  auto on = [](const JoystickState* p, std::int32_t button) { return p && JoyButtonHeld(*p, button); };
  auto by_button = [&](std::int32_t button) { return on(pad, button) || on(pad2, button); };
  // Coin 2's controls only where they are not coin 1's as well.
  const struct {
    std::int32_t key, button;
  } bound[] = {{s.KeyC1, s.JoyC1},
               {s.KeyC2 != s.KeyC1 ? s.KeyC2 : 0, s.JoyC2 != s.JoyC1 ? s.JoyC2 : -1},
               {s.KeyS1, s.JoyS1},
               {s.KeyS2, s.JoyS2}};
  // The game's keys that qova may be pressing now: for a button held, or
  // for another key bound to the game's key (the game's key itself bound
  // to it reaches the game as it is, and qova sends nothing for keys then).
  auto by_other_key = [&](int game_key, std::int32_t a, std::int32_t b) {
    return a != game_key && b != game_key && (Held(keys, a) || Held(keys, b));
  };
  // Both coin functions use the same game key, so a button held for either makes that key's state
  // doubtful for both.
  const bool coin_key = by_button(s.JoyC1) || by_button(s.JoyC2) || by_other_key(kCoinKey, s.KeyC1, s.KeyC2);
  const bool start1_key = by_button(s.JoyS1) || by_other_key(kStart1Key, s.KeyS1, s.KeyS1);
  const bool start2_key = by_button(s.JoyS2) || by_other_key(kStart2Key, s.KeyS2, s.KeyS2);
  AuditInputs in;
  for (std::size_t f = 0; f < std::size(bound); ++f) {
    const std::int32_t key = bound[f].key;
    in.held[f] = {Held(keys, key), on(pad, bound[f].button), on(pad2, bound[f].button)};
    in.key_may_be_ours[f] = (key == kCoinKey && coin_key) || (key == kStart1Key && start1_key) ||
                            (key == kStart2Key && start2_key);
    for (bool h : in.held[f]) in.any = in.any || h;
  }
  in.any = in.any || pad_moves[0] || pad_moves[1];
  for (PlayerUp side : {PlayerUp::kOne, PlayerUp::kTwo}) {
    if (side == PlayerUp::kTwo && !s.Cocktail) break;
    const MoveKeys m = MoveKeysOf(s, side);
    for (std::int32_t key : {m.up, m.down, m.left, m.right, m.jump, m.fix}) in.any = in.any || Held(keys, key);
  }
  return in;
}

void Audits::Load() {
  const std::string path = folder_ + kAuditFile;
  AuditLoad load = ReadAuditRecord(files_, folder_);
  const LocalTime now = clock_.LocalNow();
  AuditRecord record;
  record.since_at = now;
  merge_ = false;
  auto set_aside = [&] {
    Failure failure;
    if (files_.WriteAtomic(folder_ + kAuditSetAside, load.damaged, &failure)) return std::string(", kept as Audits.bad");
    return "; it could not be kept as Audits.bad (" + failure.Text() + ")";
  };
  switch (load.from) {
    case AuditLoad::From::kFile: record = std::move(load.record); break;
    case AuditLoad::From::kNoFile:
      Log(runlog::Event(runlog::kAudits, "no " + path + " yet: a new record begins"));
      break;
    case AuditLoad::From::kBackup:
      record = std::move(load.record);
      Log(runlog::FailureEvent(path + " is damaged (" + load.why + ")" + set_aside() +
                               ": the counts go on from Audits.bak"));
      break;
    case AuditLoad::From::kNothing:
      Log(runlog::FailureEvent(path + " is damaged (" + load.why + ")" + set_aside() +
                               "; Audits.bak holds no record either: the counts start from zero"));
      break;
    case AuditLoad::From::kCannotRead:
      merge_ = true;
      Log(runlog::FailureEvent("could not read " + path + " (" + load.why +
                               "): this run's counts are added to it once it can be read"));
      break;
  }
  // Without the file's record there is no since block to clear yet; the writer carries the request
  // out once it has merged.
  if (!merge_) {
    const FileRead request = files_.Read(folder_ + kAuditClearRequest);
    if (const std::optional<LocalTime> at =
            request.status == ReadStatus::kRead ? ReadClearRequest(request.bytes) : std::nullopt;
        at && ApplyClear(record, *at))
      Log(runlog::Event(runlog::kAudits, "the counts since the last clear were cleared, as the editor asked at " +
                                             StampText(*at)));
  }
  counting_ = now.date;
  Become(std::move(record));
  second_from_ms_ = clock_.NowMs();
  handed_ms_ = second_from_ms_;
  loaded_ = true;
}

AuditRecord Audits::record() const {
  AuditRecord whole{*past_, since_at_, since_};
  // The zero check keeps a date on which nothing was counted from getting an empty row.
  if (counted_ != AuditCounts{}) whole.days[counting_] += counted_;
  return whole;
}

void Audits::Become(AuditRecord whole) {
  // Has to precede the next line, which moves the days out of `whole`.
  lifetime_ = qova::Lifetime(whole);
  past_ = std::make_shared<const Days>(std::move(whole.days));
  // `whole` already includes the current date's counts, so keeping them here would add them twice.
  counted_ = {};
  since_at_ = whole.since_at;
  since_ = whole.since;
}

void Audits::CountOn(const Date& date) {
  // Once a day: the only copy of the rows the loop makes.
  if (counted_ != AuditCounts{}) {
    // A write on the writer's side may still be reading the old map, so the row goes into a copy
    // and the pointer is swapped.
    auto past = std::make_shared<Days>(*past_);
    (*past)[counting_] += counted_;
    past_ = std::move(past);
    counted_ = {};
  }
  counting_ = date;
}

void Audits::Add(std::uint64_t AuditCounts::*field, std::uint64_t n) {
  // Checking the date at each count puts the first one after midnight in the new date's row.
  if (const Date today = clock_.LocalNow().date; today != counting_) CountOn(today);
  counted_.*field += n;
  since_.*field += n;
  lifetime_.*field += n;
  ++changes_;
}

void Audits::Look(const AuditInputs& inputs) {
  if (!loaded_) return;
  const std::int64_t now = clock_.NowMs();
  CountSeconds(now);
  for (std::size_t f = 0; f < kFunctionCounts.size(); ++f) {
    if (inputs.key_may_be_ours[f]) key_ours_until_ms_[f] = now + kOwnKeyMs;
    for (std::size_t s = 0; s < inputs.held[f].size(); ++s) {
      if (!inputs.held[f][s] || last_.held[f][s]) continue;
      // A key qova may hold itself is followed, never counted.
      if (s == static_cast<std::size_t>(AuditSource::kKeyboard) && now < key_ours_until_ms_[f]) continue;
      Add(kFunctionCounts[f]);
      event_since_hand_ = true;
    }
  }
  active_in_second_ = active_in_second_ || inputs.any;
  // Kept for suppressed keys too: a button seen at 1000 blocks the keyboard until 1100, and a key
  // first seen at 1080 is still no press at 1120, because it was already held.
  last_ = inputs;
  WriteIfDue(now);
}

void Audits::CountSeconds(std::int64_t now_ms) {
  // A late look catches up: after 3400 ms it adds three seconds on, at most one of them active,
  // and leaves 400 ms for the next look.
  while (now_ms - second_from_ms_ >= 1000) {
    Add(&AuditCounts::seconds_on);
    if (active_in_second_) Add(&AuditCounts::seconds_active);
    active_in_second_ = false;
    second_from_ms_ += 1000;
  }
}

void Audits::Credits(std::int16_t credits) {
  if (!loaded_) return;
  // Free play's refill, and a coin, raise it: no credit used.
  if (credits_ && credits < *credits_) {
    // A fall from 5 to 3 adds 2; the first reading after a load or crash only sets the starting
    // point.
    Add(&AuditCounts::credits_used, static_cast<std::uint64_t>(*credits_ - credits));
    event_since_hand_ = true;
  }
  credits_ = credits;
}

void Audits::Scores(std::int32_t high_score, std::int32_t player1, std::int32_t player2) {
  if (!loaded_) return;
  const int above = player1 > high_score || player2 > high_score ? (player1 >= player2 ? 1 : 2) : 0;
  if (above && above != beating_) {
    Add(&AuditCounts::new_top_scores);
    event_since_hand_ = true;
  }
  // Equal scores keep the mark: if the top score follows player 1 to 1200, a rise to 1250 is not
  // counted again.
  if (above) beating_ = above;
  // A new game: both scores below the top score again.
  else if (std::max(player1, player2) < high_score) beating_ = 0;
}

void Audits::GameGone() {
  // A restarted game showing 0 after 3 credits would otherwise count as 3 used.
  credits_.reset();
  beating_ = 0;
}

void Audits::GameCrashed() {
  if (!loaded_) return;
  Add(&AuditCounts::game_crashes);
  event_since_hand_ = true;
}

void Audits::GameRestarted() {
  if (!loaded_) return;
  Add(&AuditCounts::game_restarts);
  event_since_hand_ = true;
}

void Audits::ClearSince() {
  if (!loaded_) return;
  since_ = {};
  since_at_ = clock_.LocalNow();
  ++changes_;
  event_since_hand_ = true;
  Log(runlog::Event(runlog::kAudits, "the counts since the last clear were cleared from the service menu at " +
                                         StampText(since_at_)));
}

void Audits::WriteIfDue(std::int64_t now_ms) {
  Collect();
  if (writing_ || (changes_ == handed_changes_ && !retry_)) return;
  // An event goes out at once, while passing seconds and retries wait until kWriteEveryMs has gone
  // by since the last hand-over.
  if (event_since_hand_ || now_ms - handed_ms_ >= kWriteEveryMs) Hand();
}

void Audits::SaveForTheEnd() {
  if (!loaded_) return;
  const std::int64_t now = clock_.NowMs();
  CountSeconds(now);
  // The part of a second the run ended in, to the nearest second.
  if (now - second_from_ms_ >= 500) {
    // With 600 ms left over a whole second is added, with 400 ms none.
    Add(&AuditCounts::seconds_on);
    if (active_in_second_) Add(&AuditCounts::seconds_active);
  }
  second_from_ms_ = now;
  active_in_second_ = false;
  Collect();
  // The write under way holds an older snapshot, so the last one is left for Saving to hand over.
  if (writing_) end_pending_ = true;
  else if (changes_ != handed_changes_ || retry_) Hand();
}

bool Audits::Saving() {
  Collect();
  if (!writing_ && end_pending_) {
    end_pending_ = false;
    if (changes_ != handed_changes_ || retry_) Hand();
  }
  return writing_ != nullptr;
}

void Audits::Hand() {
  auto write = std::make_shared<Write>();
  write->past = past_;
  write->counting = counting_;
  write->counted = counted_;
  write->record.since_at = since_at_;
  write->record.since = since_;
  write->merge = merge_;
  // Taken with the snapshot: a count made while the writer works makes the two differ again and
  // leads to another write.
  handed_changes_ = changes_;
  event_since_hand_ = false;
  retry_ = false;
  handed_ms_ = clock_.NowMs();
  writing_ = write;
  files_.WriteLater([write, folder = folder_](FilePort& files) {
    AuditRecord& record = write->record;
    record.days = *write->past;
    if (write->counted != AuditCounts{}) record.days[write->counting] += write->counted;
    write->past.reset();
    if (write->merge) {
      const AuditLoad found = ReadAuditRecord(files, folder);
      // Writing now would replace the file's counts with this run's alone, so nothing is saved and
      // Collect asks for a retry.
      if (found.from == AuditLoad::From::kCannotRead) {
        write->failure = {"Could not read " + folder + kAuditFile, found.why};
        // Set on this path too, or writing_ would stay occupied and no later write could start.
        write->done.store(true, std::memory_order_release);
        return;
      }
      AuditRecord base = found.record;
      if (found.from == AuditLoad::From::kNoFile || found.from == AuditLoad::From::kNothing)
        base = AuditRecord{{}, record.since_at, {}};
      if (!found.damaged.empty()) files.WriteAtomic(folder + kAuditSetAside, found.damaged, nullptr);
      // Kept without this run's counts, because Collect adds the newer ones in memory to it.
      write->base = base;
      AddInto(base, record);
      record = std::move(base);
    }
    // A clear the editor asked for, carried out once.
    const FileRead request = files.Read(folder + kAuditClearRequest);
    if (const std::optional<LocalTime> at =
            request.status == ReadStatus::kRead ? ReadClearRequest(request.bytes) : std::nullopt) {
      const AuditCounts before = record.since;
      if (ApplyClear(record, *at)) {
        write->cleared = at;
        write->since_before = before;
      }
    }
    write->saved = WriteAuditRecord(files, folder, record, &write->failure);
    // Has to be the last step: the release pairs with the acquire in Collect, which then reads the
    // other fields without a lock.
    write->done.store(true, std::memory_order_release);
  });
  Collect();
}

void Audits::Collect() {
  if (!writing_ || !writing_->done.load(std::memory_order_acquire)) return;
  const std::shared_ptr<Write> write = std::move(writing_);
  writing_.reset();
  const std::string path = folder_ + kAuditFile;
  if (write->base) {
    // The file's record joins this run's counts.
    merge_ = false;
    // From here the file's counts are part of the record in memory, even if the save failed, so
    // later writes must not add them again.
    AuditRecord joined = *write->base;
    AddInto(joined, record());
    Become(std::move(joined));
    Log(runlog::Event(runlog::kAudits, path + " could be read: this run's counts are added to it"));
  }
  if (write->cleared) {
    // Subtracting keeps what was counted after the hand-over. With 10 coins in the file and 2 in
    // the run, the writer clears 12; if the run has reached 3 by now, 13 less 12 leaves 1. This
    // relies on the join above coming first.
    since_ = Less(since_, write->since_before);
    since_at_ = *write->cleared;
    Log(runlog::Event(runlog::kAudits, "the counts since the last clear were cleared, as the editor asked at " +
                                           StampText(*write->cleared)));
  }
  if (!write->saved) {
    retry_ = true;
    // A failure that repeats with the same text is logged once, not at each retry.
    if (write->failure.Text() != last_failure_)
      Log(runlog::FailureEvent(write->failure.Text() + "; the counts are kept and written again within a second"));
    last_failure_ = write->failure.Text();
    return;
  }
  if (!last_failure_.empty()) Log(runlog::Event(runlog::kAudits, path + " is written again"));
  last_failure_.clear();
}

}  // namespace qova
