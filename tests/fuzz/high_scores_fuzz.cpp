// Feeds arbitrary bytes to the HIScore.dat reader and the load into a game:
// a file taken as a table survives a save and a second read unchanged, and
// one that is not a table writes nothing into the game.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "gamemem/game_map.h"
#include "gamemem/high_scores.h"
#include "platform/fake/fake_platform.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr qova::ProcessId kGame = 7;
const std::string kFolder = "C:\\cab";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::optional<qova::HighScoreTable> scores = qova::ReadScoreFile(bytes, &why);
  Check(scores.has_value() == why.empty());
  if (scores) {
    for (const std::string& text : scores->texts)
      for (const char c : text) Check(c >= ' ' && c <= '~');
  }

  // The same bytes loaded into a game with a table of its own.
  qova::fake::FakeSystem sys;
  auto& memory = sys.processes[kGame].memory;
  // The whole table, texts to credits, as one run of the game's memory.
  const std::uint32_t first = qova::cells::HighScoreText[0].address;
  memory.Map(first, qova::cells::Credits.address + 2 - first);
  memory.Set<std::int32_t>(qova::cells::HighScore.address, 4321);
  memory.Set<std::int16_t>(qova::cells::Credits.address, 9);
  qova::MemoryManager game(sys);
  game.PID(static_cast<std::int32_t>(kGame));
  sys.PutFile(kFolder + "\\HIScore.dat", bytes);
  const qova::LoadResult result = qova::LoadHighScores(sys, &game, kFolder);

  if (!scores) {
    // Nothing written into the game; the file kept aside byte for byte.
    Check(result == qova::LoadResult::kNotATable);
    Check(memory.writes == 0);
    Check(*sys.File(kFolder + "\\HIScore.bad") == bytes);
    return 0;
  }
  Check(result == qova::LoadResult::kLoaded);
  Check(sys.File(kFolder + "\\HIScore.bad") == nullptr);

  // What the game now holds saves as a table that reads back to the same
  // values, the texts cut to the game's 15 characters (an empty line leaves
  // the game's empty slot as it was).
  Check(qova::SaveHighScores(sys, &game, kFolder, false) == qova::SaveResult::kSaved);
  const std::optional<qova::HighScoreTable> again = qova::ReadScoreFile(*sys.File(kFolder + "\\HIScore.dat"));
  Check(again.has_value());
  qova::HighScoreTable expected = *scores;
  for (std::string& text : expected.texts) text = text.substr(0, qova::cells::kTextLength);
  Check(*again == expected);
  return 0;
}
