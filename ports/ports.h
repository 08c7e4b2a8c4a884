// What the portable core asks of the system. One Win32 adapter implements
// these for real (platform/win32); one fake implements them for unit tests
// (platform/fake). Nothing here may pull in <windows.h>.
#pragma once

#include <array>
#include <bitset>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ports/key_event.h"

namespace qova {

// A window handle as a plain number; 0 is "no window".
using Hwnd = std::uintptr_t;
using ProcessId = std::uint32_t;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};
struct ScreenSize {
  int width = 0, height = 0;
};
inline ScreenSize SizeOf(const Rect& r) { return {r.right - r.left, r.bottom - r.top}; }
// One monitor of the desktop, as the system names it.
struct MonitorInfo {
  std::string name;         // the monitor's own name, "DELL U2415"; empty when the system gives none
  std::string device_path;  // the monitor's path in the display configuration; it stays with the monitor
  Rect rect;                // where it lies on the desktop, in pixels
  bool primary = false;
  bool operator==(const MonitorInfo&) const = default;
};
struct Date {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const Date&) const = default;
};
// A moment on the local clock, to the second: the date and the time of day.
struct LocalTime {
  Date date;
  int hour = 0, minute = 0, second = 0;
  auto operator<=>(const LocalTime&) const = default;
};

// SetWindowPos flags the core uses, with their Win32 values.
namespace swp {
inline constexpr unsigned kNoSize = 0x1;
inline constexpr unsigned kNoMove = 0x2;
inline constexpr unsigned kNoZOrder = 0x4;
inline constexpr unsigned kNoActivate = 0x10;
inline constexpr unsigned kShowWindow = 0x40;
inline constexpr unsigned kHideWindow = 0x80;
inline constexpr unsigned kAsync = 0x4000;  // posted to the window's thread; never waits for it
}  // namespace swp

inline constexpr std::int32_t kWsVisible = 0x10000000;

// A failure as the user should see it: what failed and the system's reason.
struct Failure {
  std::string what;
  std::string reason;
  std::string Text() const { return reason.empty() ? what : what + ": " + reason; }
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;
  // FindWindowA; a null title matches any title.
  virtual Hwnd Find(const char* window_class, const char* title) = 0;
  // Every top-level window of the class, in the order FindWindow sees them.
  virtual std::vector<Hwnd> FindAll(const char* window_class) = 0;
  // Whether the window is in front and holds the keyboard focus now, so
  // that a key sent goes to it and to no other window. Never waits.
  virtual bool HasFocus(Hwnd) = 0;
  // The window that has the keyboard now; 0 when none has.
  virtual Hwnd Foreground() = 0;
  // Brings the window to the front without waiting for it, as far as the
  // system lets this process; false when it did not. `input_failure` gets
  // the system's reason when the input event that earns the front did not
  // go out, and is left alone otherwise.
  virtual bool BringToFront(Hwnd, std::string& input_failure) = 0;
  // Asks the window to close as Alt+F4 does by default (the system's close
  // command, posted).
  virtual void PostClose(Hwnd) = 0;
  // Whether the window still exists. Never waits.
  virtual bool Exists(Hwnd) = 0;
  virtual ProcessId OwnerProcess(Hwnd) = 0;
  // Whether the window's thread takes its messages: a message is sent to it
  // without waiting, and its answer comes back through the loop. Each look
  // says whether the message asked before has been answered, and asks
  // again once it has; the first look only asks. Never waits, so a hung
  // window cannot hold the caller.
  virtual bool Answered(Hwnd) = 0;
  // These three give false on failure, with the system's reason in `why`.
  virtual bool SetPos(Hwnd, Hwnd insert_after, int x, int y, int cx, int cy, unsigned flags,
                      std::string* why = nullptr) = 0;
  virtual std::int32_t GetStyle(Hwnd) = 0;
  virtual bool SetStyle(Hwnd, std::int32_t style, std::string* why = nullptr) = 0;
  virtual bool RemoveMenu(Hwnd, std::string* why = nullptr) = 0;
  virtual std::optional<Rect> GetRect(Hwnd) = 0;
  virtual void SetCursorPos(int x, int y) = 0;
  // The monitors attached now, in the system's order; the primary one is
  // among them.
  virtual std::vector<MonitorInfo> Monitors() = 0;
};

