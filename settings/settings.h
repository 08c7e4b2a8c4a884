// The settings record and the line forms of qova.cfg.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qova {

// The turns the game knows, and everything else a Rotation line may hold.
enum class Turn { k0, k90, k180, k270, kOther };

// The Rotation setting: its text exactly as read, which the game's command
// line and the bezel's file name carry, and the turn that text names. Only
// the exact texts "0", "90", "180" and "270" name a turn; the empty text of
// a missing line, " 90" and the like are kOther.
class RotationSetting {
 public:
  RotationSetting() = default;
  RotationSetting(std::string text);  // NOLINT: a setting is its text
  RotationSetting(const char* text) : RotationSetting(std::string(text)) {}  // NOLINT

  const std::string& text() const { return text_; }
  Turn turn() const { return turn_; }
  // The picture stands up or on its head: "0" or "180".
  bool Upright() const { return turn_ == Turn::k0 || turn_ == Turn::k180; }
  // The picture lies on its side: "90" or "270".
  bool Sideways() const { return turn_ == Turn::k90 || turn_ == Turn::k270; }

  bool operator==(const RotationSetting& o) const { return text_ == o.text_; }

 private:
  std::string text_;
  Turn turn_ = Turn::kOther;
};

// The fields in file order (SettingsField). Every field starts in its zero
// state and keeps it when its line is missing or does not convert; a field
// on an optional line starts at, and is, its line's default.
struct SettingsRecord {
  std::int32_t KeyS1 = 0;
  std::int32_t KeyS2 = 0;
  std::int32_t KeyC1 = 0;
  std::int32_t KeyC2 = 0;
  std::int32_t KeyJ = 0;
  std::int32_t KeyF = 0;
  std::int32_t KeyU = 0;
  std::int32_t KeyD = 0;
  std::int32_t KeyL = 0;
  std::int32_t KeyR = 0;
  std::int32_t KeyExit = 0;
  std::int32_t KeyExit2 = 0;
  bool ExitKeysAnd = false;
  std::int32_t JoyS1 = 0;
  std::int32_t JoyS2 = 0;
  std::int32_t JoyC1 = 0;
  std::int32_t JoyC2 = 0;
  std::int32_t JoyJ = 0;
  std::int32_t JoyF = 0;
  std::int32_t JoyExit = 0;
  std::int32_t JoyExit2 = 0;
  // The raw text of line 22; no value until a line has been read.
  std::optional<std::string> ExitButtonsAnd;
  std::int32_t JoyId = 0;
  bool JoyForcePoll = false;
  std::string Zoom;
  RotationSetting Rotation;
  bool Fullscreen = false;
  float BezelZoom = 0.0f;
  std::int16_t ResizeDelay = 0;
  bool FreePlay = false;
  std::int16_t ExtraLives = 0;
  bool Cocktail = false;
  // After line 32, each line optional: missing, it holds this default.
  // How long the exit control must be held, 0 to 10000 ms (0: at once).
  std::int32_t ExitHoldMs = 0;
  // A game that crashes is started again.
  bool RestartGame = false;
  // The monitor the cabinet shows on: empty for the primary one, a size
  // ("1280x1024") for the first of that size, or a monitor by its identity
  // as the editor writes it (settings/screen_choice.h).
  std::string Screen;
  // Player 2's controller and keys in cocktail mode: the number as JoyId
  // counts (0: none), and the keys for up, down, left, right, jump and fix
  // (0: none). Player 2's controller uses player 1's button bindings.
  std::int32_t JoyId2 = 0;
  std::int32_t Key2U = 0;
  std::int32_t Key2D = 0;
  std::int32_t Key2L = 0;
  std::int32_t Key2R = 0;
  std::int32_t Key2J = 0;
  std::int32_t Key2F = 0;
  // Where player 1's and player 2's controllers are plugged in: the device
  // path the system gives them, which stays with the port; empty: none.
  // When a controller attached has it, it is taken before the number.
  std::string JoyPath;
  std::string JoyPath2;
  // The folder qova keeps qova.prom in for Prometheus (the one a
  // textfile collector reads), as a full path in UTF-8; empty: none.
  std::string MetricsFolder;
  // The service control: its key (0: none), player 1's controller button
  // (-1: none), and the stick moves that must follow it, up to 8 of the
  // letters U, D, L and R (empty: none).
  std::int32_t KeyService = 0;
  std::int32_t JoyService = -1;
  std::string ServicePin;
  // For the whole run the keyboard's ways out of the game (the Windows
  // keys, Alt+Tab and the like, the accessibility shortcuts) are shut. On
  // in the editor's defaults; a file that ends before its line (written
  // before there was one) runs without it, as it did.
  bool Lockdown = true;

