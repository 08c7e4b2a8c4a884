// frmSettings as a model: the state of every control, Load from the settings
// record, Save to the bytes of qova.cfg, and the two defaults buttons. Each
// control stands for one line of qova.cfg; Load and Save go line by line
// through the settings store's table of lines, never field by field. The
// window on screen only shows this state and forwards the user's changes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/form_design.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova::editor {

// Which "Rest to Default" button puts a line's default back, as the
// editor's table of lines says.
enum class Restores { kNeither, kKeyboard, kJoystick };

class SettingsForm {
 public:
  // As the window opens: the fixed lists filled, the button lists still
  // empty, nothing selected, every box empty and every check box clear.
  SettingsForm();

  // Load of frmSettings: fills the button lists and sets every control from
  // the record's line. A value that qova runs on but a list does not offer
  // (zoom 150, button 20) joins that list as an item of its own, shown as it
  // is and saved back unchanged; other values no item stands for leave a
  // drop-down as it was.
  void Load(const SettingsRecord& record);

  // The monitors attached, before Load: the Screen list offers "Primary
  // monitor", then each by its number, name and size. A Screen line that
  // names none of them by its exact text joins the list as an item of its
  // own ("SAMSUNG, 1280x720 (not attached)"), saved back unchanged.
  void ListMonitors(const std::vector<MonitorInfo>& monitors);

  // Click of cmdSave, up to the writing: applies the full-screen zoom rule
  // to cmbZoom and returns every line of qova.cfg, CR LF after each.
  std::string Save();

  // Why `file`, the lines Save returned, must not be written: the first
  // control whose line qova could not use (a key box that holds no key code,
  // a drop-down with nothing chosen) or a bezel-zoom box that is not a
  // number above 0, named as the window shows it, with what it must hold.
  // nullopt when the file is good.
  std::optional<std::string> SaveProblem(const std::string& file) const;
  // The control SaveProblem names, for the window to show it.
  std::optional<Ctl> SaveProblemAt(const std::string& file) const;

  // The "Rest to Default" buttons: the keyboard frame's keys and exit AND,
  // the joystick frame's buttons and exit AND, each shown from the settings
  // store's default line; neither touches the controller's choice, Force
  // Polling, the display settings or the dip switches.
  void cmdDefaults_Click();
  void Command2_Click();

  // Text boxes.
  const std::string& Text(Ctl c) const { return state(c).text; }
  void SetText(Ctl c, std::string text) { state(c).text = std::move(text); }

  // Drop-downs: the selected index, -1 for none. Selecting -1 clears the
  // selection; an index with no item fails and changes nothing.
  int ListIndex(Ctl c) const { return state(c).index; }
  bool SetListIndex(Ctl c, long long index);
  const std::vector<std::string>& Items(Ctl c) const { return state(c).items; }

  // Check boxes: 0 clear, 1 checked.
  int Value(Ctl c) const { return state(c).value; }
  void SetValue(Ctl c, int value) { state(c).value = value; }
  bool Checked(Ctl c) const { return Value(c) == 1; }

  // The controllers attached, in the order the Joystick# lists number them:
  // their items 1 to 16 name them, "1: Arcade Stick", with where each is
  // plugged in when two share a name ("2: Arcade Stick (port 4)"), or say
  // that nothing is attached under that number. The value each item saves
  // stays its number, and the device path of the controller chosen is saved
  // with it. A list still showing the choice Load made takes the
  // controller with the stored path, once it is attached, wherever it is
  // listed. True when an item or a choice changed.
  bool ShowControllers(const std::vector<ControllerEntry>& listed);

  // "Start the cabinet when Windows starts": whether the Startup shortcut
  // should be there once the settings are saved. It opens as the shortcut
  // is found.
  bool StartWithWindows() const { return start_with_windows_; }
  void SetStartWithWindows(bool on) { start_with_windows_ = on; }