// Which virtual keys (1 to 255) are down at one moment, by key code.
using KeyStates = std::bitset<256>;

// One key event as the keyboard hook sees it, before any window or the
// system does.
struct KeyTyped {
  // The virtual key; Shift, Ctrl and Alt come as their left or right key
  // (0xA0 to 0xA5), or as the plain one from a program's event.
  int vk = 0;
  bool up = false;
  // The system says Alt is held with it.
  bool alt = false;
  // Put in by a program (SendInput), not typed; `ours` when by qova, which
  // marks its own events.
  bool injected = false;
  bool ours = false;
};

// What the keyboard hook asks of the core for each key event: whether it
// goes any further, and the keys it held back that are down. Called on the
// hook's own thread, which must answer within the system's time for a
// hook: it never waits.
class KeyFilter {
 public:
  virtual ~KeyFilter() = default;
  // True: the event reaches no window and not the system.
  virtual bool Swallow(const KeyTyped& event) = 0;
  // The keys held back that are down now, and those pressed and let go
  // since the last call, so that a tap between two looks still shows once.
  virtual KeyStates TakeHeld() = 0;
};

class KeyboardPort {
 public:
  virtual ~KeyboardPort() = default;
  // Which keys of `wanted` are down at one moment, whichever window has the
  // focus; no other key is looked at, and none shows (each look may be a
  // call to the system, a thousand ticks a second). While locked, with the
  // keys the filter held back, which the system's state does not show.
  virtual KeyStates HeldKeys(const KeyStates& wanted) = 0;
  // Synthetic key events in their order, in one call (SendInput, each the
  // virtual key alone, scan code 0, marked as qova's own), which the system
  // inserts one after the other with no other input between them: a chord
  // is one call. How many went out, from the first; the rest never did.
  virtual std::size_t Send(std::span<const KeyEvent> events) = 0;
  // From now on, until Unlock, every key event of the whole desktop passes
  // `filter` first (a low-level keyboard hook on a thread of its own).
  // False, with the system's reason, when the hook could not be set.
  virtual bool Lock(std::shared_ptr<KeyFilter> filter, std::string& reason) = 0;
  virtual void Unlock() = 0;
};

// The accessibility features whose shortcut keys (Shift five times, Shift
// held for 8 seconds, Num Lock held for 5) a locked run switches off.
enum class AccessFeature { kStickyKeys, kFilterKeys, kToggleKeys };
inline constexpr AccessFeature kAccessFeatures[] = {AccessFeature::kStickyKeys, AccessFeature::kFilterKeys,
                                                    AccessFeature::kToggleKeys};
// The bits of a feature's flags (STICKYKEYS', FILTERKEYS' and TOGGLEKEYS'
// dwFlags share them): the feature is on, its shortcut works, and the
// shortcut asks before it turns the feature on.
namespace access_flag {
inline constexpr std::uint32_t kOn = 0x1;
inline constexpr std::uint32_t kHotkeyActive = 0x4;
inline constexpr std::uint32_t kConfirmHotkey = 0x8;
}  // namespace access_flag

// A feature's flags as they were before a run changed them.
struct AccessFlags {
  AccessFeature feature = AccessFeature::kStickyKeys;
  std::uint32_t flags = 0;
  bool operator==(const AccessFlags&) const = default;
};

// The system's accessibility settings (SystemParametersInfo).
class AccessibilityPort {
 public:
  virtual ~AccessibilityPort() = default;
  // The feature's flags; nullopt, with the system's reason, when they
  // cannot be read.
  virtual std::optional<std::uint32_t> Flags(AccessFeature feature, std::string& reason) = 0;
  // Sets them for this session only (not saved in the user's profile: the
  // next sign-in has the user's own); false, with the reason, when the
  // system refused.
  virtual bool SetFlags(AccessFeature feature, std::uint32_t flags, std::string& reason) = 0;
};