  // "True" alone counts as true; "False" and no value count as false.
  bool ExitButtonsAndSet() const { return ExitButtonsAnd && *ExitButtonsAnd == "True"; }

  bool operator==(const SettingsRecord&) const = default;
};

// Every line of qova.cfg by its field, in file order. Lines 1 to 32 are
// the file every qova reads; a field added later goes after them, as an
// optional line, so that an older qova still reads its 32 lines.
#define QOVA_SETTINGS_FIELDS(X)                                                                                 \
  X(KeyS1) X(KeyS2) X(KeyC1) X(KeyC2) X(KeyJ) X(KeyF) X(KeyU) X(KeyD) X(KeyL) X(KeyR) X(KeyExit) X(KeyExit2)      \
  X(ExitKeysAnd) X(JoyS1) X(JoyS2) X(JoyC1) X(JoyC2) X(JoyJ) X(JoyF) X(JoyExit) X(JoyExit2) X(ExitButtonsAnd)      \
  X(JoyId) X(JoyForcePoll) X(Zoom) X(Rotation) X(Fullscreen) X(BezelZoom) X(ResizeDelay) X(FreePlay) X(ExtraLives) \
  X(Cocktail) X(ExitHoldMs) X(RestartGame) X(Screen) X(JoyId2) X(Key2U) X(Key2D) X(Key2L) X(Key2R) X(Key2J)      \
  X(Key2F) X(JoyPath) X(JoyPath2) X(MetricsFolder) X(KeyService) X(JoyService) X(ServicePin) X(Lockdown)

enum class SettingsField : int {
#define QOVA_FIELD_ENUM(name) name,
  QOVA_SETTINGS_FIELDS(QOVA_FIELD_ENUM)
#undef QOVA_FIELD_ENUM
};

// The record's names of the fields, "KeyJ", in file order.
inline constexpr std::string_view kSettingsFieldNames[] = {
#define QOVA_FIELD_NAME(name) #name,
    QOVA_SETTINGS_FIELDS(QOVA_FIELD_NAME)
#undef QOVA_FIELD_NAME
};

// The number of lines of qova.cfg, one field each, and of those every file
// must hold: a file cut short before line 32 is missing lines, while a
// missing later line takes its default.
inline constexpr int kSettingsLines = static_cast<int>(std::size(kSettingsFieldNames));
inline constexpr int kRequiredSettingsLines = 32;
static_assert(kSettingsLines >= kRequiredSettingsLines);

// The field's line in qova.cfg, from 1, and the field of line `line`.
constexpr int LineOf(SettingsField field) { return static_cast<int>(field) + 1; }
constexpr SettingsField FieldOfLine(int line) { return static_cast<SettingsField>(line - 1); }
// The record's name for the field, "KeyJ".
constexpr std::string_view NameOf(SettingsField field) {
  return kSettingsFieldNames[static_cast<std::size_t>(field)];
}

// Every field in file order, for a loop over the lines.
inline constexpr std::array<SettingsField, kSettingsLines> kSettingsFields = [] {
  std::array<SettingsField, kSettingsLines> all{};
  for (int i = 0; i < kSettingsLines; ++i) all[static_cast<std::size_t>(i)] = static_cast<SettingsField>(i);
  return all;
}();

// The numbers a number field may hold, and those the settings editor offers
// in its list: from `low` (which stands for none where `low_is_none`) to
// `offered_high`; higher ones up to `high`, set by hand, still work.
struct SettingsRange {
  std::int32_t low = 0;
  std::int32_t high = 0;
  std::int32_t offered_high = 0;
  bool low_is_none = false;
};

// Fills a record from the bytes of qova.cfg; nullopt stands for a file that
// could not be opened (every field keeps its zero state). The lines are
// those of TextFileLines after DecodeSettings; one of lines 1 to 32 missing
// at the end converts the last line read again, nothing read leaves every
// field in its zero state, and a missing optional line is its default
// (but Lockdown's, missing from a file, is off).
SettingsRecord ParseSettings(const std::optional<std::string>& file_bytes);

// Every line of a text file: a line ends at CR LF, CR or LF alone, and a
// last line without its end still counts. The one line splitter of both
// files qova reads.
std::vector<std::string_view> SplitLines(std::string_view bytes);

// The lines of qova.cfg and of HIScore.dat as qova reads them, as a
// person's editor may leave them: after a UTF-8 byte-order mark, split by
// SplitLines, without the blanks (spaces, tabs) at the end of a line
// unless `keep_end_blanks` (HIScore.dat's texts are the game's own, blanks
// and all).
std::vector<std::string_view> TextFileLines(std::string_view bytes, bool keep_end_blanks = false);

