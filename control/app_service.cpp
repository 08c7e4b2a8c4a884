// The service menu in the run: player 1's controls read from the tick's
// readings, the game kept from its input while the menu holds it, the view
// handed to the service screen, the dip switches saved and put in force,
// and the System page's ways out.
#include "bridge/poll.h"
#include "control/app.h"
#include "editor/audits_view.h"
#include "editor/input_test.h"
#include "gamemem/game_input.h"
#include "gamemem/game_map.h"
#include "joystick/mapping.h"
#include "settings/run_log.h"

namespace qova {

bool App::ServiceLook(const KeyStates& held) {
  // On the tick's thread, which owns the menu and the game's input; what
  // the window thread does with a look (the screen, the saves, the audits,
  // the hook, the ways out) goes to it as news.
  const Controller& pad = pads()[0];
  const JoystickState* state = pad.held_state();
  MenuControls controls;
  controls.service = Held(held, settings_.KeyService) || (state && JoyButtonHeld(*state, settings_.JoyService));
  // Player 1's keys and controller, by the game's own rules for them.
  controls.moves = KeyOutputs(settings_, held, true, nullptr, nullptr, PlayerUp::kOne).mask;
  if (state)
    controls.moves = static_cast<std::int16_t>(controls.moves | MapJoystick(*state, pad.JoyAxisFound(), settings_).mask);

  const bool held_before = service_.HoldsInput();
  const std::int64_t now = p_.clock.NowMs();
  const ServiceStep step = service_.Look(controls, now);
  for (const std::string& event : step.log) Log(event);
  bool redraw = step.redraw;
  if (step.changed)
    p_.ticks.Tell([this, record = service_.settings(), field = *step.changed] { ServiceChanged(record, field); });
  if (step.clear_audits) p_.ticks.Tell([this] { audits_.ClearSince(); });
  if (held_before != service_.HoldsInput()) {
    p_.ticks.Tell([this, on = service_.HoldsInput()] { lockdown_.HoldMenuKeys(on); });
    // Given back: the side that plays writes the word whole, as after a turn.
    if (!service_.HoldsInput()) players_.Turned();
  }
  if (service_.shown()) {
    // The pages that follow the run are made again when what they show has
    // changed: the input test at once, the audits' figures (the window
    // thread's) asked for once a second.
    if (service_.page() == ServicePage::kInputTest) {
      std::optional<editor::PadReading> one, two;
      if (state) one = editor::PadReading{*state, pad.JoyAxisFound()};
      if (const JoystickState* s2 = pads()[1].held_state()) two = editor::PadReading{*s2, pads()[1].JoyAxisFound()};
      const editor::FunctionStates seen = editor::SeenByGame(settings_, held, one, two);
      std::vector<std::string> lines;
      for (editor::GameFunction f : editor::kGameFunctions)
        lines.push_back(editor::FunctionText(f, editor::StateOf(seen, f), settings_.Cocktail));
      if (settings_.Cocktail) {
        const editor::MoveStates moves = editor::Player2Moves(settings_, held, two);
        for (std::size_t i = 0; i < editor::kMoveFunctionCount; ++i)
          lines.push_back(editor::Player2Text(editor::kGameFunctions[i], moves[i]));
      }
      if (service_.InputsChanged(std::move(lines))) redraw = true;
    } else if (service_.page() == ServicePage::kAudits && (step.redraw || service_.AuditsDue(now))) {
      service_.AuditsMade(now);
      p_.ticks.Tell([this] {
        editor::AuditsView figures = editor::ViewOf(audits_.record(), p_.clock.Today());
        p_.ticks.Order([this, figures = std::move(figures)] {
          service_.AuditsAre(figures);
          if (service_.shown() && service_.page() == ServicePage::kAudits) ShowService();
        });
      });
    }
  }
  if (redraw) ShowService();
  if (const std::optional<ServiceAction> action = step.action) {
    // A way out ends the ticks here, as the exit control does.
    if (*action != ServiceAction::kRestartGame) news_.told.End();
    p_.ticks.Tell([this, a = *action] { ServiceAct(a); });
  }
  return service_.HoldsInput();
}

void App::ShowService() {
  if (!service_.shown()) {
    p_.ticks.Tell([this] { p_.service_screen.HideService(); });
    return;
  }
  ServiceFigures figures;
  figures.audits = service_.audits();
  figures.inputs = service_.inputs();
  p_.ticks.Tell([this, view = service_.View(figures)] { p_.service_screen.ShowService(screen(), view); });
}

void App::ServiceChanged(const SettingsRecord& changed, SettingsField field) {
  settings_saver_.Save(changed, field);
  if (field == SettingsField::FreePlay) scores_.FreePlayChanged(changed.FreePlay);
  // In force between two ticks, the settings being both threads'.
  p_.ticks.Order([this, &changed, field] {
    MemoryManager* memory = game().GameMem();
    switch (field) {
      case SettingsField::FreePlay:
        // From the next tick's patch on; turned off, the credits it gave go
        // with it.
        settings_.FreePlay = changed.FreePlay;
        if (!changed.FreePlay && memory) memory->writeInteger(cells::Credits.address, 0);
        break;
      case SettingsField::ExtraLives:
        settings_.ExtraLives = changed.ExtraLives;
        if (memory) memory->writeInteger(cells::LivesSetting.address, changed.ExtraLives);
        break;
      case SettingsField::RestartGame: settings_.RestartGame = changed.RestartGame; break;
      default: break;  // from the next start
    }
  });
}

void App::ServiceSaves() {
  for (const SettingsSaver::Outcome& saved : settings_saver_.Finished()) {
    const std::string line = std::to_string(LineOf(saved.field)) + " (" + std::string(NameOf(saved.field)) + ")";
    if (saved.saved) {
      Log(runlog::Event(runlog::kService, "saved line " + line + " of " + folder_ + kSettingsFile));
      continue;
    }
    Log(runlog::FailureEvent("could not save line " + line + " of qova.cfg (" + saved.failure.Text() +
                             "): the change holds for this run only"));
    p_.ticks.Order([this, message = "Not saved: " + saved.failure.Text()] {
      service_.Tell(message);
      if (service_.shown()) ShowService();
    });
  }
}

void App::ServiceAct(ServiceAction action) {
  switch (action) {
    case ServiceAction::kRestartGame: RestartGameAsked(); return;
    case ServiceAction::kExitToDesktop:
      Shutdown(runlog::CauseText(runlog::EndCause::kServiceExit), ExitCode::kOrderly);
      return;
    case ServiceAction::kRestartCabinet:
    case ServiceAction::kShutDown: {
      const bool off = action == ServiceAction::kShutDown;
      EndRequest request{EndRequest::Kind::kOrderly, off ? ExitCode::kPcShutDown : ExitCode::kCabinetRestart,
                         runlog::CauseText(off ? runlog::EndCause::kServiceShutDown : runlog::EndCause::kServiceRestart),
                         "", "qova"};
      const bool first = !end_.requested();
      RequestEnd(std::move(request));
      if (!first) return;
      end_.Then([this, off] {
        std::string reason;
        const bool asked = off ? p_.power.ShutDown(reason) : p_.power.StartAgain(reason);
        const std::string what = off ? "the PC is asked to shut down" : "qova starts again once this run has gone";
        if (asked)
          Log(runlog::Event(runlog::kService, what));
        else
          Log(runlog::FailureEvent(std::string(off ? "the PC could not be shut down" : "qova could not be started again") +
                                   " (" + reason + ")"));
      });
      return;
    }
  }
}

void App::RestartGameAsked() {
  if (phase_ != Phase::kAttached) {
    Log(runlog::Event(runlog::kService, "the game is not running yet: it is not started again"));
    return;
  }
  Follow(run_.StartAgainAsked());
}

}  // namespace qova