// Memory of one opened process. Each call is one system call.
class ProcessMemory {
 public:
  virtual ~ProcessMemory() = default;
  virtual bool Read(std::uint32_t address, void* into, std::size_t length) = 0;
  virtual bool Write(std::uint32_t address, const void* from, std::size_t length) = 0;
};

// The game's process, owned from its start to the end of the run: the loop
// waits on it (ShellPort::WatchGame), the end asks it whether it has ended
// and ends it. No call waits.
class GameProcess {
 public:
  virtual ~GameProcess() = default;
  virtual ProcessId id() const = 0;
  virtual bool Ended() = 0;
  // Once it has ended: the code it ended with.
  virtual std::optional<std::uint32_t> ExitCode() = 0;
  // Ends it at once, for a game that cannot be closed in order; false when
  // the system refused. It is gone once Ended() says so.
  virtual bool End() = 0;
  // The system's handle the shell's loop waits on; the process keeps it.
  virtual std::uintptr_t WaitHandle() const = 0;
};

class ProcessPort {
 public:
  virtual ~ProcessPort() = default;
  // Starts `executable` (a full path) with exactly `command_line`, in
  // `directory`, shown normally. Null, with the reason in `failure`, when
  // it could not start.
  virtual std::unique_ptr<GameProcess> Start(const std::string& executable, const std::string& command_line,
                                             const std::string& directory, Failure* failure) = 0;
  // Opened with the rights that reading and writing its memory need.
  // Returns null when the process cannot be opened, with the system's
  // reason in `why`.
  virtual std::unique_ptr<ProcessMemory> OpenMemory(ProcessId, std::string* why = nullptr) = 0;
  // Full path of the process's executable; empty when it cannot be read.
  virtual std::string ImagePath(ProcessId) = 0;
  // Whether both processes run the same executable file, the paths compared
  // as the system compares them (letter case, long or short form); false
  // when either cannot be read.
  virtual bool SameImage(ProcessId, ProcessId) = 0;
  // Ends at once a process qova did not start (a game a qova before it left
  // running) that cannot be closed in order. Does not wait for it to go.
  virtual bool End(ProcessId) = 0;
  // Claims running a game from `folder` for this process until it ends;
  // false when another process holds the claim.
  virtual bool ClaimFolder(const std::string& folder) = 0;
  // From now on the programs this process starts inherit an error mode in
  // which the system shows no box of its own when they crash (or miss a
  // disk): on a cabinet that box would wait for a person, and the crashed
  // game would never end.
  virtual void NoCrashBoxes() = 0;
};

// How a read of a whole file went. "In use" is its own case: another
// program (a virus scanner at boot, say) holds the file open without
// sharing it, and it will most likely be free again in a moment.
enum class ReadStatus { kRead, kMissing, kInUse, kUnreadable };

struct FileRead {
  ReadStatus status = ReadStatus::kMissing;
  std::string bytes;   // the file, when read
  std::string reason;  // the system's reason, when not
};

// What stands in the way of writing a file in a place, found before trying.
enum class WriteBlock {
  kNone,              // nothing known
  kFolderInItsPlace,  // a folder has the file's name
  kReadOnly,          // the file is read-only
  kFolderRefuses,     // the folder takes no new file; `reason` says why
};
struct WriteCheck {
  WriteBlock block = WriteBlock::kNone;
  std::string reason;  // the system's words without a closing stop, for kFolderRefuses
};