// qova.cfg's bytes as its reader takes them. A file saved as UTF-16 (little
// or big end first, told by its byte-order mark, as older Notepad's
// "Unicode" writes) becomes the same text in UTF-8: a file of the editor's
// characters reads exactly as its 8-bit form, and a character outside ASCII
// fails every line that has a rule, as such a byte does. `damage` says why
// a UTF-16 file cannot be whole (an odd number of bytes); empty otherwise.
// Anything without the UTF-16 mark is taken as it is, never guessed at.
struct SettingsText {
  std::string text;
  std::string damage;
};
SettingsText DecodeSettings(std::string_view bytes);

// The field's line for the record, as the settings editor writes that
// value, without its CR LF: "49", " 7 ", "True", "100", "0.5".
// ExitButtonsAnd gives its text as read ("False" when nothing was read).
std::string LineText(const SettingsRecord& record, SettingsField field);

// Whether qova runs on `text` as the field's line, by that line's rule, and
// what the line must hold: "a key code from 0 to 255 (0: no key)".
bool LineAccepted(SettingsField field, std::string_view text);
std::string LineExpected(SettingsField field);

// The line the settings editor writes after both "Rest to Default" buttons,
// every other control as it opens for a missing file; a missing optional
// line reads as it, but Lockdown's: on in the editor, it is off when the
// line is missing from a file written before it.
std::string LineDefault(SettingsField field);

// The numbers a number field may hold; nullopt for a field of another kind.
std::optional<SettingsRange> RangeOf(SettingsField field);

// Every key code a key line of the record binds (1 to 255), by virtual key.
std::bitset<256> KeysBound(const SettingsRecord& record);

// The whole file for a record, every line in its editor's form with its
// CR LF and no byte-order mark; it reads back to the same record.
std::string SettingsFile(const SettingsRecord& record);

// The settings in one line, for the operator's log: every field by its
// name, in file order, "settings: KeyS1 49, ..., Zoom \"100\", ...".
std::string SettingsSummary(const SettingsRecord& settings);

// Conversions of one line's text, as LoadSettings applies them; nullopt
// when the text does not convert.
std::optional<std::int32_t> ConvertInt32(std::string_view text);
std::optional<std::int16_t> ConvertInt16(std::string_view text);
std::optional<bool> ConvertFlag(std::string_view text);
std::optional<float> ConvertSingle(std::string_view text);

// The record the settings editor writes after both "Rest to Default"
// buttons, every other control as it opens for a missing file: keys and
// buttons as the buttons set them, no controller, "Normal", "100%", bezel
// zoom 1, delay 50, extra lives 2 (the game keeps its own lives setting) and
// every switch off. A cabinet without qova.cfg runs on it. Each line's
// default stands in the table of lines in settings.cpp.
SettingsRecord DefaultSettings();

// One line of qova.cfg that cannot be used, or (line 0) the file as a whole.
struct SettingsProblem {
  int line = 0;          // from 1; 0 for the whole file, which `expected` then describes
  std::string field;     // the record's name for it, "KeyJ"
  std::string meaning;   // what the field is, "Jump key"
  std::string expected;  // what the line must hold
  // The line's text; nullopt when the file ends before the line.
  std::optional<std::string> found;

  // "line 5, KeyJ (Jump key): expected a key code from 0 to 255, found \"x\""
  std::string Text() const;
  bool operator==(const SettingsProblem&) const = default;
};

struct CheckedSettings {
  SettingsRecord record;
  std::vector<SettingsProblem> problems;  // in line order; none for a good file
};

// qova.cfg checked before anything is done with it. Every line is read and
// converted as ParseSettings does; a UTF-16 file that cannot be whole is
// a problem of line 0, first; one of lines 1 to 32 that is missing (the
// file is cut short), or a line that does not convert or holds a value out
// of its field's range, is a problem, and its field is taken from
// `fallback` instead. A missing optional line is its default, no problem. What each line
// may hold stands in the table of lines in settings.cpp; everything the
// settings editor writes passes. A BezelZoom that does not convert or is not
// above 0 is 1, as the editor shows it, and is never a problem.
CheckedSettings CheckSettings(std::string_view file_bytes, const SettingsRecord& fallback);

// The problems as sentences for a message, one per line; the lines missing
// at the end of a file cut short make one sentence. At most `most`
// sentences, then how many more lines there are.
std::string DescribeProblems(const std::vector<SettingsProblem>& problems, std::size_t most);

// The three line forms of qova.cfg, each with its CR LF (HIScore.dat uses
// them too).
std::string TextLine(std::string_view text);
std::string FlagLine(bool value);
std::string NumberLine(std::int32_t value);

}  // namespace qova
