// Whether the controller is there: what a failed read means, when and how a
// missing controller is looked for again, which of the controllers attached
// to take, and the state that holds nothing. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ports/ports.h"

namespace qova {

// A state that moves nothing and holds nothing: X and Y at the centre of the
// range `layout` found, the other axes and the sliders at the centre of the
// range setup.h asks for, every hat centred, no button held.
// The controller holds it until its first good read and again after a loss,
// so a state never filled in, or one left from a device that has gone, never
// gives a direction, a key or half of the exit pair.
JoystickState NeutralJoyState(const JoyLayout& layout);
// The same before a device has told its range: the range asked for.
JoystickState NeutralJoyState();

// What one read's outcome means for the reading.
enum class JoyReadMeaning {
  kFresh,         // the state was read: map it
  kLast,          // another failure: map the last state read
  kAcquireAgain,  // the input was lost or the device is not acquired: acquire
                  // it again and drop this reading; if that fails, it is gone
};
JoyReadMeaning MeaningOf(JoyRead read);

// When the controllers are looked for again: as soon as the system has
// told of a device change since the last look (it tells as one is plugged
// in or pulled out), and otherwise every kJoyLookIntervalMs, for a system
// that tells of none. The one rule for the cabinet's missing controller, the
// editor's controller list and its input test. The cabinet's looks run from
// the poll tick only while its controller is missing, so a controller that
// is there costs the 1 ms path nothing.
inline constexpr std::int64_t kJoyLookIntervalMs = 500;
bool JoyLookDue(std::int64_t now_ms, std::int64_t last_look_ms);

// What makes a look due.
enum class JoyLookCause {
  kNone,          // nothing yet
  kDeviceChange,  // the system told of a device change since the last look
  kInterval,      // kJoyLookIntervalMs have passed since the last look
};

// The looks of one looker: when it last looked and how many of the system's
// device changes (JoystickPort::DeviceChanges) it had seen by then.
class JoyLooks {
 public:
  JoyLookCause Due(std::int64_t now_ms, std::uint64_t device_changes) const;
  // A look was made now, or the wait for the next one starts now.
  void Looked(std::int64_t now_ms, std::uint64_t device_changes) {
    last_look_ms_ = now_ms;
    seen_changes_ = device_changes;
  }
  // How long until the interval makes a look due; 0 when it is.
  std::int64_t MsToInterval(std::int64_t now_ms) const;

 private:
  std::int64_t last_look_ms_ = 0;
  std::uint64_t seen_changes_ = 0;
};

// How the next look goes: the device still held is asked to acquire again
// (cheap, and enough when the same controller is plugged back in the same
// place); once that has failed this many times, the controllers attached are
// listed afresh and one is opened with the start-up steps.
inline constexpr int kJoyAcquiresBeforeListing = 2;
enum class JoyLook { kAcquire, kList };
JoyLook NextJoyLook(bool holds_device, int failed_acquires);

// Whether two device paths name the same device: Windows compares them
// without regard to case. An empty path names none.
bool SamePath(std::string_view a, std::string_view b);

// The controller the configuration chooses: `n` of the listing, 1-based
// (-1 when none is attached), and whether its device path chose it.
struct ConfiguredChoice {
  std::int32_t n = -1;
  bool by_path = false;
  bool operator==(const ConfiguredChoice&) const = default;
};
// Which of `listed` (the controllers attached now, in DirectInput's order)
// a configured controller, `joy_id` above 0 with its device path `path`
// (empty: none stored), chooses. Two controllers of one make report the same
// name and may swap their numbers after a restart, while the path stays with
// the port: so the one listed with `path` is chosen wherever it is listed;
// when none has it, `joy_id` chooses by the start-up rule (ChosenJoyId).
ConfiguredChoice ChooseConfigured(std::span<const ControllerEntry> listed, std::int32_t joy_id,
                                  std::string_view path);
// What the log says of a choice: which controller the path chose when it is
// not the one numbered `joy_id`, or that the controller of `path` is not
// attached; empty when the number chose as it always has. `field` names the
// number's line: "JoyId", or "JoyId2" for player 2.
std::string ChoiceNews(const ConfiguredChoice& choice, std::string_view field, std::int32_t joy_id,
                       std::string_view path);

// What one player's line asks of a listing: `joy_id` above 0 for a
// controller (0: none), the device path stored with it (empty: none), and
// the controller that player took last by their own line, to keep wherever
// it is listed now (nothing when a stand-in was the last, or before the
// first).
struct PadWanted {
  std::int32_t joy_id = 0;
  std::string path;
  std::optional<JoyInstance> last;
};
// How a player's controller was chosen, from the strongest claim down.
enum class PadBy {
  kNone,     // none: nothing attached, or nothing left for this player
  kPath,     // the one listed with the stored path
  kLast,     // the one this player took last by their own line
  kNumber,   // the one the number names
  kLowered,  // the last attached, the number naming one past it
  kFree,     // the one the number names is the other player's: the first free
};
struct PadChoice {
  std::int32_t n = -1;  // 1-based in the listing; -1: none
  PadBy by = PadBy::kNone;
  bool operator==(const PadChoice&) const = default;
};
// Both players' controllers, chosen together from `listed` (the controllers
// attached now, in DirectInput's order), player 1's line first, player 2's
// second (joy_id 0 outside cocktail mode). Two players never share one. In
// this order, each step only among the ones no step before has given: a
// stored path always wins its pad, whoever held it before by another rule;
// then a player keeps the one they took last by their own line; then the
// number chooses (ChosenJoyId, player 1 first); then a player still without
// takes the first one left, so that two players with two controllers
// attached both have one.
std::array<PadChoice, 2> ChooseControllers(std::span<const ControllerEntry> listed,
                                           const std::array<PadWanted, 2>& players);
// Whether `choice` only stands in for the controller the player's line
// asks for, which may still come: one lowered or left over, or any but the
// one with the path while a path is stored. A stand-in is chosen afresh at
// each listing; a player's own is kept (PadWanted::last).
bool StandsIn(const PadChoice& choice, std::string_view path);

// "port 3" for a USB location as the system gives it ("Port_#0003.Hub_#0001");
// empty for a location that names no port.
std::string PortOf(std::string_view location);
// A short place for a controller in the editor's lists: its port when the
// system tells where it is plugged in; otherwise a label that stays with its
// device path ("id 3F2A"); empty when there is neither.
std::string ControllerPlace(const ControllerEntry& entry);
// For each of `listed`, its place when another one listed has the same
// product name, and empty otherwise: names alone tell the others apart.
std::vector<std::string> PlacesOfTwins(std::span<const ControllerEntry> listed);

}  // namespace qova