class FilePort {
 public:
  virtual ~FilePort() = default;
  // A directory search for one name, matching normal files only
  // (not hidden, not system, not folders).
  virtual bool IsNormalFile(const std::string& path) = 0;
  // Whether `path` is a folder: a folder in a file's place is named as such.
  virtual bool IsFolder(const std::string& path) = 0;
  virtual std::optional<std::string> ReadAll(const std::string& path) = 0;
  // The same read, telling a missing file, one another program holds and
  // one that cannot be read apart.
  virtual FileRead Read(const std::string& path) = 0;
  // Writes to a sibling temporary file, flushes it and moves it over `path`,
  // so `path` holds either its old content or all of `bytes`.
  virtual bool WriteAtomic(const std::string& path, std::string_view bytes, Failure* failure) = 0;
  // Whether WriteAtomic could write `path` now, without changing anything
  // there: a folder in its place, a read-only file, or a folder that takes
  // no sibling file (known only by trying one, which goes again at once).
  virtual WriteCheck WhyCannotWrite(const std::string& path) = 0;
  // Hands `work` to the writer off the loop and returns at once: the writer
  // runs each piece of work handed to it in turn, giving it this port to
  // read and write through. `work` owns what it touches (it may outlive the
  // caller) and tells its outcome through what it owns.
  virtual void WriteLater(std::function<void(FilePort&)> work) = 0;
};

class ClockPort {
 public:
  virtual ~ClockPort() = default;
  virtual Date Today() = 0;
  // The local date and time of day now (it may jump: the operator sets the
  // clock, summer time begins).
  virtual LocalTime LocalNow() = 0;
  // Milliseconds on a clock that only moves forward, for intervals.
  virtual std::int64_t NowMs() = 0;

  // The wall clock in whole seconds since 1970-01-01 00:00 UTC, as other
  // machines read it (the fleet's heartbeat); it may jump when set.
  virtual std::int64_t UnixSeconds() = 0;
};

class DialogPort {
 public:
  virtual ~DialogPort() = default;
  // A modal message box with one OK button and no icon.
  virtual void Message(const std::string& text, const std::string& title) = 0;
  // The same, closing itself after `seconds` if nobody does: a cabinet may
  // have no mouse.
  virtual void Notice(const std::string& text, const std::string& title, int seconds) = 0;
};

// The operator's log, qova.log in the program folder: one line per event,
// with the time and the process, kept to a bounded size. Writing it never
// fails a run; a line that cannot be written is lost. A line is handed to a
// writer of its own, so Write never waits for the disk; what must be on
// disk before the process may end is waited for with Written.
class LogPort {
 public:
  virtual ~LogPort() = default;
  virtual void Write(std::string_view event) = 0;
  // A look that returns at once: whether every line written so far is in
  // the file (or lost to a file that cannot be written).
  virtual bool Written() = 0;
};

struct PictureSize {
  int width = 0, height = 0;
};

// How the picture faces in its rectangle: as drawn, or turned half around
// (180 degrees) for the player across a cocktail table.
enum class PictureTurn { kUpright, kHalfAround };

// How far the picture for one place has come (PicturePort::Prepared).
enum class PictureState { kPreparing, kReady, kFailed };

// The picture control on the main window (the bezel). Scaling a picture to
// the screen takes far longer than a tick, so it is done off the window's
// thread, once per place and for both faces at once: showing it, or turning
// it, is then only a swap of pictures made before.
class PicturePort {
 public:
  virtual ~PicturePort() = default;
  // Decodes a JPEG file for the control; gives the picture's own size, or
  // nullopt with the file and the reason in `failure`.
  virtual std::optional<PictureSize> LoadPicture(const std::string& path, Failure* failure) = 0;
  // Starts making the loaded picture stretched to `where`, in main-window
  // client pixels as the window is now, in both faces; returns at once. A
  // new place asked for replaces the one before.
  virtual void PreparePicture(const Rect& where) = 0;
  // How far the picture for `where` has come; on kFailed, the system's
  // reason in `reason`. Never waits.
  virtual PictureState Prepared(const Rect& where, std::string* reason) = 0;
  // Shows the picture prepared for `where`, facing as `turn` says; the rest
  // of the window stays black. Only ever asked for a place that is
  // prepared: until then the window goes on showing what it shows.
  virtual void ShowPicture(const Rect& where, PictureTurn turn) = 0;
  // The exit bar over the backdrop (and the picture): `track` the whole
  // bar, `filled` the part of it held so far; only the bar is drawn again,
  // without waiting.
  virtual void ShowExitBar(const Rect& track, const Rect& filled) = 0;
  virtual void HideExitBar() = 0;
};

