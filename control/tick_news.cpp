/*
 * Compares each finding with the copy told last and replaces that copy when they differ, so an
 * unchanged value is dropped at the next tick.
 */
#include "control/tick_news.h"

namespace qova {

namespace {

// `now` is news when it differs from what was told last; it is told then.
template <typename T>
bool TellOnChange(T& told, const T& now) {
  if (told == now) return false;
  told = now;
  return true;
}

}  // namespace

bool TickNews::Told::NewBar(std::optional<double> bar) {
  // An empty outer optional means nothing was told yet; a first nullopt is wrapped as a value and
  // so still differs from it.
  return TellOnChange(bar_, std::optional<std::optional<double>>(bar));
}

bool TickNews::Told::NewControls(const AuditInputs& inputs) {
  return TellOnChange(controls_, std::optional<AuditInputs>(inputs));
}

std::optional<TickNews::Readings> TickNews::Told::NewReadings(const GameReadings* seen) {
  std::optional<Readings> now;
  if (seen) now = Readings{seen->credits, seen->high_score, seen->player1_score, seen->player2_score};
  // A null read empties readings_ and yields nullopt, so 3 credits, null, 3 credits tells the 3
  // twice.
  if (!TellOnChange(readings_, now)) return std::nullopt;
  return now;
}

bool TickNews::Told::NewTable(const std::optional<HighScoreTable>& table) { return TellOnChange(table_, table); }

bool TickNews::Told::NewPresence(std::array<bool, 2> present) { return TellOnChange(present_, present); }

}  // namespace qova
