// The news between the tick's thread and the window thread, as each side
// keeps it: the tick's half, what it told last, so that a thing is told once
// per change and not at every tick; the window's half, what it was told
// last, which its passes go on from. Each half is its own thread's alone;
// what goes between them goes through TickPort. Pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "bridge/poll.h"
#include "control/audits.h"
#include "gamemem/high_scores.h"

namespace qova {

class TickNews {
 public:
  // The credits and scores of a whole read, as the audits take them.
  struct Readings {
    std::int16_t credits;
    std::int32_t high_score, player1, player2;
    bool operator==(const Readings&) const = default;
  };

  // The tick's thread's half. Each New… takes what a tick found and says
  // whether it is news: true once per change, and it counts as told from
  // then on.
  class Told {
   public:
    // The run's ticks are over (the exit told, a way out of the service
    // menu taken, or the end asked for): nothing more is told.
    bool over() const { return over_; }
    void End() { over_ = true; }
    // The exit bar's fill (nullopt: no bar). The first is news, a bar of
    // none too, so that the window side starts from what the ticks show.
    bool NewBar(std::optional<double> bar);
    // The controls counted for the audits.
    bool NewControls(const AuditInputs& inputs);
    // The credits and scores of a whole read (null: the read was not
    // whole). A read that is not whole tells nothing, and the whole one
    // after it is told even when it repeats the last.
    std::optional<Readings> NewReadings(const GameReadings* seen);
    // The game's table (nullopt: none read, as before the attachment).
    bool NewTable(const std::optional<HighScoreTable>& table);
    // Whether each player's controller drives ([0] player 1); neither at
    // first.
    bool NewPresence(std::array<bool, 2> present);

   private:
    bool over_ = false;
    std::optional<std::optional<double>> bar_;
    std::optional<AuditInputs> controls_;
    std::optional<Readings> readings_;
    std::optional<HighScoreTable> table_;
    std::array<bool, 2> present_{};
  };

  // The window thread's half: what the ticks told last.
  class Seen {
   public:
    // The ticks run, from the start timer's last look on.
    bool ticks_on() const { return ticks_on_; }
    void TicksBegin() { ticks_on_ = true; }
    // The controls counted, which the passes count the time of play from.
    const std::optional<AuditInputs>& controls() const { return controls_; }
    void SawControls(const AuditInputs& inputs) { controls_ = inputs; }
    // The game's table, whose saves the passes keep on schedule.
    const std::optional<HighScoreTable>& table() const { return table_; }
    void SawTable(const std::optional<HighScoreTable>& table) { table_ = table; }
    // The game's memory is gone (a restart): its table is seen no longer.
    void TableGone() { table_.reset(); }
    // Whether the player's controller drives ([0] player 1).
    bool present(std::size_t player) const { return present_[player]; }
    void SawPresence(std::array<bool, 2> present) { present_ = present; }

   private:
    bool ticks_on_ = false;
    std::optional<AuditInputs> controls_;
    std::optional<HighScoreTable> table_;
    std::array<bool, 2> present_{};
  };

  Told told;
  Seen seen;
};

}  // namespace qova