// One line of the service menu as it is drawn: a page's name on the page
// list, or an item with its value.
struct ServiceLine {
  std::string label;  // "Free play", "Coins"
  std::string value;  // "On", "3", a count; empty for a page or an action
  std::string note;   // beside the value: "from the next start"; else empty
  bool chosen = false;  // the cursor is on it
};

// What the service menu shows now, in words the model chose; the screen
// only lays it out.
struct ServiceView {
  std::string title;                // "Service", "Dip switches", ...
  std::vector<ServiceLine> lines;   // in their order, top to bottom
  std::string message;              // a question or an outcome; else empty
  std::string hint;                 // the controls that work on this page
};

// The service menu over the game on the cabinet's screen. Drawn by the
// window thread without taking the focus from the game; the text's size
// follows the height of `screen` (desktop pixels), so it reads the same
// from a 640x480 monitor to a 4K TV. Never waits.
class ServiceScreenPort {
 public:
  virtual ~ServiceScreenPort() = default;
  // Shows `view` (or shows it again, changed) over the game on `screen`.
  virtual void ShowService(const Rect& screen, const ServiceView& view) = 0;
  virtual void HideService() = 0;
};

// The PC and qova's own program beyond the run, for the service menu's
// System page: asked for once the run has ended in order. Never waits.
class PowerPort {
 public:
  virtual ~PowerPort() = default;
  // Asks the system to shut the PC down and switch it off; false, with the
  // system's reason, when it refused.
  virtual bool ShutDown(std::string& reason) = 0;
  // qova is started again with its command line once this process has
  // gone; false, with the reason, when that cannot be arranged.
  virtual bool StartAgain(std::string& reason) = 0;
};

// The three timers of the main window. kStart fires on the window thread;
// kWFExit (the poll tick) and kSpin on the tick's thread (TickPort).
enum class TimerId { kStart, kWFExit, kSpin };

// The tick's thread and the window thread's hand-over. The poll tick, the
// spin and the controllers' changes run on a thread of their own that waits
// for nothing the window thread does; the two share no state, only these
// two queues. What the tick owns (the game's input and memory, the
// controllers, the exit controls) the window thread reaches by an order;
// what the tick finds (an exit asked for, the player up, a table, the
// controls counted) it tells the window thread as news.
class TickPort {
 public:
  virtual ~TickPort() = default;
  // From the window thread: `order` runs on the tick's thread between two
  // ticks, and the call returns once it has run (the window thread waits,
  // never the tick). At once while no tick thread runs, or on that thread.
  virtual void Order(const std::function<void()>& order) = 0;
  // From the tick's thread: `news` runs on the window thread at its next
  // RunNews, in the order told. At once when called on the window thread.
  virtual void Tell(std::function<void()> news) = 0;
  // From the window thread: the news told so far, oldest first.
  virtual void RunNews() = 0;
};

// What the loop calls in the core. Each handler returns; one that finds the
// run over asks for the end, which the loop then runs once.
class LoopHandlers {
 public:
  virtual ~LoopHandlers() = default;
  // The session is about to end (WM_QUERYENDSESSION); true: it may.
  virtual bool OnQueryEndSession() = 0;
  // The session ends (or, `ending` false, goes on after all). Ending, the
  // loop then runs the end to its last step before it returns: the system
  // may end the process as soon as it has.
  virtual void OnEndSession(bool ending) = 0;
  // The screen's mode or its monitors changed (WM_DISPLAYCHANGE). Returns at
  // once; the work follows from the loop.
  virtual void OnDisplayChanged() = 0;
  virtual void OnTimer(TimerId) = 0;
  // The process given to ShellPort::WatchGame has ended (or the wait on it
  // failed: `failed`).
  virtual void OnGameEnded(bool failed) = 0;
  // After every pass of the loop, whatever woke it.
  virtual void OnPass() = 0;
  // The program is asked to end with `exit_code` (ShellPort::EndProgram).
  virtual void OnQuit(int exit_code) = 0;
  virtual bool EndRequested() const = 0;
  // Once the end is asked for, the loop calls this on every pass: it runs
  // the end's steps that are due and never waits; the program's exit code
  // once the last step has run.
  virtual std::optional<int> EndStep() = 0;
};

