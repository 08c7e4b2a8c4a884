// Whether the controller is there: what a failed read means, when and how a
// missing controller is looked for again, which of the controllers attached
// to take, and the state that holds nothing. Pure.
#pragma once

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

// Which of `listed` to open, 1-based: the one last used (`last`) when it is
// there again, wherever it is listed now; otherwise the one the
// configuration chooses (ChooseConfigured); -1 when none is attached, or
// when the choice falls on `taken`, the controller the other player's
// holds: two players never share one, so the one who would is missing.
std::int32_t ChooseListed(std::span<const ControllerEntry> listed, const std::optional<JoyInstance>& last,
                          std::int32_t joy_id, std::string_view path,
                          const std::optional<JoyInstance>& taken = std::nullopt);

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
