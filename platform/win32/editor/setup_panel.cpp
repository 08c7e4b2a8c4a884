/*
 * Builds extra controls on the settings form and keeps them in step with the shared model, form_.
 * Create must come first: it sets the form_window_ that Update, the controller look and
 * ApplyStartup test before doing anything. Clicks and timer ticks arrive through OnCommand and
 * OnTimer, which change the model or open a window and report whether the id was the panel's.
 * Update carries the model back to the controls, and ApplyStartup carries the startup choice to
 * the system.
 */
#include "platform/win32/editor/setup_panel.h"

#include <algorithm>

#include "editor/last_run.h"
#include "joystick/presence.h"
#include "platform/win32/base.h"
#include "platform/win32/editor/controls.h"

namespace qova::win32 {

namespace {

using editor::Ctl;

// Wakes the controller list for the look at the interval, for a system that
// tells of no device change (JoyLooks decides when).
constexpr UINT_PTR kListTimer = 0x4C53;  // on frmSettings, beside the editor's own

}  // namespace

// Keeps references to the form and the ports, so they must outlive the panel; EditorWindow
// declares model_ ahead of panel_ for that.
SetupPanel::SetupPanel(HINSTANCE instance, editor::SettingsForm& form, KeyboardPort& keyboard,
                             KeyNamePort& names, JoystickPort& joystick, ClockPort& clock, StartupPort& startup,
                             FilePort& files, std::string log_path)
    : instance_(instance),
      form_(form),
      keyboard_(keyboard),
      names_(names),
      joystick_(joystick),
      clock_(clock),
      startup_(startup),
      files_(files),
      log_path_(std::move(log_path)) {}

SetupPanel::~SetupPanel() = default;

void SetupPanel::Create(HWND form, HFONT font, std::function<RECT(const editor::Twips&)> px,
                        std::function<RECT(const editor::Twips&)> page_px, std::function<void()> redraw) {
  form_window_ = form;
  font_ = font;
  px_ = std::move(px);
  redraw_ = std::move(redraw);
  // Above the frames they lie in, so no frame paints over them.
  auto on_top = [](HWND h) { ::SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); };
  // The key name labels get ids derived from their box, which is how Update finds them again
  // without storing handles.
  for (Ctl box : editor::kKeyBoxes)
    on_top(MakeChild(instance_, form, font, "STATIC", kLabelStyle | SS_ENDELLIPSIS,
                     page_px(editor::KeyNameInPage(box)), editor::KeyNameId(box), ""));

  // Each in its page's tab order after the control above it.
  constexpr DWORD kInput = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_GROUP;
  const struct {
    const editor::SetupControl& c;
    DWORD style;
    Ctl after;
  } inputs[] = {{editor::kStartup, BS_AUTOCHECKBOX, Ctl::chkRestart},
                {editor::kOpenTest, BS_PUSHBUTTON, Ctl::cmbScreen},
                {editor::kOpenAudits, BS_PUSHBUTTON, Ctl::txt2F}};
  for (const auto& input : inputs) {
    // Tab order among child windows follows their z-order, so placing each button right behind its
    // neighbour makes Tab reach it next.
    HWND h = MakeChild(instance_, form, font, "BUTTON", kInput | input.style, page_px(input.c.at), input.c.id,
                       input.c.caption);
    ::SetWindowPos(h, ::GetDlgItem(form, editor::ControlId(input.after)), 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // The model starts from whether the shortcut exists now; the check box itself is only ticked by
  // Update.
  form_.SetStartWithWindows(startup_.Present());
  on_top(MakeChild(instance_, form, font, "STATIC", kLabelStyle, page_px(editor::kLastRun.at), editor::kLastRun.id,
                   editor::LastRunLine(files_.ReadAll(log_path_))));

  // Comes last because the listing may call redraw_.
  LookForControllers();
}

void SetupPanel::Update() {
  if (!form_window_) return;
  for (Ctl box : editor::kKeyBoxes)
    SetTextIfChanged(Item(editor::KeyNameId(box)), editor::KeyLabel(form_.Text(box), names_));
  const WPARAM check = form_.StartWithWindows() ? BST_CHECKED : BST_UNCHECKED;
  if (HWND startup = Item(editor::kStartup.id);
      startup && static_cast<WPARAM>(::SendMessageW(startup, BM_GETCHECK, 0, 0)) != check)
    ::SendMessageW(startup, BM_SETCHECK, check, 0);
}

// Every call sets the timer again, even when no look was due; the same id replaces the pending
// one. The wait is at least 1 ms, since a negative remainder cast to UINT would become a huge
// delay.
void SetupPanel::LookForControllers() {
  if (!form_window_) return;
  const std::int64_t now = clock_.NowMs();
  // Read before the listing, so a device change that happens during it is not recorded as already
  // looked at.
  const std::uint64_t changes = joystick_.DeviceChanges();
  // The first look, as the panel is made, is due whatever the rule says.
  if (!listed_once_ || looks_.Due(now, changes) != JoyLookCause::kNone) {
    looks_.Looked(now, changes);
    listed_once_ = true;
    ListControllers();
  }
  ::SetTimer(form_window_, kListTimer, static_cast<UINT>(std::max<std::int64_t>(1, looks_.MsToInterval(now))),
             nullptr);
}

void SetupPanel::DevicesChanged() { LookForControllers(); }

void SetupPanel::ListControllers() {
  if (form_.ShowControllers(joystick_.ListAttached()) && redraw_) redraw_();
}

bool SetupPanel::OnCommand(int id, int code) {
  if (id == editor::kOpenTest.id) {
    if (code == BN_CLICKED) {
      if (!test_view_)
        test_view_ =
            std::make_unique<InputTestWindow>(instance_, form_window_, font_, form_, keyboard_, joystick_, clock_, px_);
      test_view_->Show();
    }
    return true;
  }
  if (id == editor::kOpenAudits.id) {
    if (code == BN_CLICKED) {
      if (!audits_view_) {
        // The game's folder, where qova.log lies.
        const std::string folder = log_path_.substr(0, log_path_.find_last_of('\\'));
        // For a log at C:\game\qova.log the folder is C:\game, without the closing backslash.
        audits_view_ = std::make_unique<AuditsWindow>(instance_, form_window_, font_, files_, clock_, folder, px_);
      }
      audits_view_->Show();
    }
    return true;
  }
  if (id != editor::kStartup.id) return false;
  // An auto check box has already flipped when BN_CLICKED arrives, so this reads the new state.
  if (code == BN_CLICKED)
    form_.SetStartWithWindows(::SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED);
  return true;
}

bool SetupPanel::PreTranslate(MSG& message) { return audits_view_ && audits_view_->PreTranslate(message); }

bool SetupPanel::OnTimer(UINT_PTR id) {
  if (id != kListTimer) return false;
  LookForControllers();
  return true;
}

std::optional<Failure> SetupPanel::ApplyStartup() {
  if (!form_window_) return std::nullopt;
  Failure failure;
  // The model picks the action, and either one succeeding means no failure to report.
  if (form_.StartWithWindows() ? startup_.Add(&failure) : startup_.Remove(&failure)) return std::nullopt;
  return failure;
}

}  // namespace qova::win32