 private:
  struct State {
    std::string text;
    std::vector<std::string> items;
    // Drop-downs: the line each item writes, and the line with none chosen.
    std::vector<std::string> item_lines;
    std::string none_line;
    // A controller list: where the controller it chooses is plugged in, the
    // line of its own that goes with the number, as loaded; the item that
    // stands for that controller (Load's, or the one listed with the path);
    // and whether the path has found its controller yet.
    std::string identity;
    int identity_index = -1;
    bool identity_found = false;
    int index = -1;
    int value = 0;
  };
  void AddItem(Ctl c, std::string item, std::string line);
  // How the Screen list shows a line that is none of its items.
  std::string ScreenItem(std::string_view text) const;
  void AddNumbers(SettingsField field);
  // One line of qova.cfg: shown in its control, and as the control writes it.
  void ShowLine(SettingsField field, const std::string& text);
  std::string WrittenLine(SettingsField field) const;
  std::string Refusal(SettingsField field) const;
  // The first line of `file` that Save must not write.
  std::optional<SettingsField> FirstRefused(const std::string& file) const;
  void ShowDefaults(Restores which);
  State& state(Ctl c) { return controls_[Index(c)]; }
  const State& state(Ctl c) const { return controls_[Index(c)]; }

  std::array<State, kControlCount> controls_;
  bool start_with_windows_ = false;
  std::vector<MonitorInfo> monitors_;
  std::vector<ControllerEntry> listed_;  // the controllers attached, as last listed
};

// The two controller lists: player 1's and, in cocktail mode, player 2's.
inline constexpr std::array<Ctl, 2> kControllerLists = {Ctl::cmbJoyId, Ctl::cmbJoyId2};

// The eight joystick-button drop-downs.
inline constexpr std::array<Ctl, 8> kButtonLists = {Ctl::cmbC1, Ctl::cmbC2, Ctl::cmbS1,   Ctl::cmbS2,
                                                    Ctl::cmbJ,  Ctl::cmbF,  Ctl::cmbExit, Ctl::cmbExit2};

// A float as the bezel-zoom box shows it: up to seven significant digits,
// with a 0 before the point ("0.5"), and always as a plain decimal that the
// settings reader takes back ("0.00001", "12345680"; never an exponent).
std::string SingleText(float value);

// The control that shows and writes the field's line of qova.cfg.
Ctl ControlOf(SettingsField field);

// An item of the controller list: "1: Test Pad" for an attached controller,
// with its place when it has one to tell it from a twin ("1: Test Pad (port
// 3)"), "2: nothing attached" otherwise. The value stored stays the number.
std::string JoyIdItem(int number, const std::optional<std::string>& product, const std::string& place = {});

// What Save asks about before it writes settings in which, in cocktail
// mode, one of player 2's keys is also a coin, start or exit key: each such
// key named as the window shows it, with what a press of it does besides;
// nullopt when there is none. The settings may still be saved: a panel can
// be wired so on purpose.
std::optional<std::string> Player2KeyClashes(const SettingsRecord& settings);

// What the window says above Save as it opens: the lines of qova.cfg that
// could not be read (UnreadLinesNotice) and, asked of the file port, what
// stands in the way of Save writing `settings_path`. `parts` counts the
// notices, each a line of its own; none gives the empty text.
struct OpeningNotice {
  std::string text;
  int parts = 0;
};
OpeningNotice NoticeAtOpening(const std::vector<SettingsProblem>& unread, FilePort& files,
                              const std::string& settings_path);

// A control as the user finds it in the window: its frame and its label,
// "Keyboard Controls, Jump".
std::string FieldName(Ctl c);

// The line the window shows above Save when qova.cfg held lines that could
// not be read: what is wrong with the file as a whole, which lines, and that
// they show their defaults. Empty when there are none.
std::string UnreadLinesNotice(const std::vector<SettingsProblem>& problems);

}  // namespace qova::editor