// What the program's main window and event loop offer the core.
class ShellPort {
 public:
  virtual ~ShellPort() = default;
  // kWFExit and kSpin are the tick's thread's: turned off, the call returns
  // once no tick runs, and none follows until they are turned on again.
  virtual void EnableTimer(TimerId, bool enabled) = 0;
  // The one loop: waits on the watched game, the timers, joystick changes and
  // the window messages, and calls `handlers` for each, until one asks for
  // the end; then runs the end's steps (EndStep) and gives the exit code.
  virtual int Run(LoopHandlers& handlers) = 0;
  // From now on the loop also waits on the end of `game`, which outlives
  // the loop; false when it cannot be waited on.
  virtual bool WatchGame(GameProcess& game) = 0;
  // Asks the loop to end the program with `exit_code` once the running
  // handler has returned.
  virtual void EndProgram(int exit_code) = 0;
  // The main window: borderless, black, invisible pointer.
  virtual Hwnd MainWindow() = 0;
  // Puts the main window over `screen`, in desktop pixels.
  virtual void CoverScreen(const Rect& screen) = 0;
  virtual void RaiseMainWindow() = 0;
  // Shows the settings editor (editor mode).
  virtual void ShowEditor() = 0;
  // From now on, should the program end without its own shutdown (killed,
  // crashed), a process of its own shows the taskbar again and puts back
  // the accessibility flags in `put_back`.
  virtual void GuardDesktop(const std::vector<AccessFlags>& put_back) = 0;
};

// A game controller's state in DirectInput's standard joystick data format
// (DIJOYSTATE), field for field: six axes, two sliders, four point-of-view
// hats in hundredths of a degree clockwise from up, 32 button bytes that are
// non-zero while held. A value-initialised state is not a neutral one (its
// hats point up, its axes sit at one end): see NeutralJoyState.
struct JoystickState {
  std::int32_t lX = 0, lY = 0, lZ = 0;
  std::int32_t lRx = 0, lRy = 0, lRz = 0;
  std::array<std::int32_t, 2> rglSlider{};
  std::array<std::uint32_t, 4> rgdwPOV{};
  std::array<std::uint8_t, 32> rgbButtons{};
};

// Whether button `button` (0-based) is held in `state`. A negative number
// is unbound; one past the 32 button bytes is never held.
inline bool JoyButtonHeld(const JoystickState& state, std::int32_t button) {
  return button >= 0 && static_cast<std::size_t>(button) < state.rgbButtons.size() &&
         state.rgbButtons[static_cast<std::size_t>(button)] != 0;
}

// Which axis objects a controller reports, one flag per axis in this order.
namespace joy_axis {
inline constexpr std::size_t kX = 0, kY = 1, kZ = 2, kRx = 3, kRy = 4, kRz = 5, kSlider0 = 6, kSlider1 = 7;
}
using JoyAxes = std::array<bool, 8>;

// The values an axis reports, from `min` at one end to `max` at the other.
struct JoyRange {
  std::int32_t min = 0, max = 0;
  bool operator==(const JoyRange&) const = default;
};

// What opening a controller found out: the axes it reports, and the range X
// and Y report in now, as the device gives it back after the range was set
// (a device may keep its own).
struct JoyLayout {
  JoyAxes axes{};
  JoyRange x{}, y{};
  bool operator==(const JoyLayout&) const = default;
};

// A hat that points nowhere (DirectInput's centred position).
inline constexpr std::uint32_t kHatCentred = 0xFFFFFFFF;

// A controller's instance GUID, byte for byte: identical controllers differ
// in it, and a controller plugged back in keeps it.
using JoyInstance = std::array<std::uint8_t, 16>;

// One attached game controller as the listing gives it.
struct ControllerEntry {
  JoyInstance instance{};
  std::string product;  // the product name the controller reports
  // The device path the system gives it (DirectInput's DIPROP_GUIDANDPATH):
  // it stays with the port it is plugged into; empty when none is given.
  std::string path;
  // Where the system says it is plugged in: the location of the USB device
  // it belongs to ("Port_#0003.Hub_#0001"); empty when it says nothing.
  std::string location;
};

