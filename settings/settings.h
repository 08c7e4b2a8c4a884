// The settings record and the line forms of qova.cfg.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qova {

// The 32 fields in file order (line 1 to 32). Every field starts in its zero
// state and keeps it when its line is missing or does not convert.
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
  std::string Rotation;
  bool Fullscreen = false;
  float BezelZoom = 0.0f;
  std::int16_t ResizeDelay = 0;
  bool FreePlay = false;
  std::int16_t ExtraLives = 0;
  bool Cocktail = false;

  // "True" alone counts as true; "False" and no value count as false.
  bool ExitButtonsAndSet() const { return ExitButtonsAnd && *ExitButtonsAnd == "True"; }

  bool operator==(const SettingsRecord&) const = default;
};

// Fills a record from the bytes of qova.cfg; nullopt stands for a file that
// could not be opened (every field keeps its zero state).
SettingsRecord ParseSettings(const std::optional<std::string>& file_bytes);

// Conversions of one line's text, as LoadSettings applies them; nullopt
// when the text does not convert.
std::optional<std::int32_t> ConvertInt32(std::string_view text);
std::optional<std::int16_t> ConvertInt16(std::string_view text);
std::optional<bool> ConvertFlag(std::string_view text);
std::optional<float> ConvertSingle(std::string_view text);

// The three line forms of qova.cfg, each with its CR LF.
std::string TextLine(std::string_view text);
std::string FlagLine(bool value);
std::string NumberLine(std::int32_t value);

}  // namespace qova
