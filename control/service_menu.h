// The service menu: the operator's pages on the cabinet's own screen,
// driven by player 1's stick and buttons. Opened by the service control
// (and, with ServicePin, the stick moves that must follow it); while it is
// open, or its PIN is being entered, the game receives nothing, and it
// never pauses. A model alone: the run feeds it player 1's controls as each
// tick reads them and carries out what a look asks for (a setting to save,
// the audits to clear, a way out of the run); the view it gives is drawn by
// the service screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/poll.h"
#include "editor/audits_view.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

// Player 1's controls as one look finds them: the service control, and the
// moves in the game's InputBits bits (up, down, left, right, jump, fix).
struct MenuControls {
  bool service = false;
  std::int16_t moves = 0;
  bool operator==(const MenuControls&) const = default;
};

enum class ServicePage { kList, kDipSwitches, kAudits, kInputTest, kSystem };
// The System page's items, in their order.
enum class ServiceAction { kRestartGame, kRestartCabinet, kExitToDesktop, kShutDown };

// What one look asks of the run.
struct ServiceStep {
  // Events for the log, each with its name, in order.
  std::vector<std::string> log;
  // A dip switch changed: settings() holds the new value, to be saved and
  // put in force.
  std::optional<SettingsField> changed;
  // The System page's item, confirmed; the menu has closed.
  std::optional<ServiceAction> action;
  // The counts since the last clear are to be cleared.
  bool clear_audits = false;
  // The view changed, or the menu opened or closed: shown() says which.
  bool redraw = false;
};

// What the pages show of the run now, handed in when the view is made.
struct ServiceFigures {
  editor::AuditsView audits;
  // The input test's lines, the editor's words for what the game would see.
  std::vector<std::string> inputs;
};

class ServiceMenu {
 public:
  // Without input for this long the menu closes by itself.
  static constexpr std::int64_t kIdleCloseMs = 60000;
  // The PIN's moves must be made within this time of the service control.
  static constexpr std::int64_t kPinWaitMs = 5000;
  // Jump held this long on the Audits page clears the counts since the last clear.
  static constexpr std::int64_t kClearHoldMs = 3000;
  // The hold times the Dip switches page offers, in ms.
  static constexpr std::int32_t kHoldSteps[] = {0, 500, 1000, 2000, 3000, 5000, 10000};

  // `settings`: qova.cfg's record as the run read it.
  explicit ServiceMenu(const SettingsRecord& settings = {}) : settings_(settings) {}

  // One look at player 1's controls at `now_ms`. The first look only learns
  // what is held: a control held as the run starts opens nothing.
  ServiceStep Look(const MenuControls& controls, std::int64_t now_ms);
  // The outcome of something asked for (a save that failed), shown on the page.
  void Tell(std::string message);

  // The game receives nothing: the menu is open or its PIN is being entered.
  bool HoldsInput() const { return state_ != State::kClosed; }
  // What reaches the game of a tick's keys and of a controller's mask: all
  // of it, or, while the menu holds the input, nothing (InputBits 0, every
  // coin and start key up), whoever drives the game.
  KeyStep ForTheGame(KeyStep step) const;
  std::int16_t ForTheGame(std::int16_t mask) const { return HoldsInput() ? std::int16_t{0} : mask; }
  // The menu is on the screen.
  bool shown() const { return state_ == State::kOpen; }
  ServicePage page() const { return page_; }
  int cursor() const { return cursor_; }
  // The record with the menu's changes: what qova.cfg holds once saved.
  const SettingsRecord& settings() const { return settings_; }

  ServiceView View(const ServiceFigures& figures) const;
  // What the page shown follows of the run, so that its view is made again
  // only when that changed: the input test's lines (true when `lines`
  // differ from those shown; they are kept), and whether the audits' figures,
  // last made at AuditsMade, are a second old.
  bool InputsChanged(std::vector<std::string> lines);
  const std::vector<std::string>& inputs() const { return inputs_; }
  bool AuditsDue(std::int64_t now_ms) const { return now_ms - audits_made_ms_ >= 1000; }
  void AuditsMade(std::int64_t now_ms) { audits_made_ms_ = now_ms; }
  // The audits' figures as last made, for the Audits page.
  void AuditsAre(editor::AuditsView audits) { audits_ = std::move(audits); }
  const editor::AuditsView& audits() const { return audits_; }

  // A dip switch's value as the page shows it: "On", "3", "1.5 s".
  static std::string ValueText(const SettingsRecord& settings, SettingsField field);
  // The dip switches in their order on the page.
  static constexpr SettingsField kDipSwitches[] = {SettingsField::FreePlay, SettingsField::ExtraLives,
                                                   SettingsField::Cocktail, SettingsField::ExitHoldMs,
                                                   SettingsField::RestartGame};
  // Whether a dip switch waits for the next start to be in force.
  static bool FromNextStart(SettingsField field);

 private:
  enum class State { kClosed, kPin, kOpen };
  void Open(ServiceStep& step);
  void Close(ServiceStep& step, const std::string& why);
  void Pin(std::int16_t pressed, std::int64_t now_ms, ServiceStep& step);
  void OnPage(std::int16_t pressed, std::int16_t held, std::int64_t now_ms, ServiceStep& step);
  void Change(int direction, ServiceStep& step);
  int Items() const;

  SettingsRecord settings_;
  State state_ = State::kClosed;
  bool first_ = true;
  MenuControls last_;
  std::int64_t last_input_ms_ = 0;
  std::int64_t pin_since_ms_ = 0;
  std::string pin_;
  ServicePage page_ = ServicePage::kList;
  int cursor_ = 0;
  // The System item waiting for its second Jump.
  std::optional<int> confirming_;
  // When Jump went down on the Audits page, and whether that hold cleared.
  std::optional<std::int64_t> jump_since_ms_;
  bool cleared_this_hold_ = false;
  std::string message_;
  std::vector<std::string> inputs_;
  std::int64_t audits_made_ms_ = 0;
  editor::AuditsView audits_ = editor::ViewOf(std::nullopt, {});
};

}  // namespace qova