// How a state read ended; only a lost or unacquired device asks for Acquire.
// An unplugged device reads as lost, then as not acquired.
enum class JoyRead { kOk, kNotAcquired, kInputLost, kOther };

// One opened controller; given up and released when destroyed.
class JoystickDevice {
 public:
  virtual ~JoystickDevice() = default;
  // Fills `state` on kOk and leaves it alone otherwise.
  virtual JoyRead GetState(JoystickState& state) = 0;
  // False when the device cannot be acquired, as while it is unplugged; true
  // when it is acquired, already or now.
  virtual bool Acquire() = 0;
  // Asks a polled device for fresh data.
  virtual bool Poll() = 0;
};

// Dead zone and saturation (in 1/10000 of the travel) for X and Y, and the
// range every axis reports in.
struct JoyAxisSetup {
  std::int32_t dead_zone = 0;
  std::int32_t saturation = 0;
  std::int32_t range_min = 0;
  std::int32_t range_max = 0;
};

// DirectInput 8 for one game controller.
class JoystickPort {
 public:
  virtual ~JoystickPort() = default;
  // Creates DirectInput afresh and lists the game controllers attached now,
  // in DirectInput's order (the order JoyId counts in), each with its
  // product name; none when DirectInput or the listing fails. The one
  // listing of controllers, for the cabinet and the editor alike.
  virtual std::vector<ControllerEntry> ListAttached() = 0;
  // How many times so far the system has told of a device plugged in or
  // pulled out. Only counted as the news arrives; whoever looks for
  // controllers compares it with the count it last saw, from its own tick
  // (see JoyLooks), so no look runs inside the system's message.
  virtual std::uint64_t DeviceChanges() = 0;
  // From now on `on_change` runs on the GUI thread, from the loop and never
  // nested, each time an opened controller signals a change.
  virtual void SetChangeHandler(std::function<void()> on_change) = 0;
  // Opens the controller `instance` of a listing by its instance GUID, so
  // identical controllers stay apart, and prepares it in this order: the
  // joystick data format; cooperation with `window` in the background and
  // non-exclusive; the axes it reports into `axes_found`; change
  // notification; dead zone and saturation on X and Y; the range, read
  // back into `found` (the range set when it cannot be read); acquisition.
  // A step that fails is logged and skipped. Null when the device cannot be
  // created.
  virtual std::unique_ptr<JoystickDevice> Open(const JoyInstance& instance, Hwnd window, const JoyAxisSetup& setup,
                                               JoyLayout& found) = 0;

  // The same listing and opening made off the caller's thread, which only
  // asks and later takes the result, never waiting for DirectInput: the
  // looks for a controller while the game runs. Asked ones are made one
  // after the other, in the order asked; each result is taken once.
  virtual void AskListing() = 0;
  // The listing asked for, once it is made; nothing before.
  virtual std::optional<std::vector<ControllerEntry>> TakeListing() = 0;
  virtual void AskOpen(const JoyInstance& instance, Hwnd window, const JoyAxisSetup& setup) = 0;
  struct Opened {
    JoyInstance instance{};
    std::unique_ptr<JoystickDevice> device;  // null: it could not be created
    JoyLayout found{};
  };
  // One device asked for, once it is opened (or could not be); nothing
  // before.
  virtual std::optional<Opened> TakeOpened() = 0;
};

// Everything together; the core takes this one object.
struct Platform {
  WindowPort& windows;
  KeyboardPort& keyboard;
  ProcessPort& processes;
  FilePort& files;
  ClockPort& clock;
  DialogPort& dialogs;
  ShellPort& shell;
  PicturePort& pictures;
  JoystickPort& joystick;
  LogPort& log;
  AccessibilityPort& accessibility;
  ServiceScreenPort& service_screen;
  TickPort& ticks;
  PowerPort& power;
};

}  // namespace qova
