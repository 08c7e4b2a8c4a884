// Both players' controllers, chosen together: at start-up, and again from
// the tick at each listing, one rule over the listing and both players'
// lines (ChooseControllers). Player 2's is wanted only in cocktail mode.
// The tick never waits for DirectInput: it asks the port for a listing or a
// device and takes the result on a later tick. A listing is asked for while
// a player's controller is missing (at once on the system's news of a
// device change, else at the interval) and, while a player has only a
// stand-in, at each device change; a player whose own controller is there
// costs the tick nothing. The cabinet and the editor's input test each
// keep one, so both follow the same rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "joystick/controller.h"
#include "joystick/presence.h"
#include "ports/ports.h"

namespace qova {

class ControllerPair {
 public:
  ControllerPair(JoystickPort& joystick, ClockPort& clock);

  // `on_change` runs from the event pump on each change of an opened device.
  // It is handed to DirectInput with the first device opened, so that no
  // change event exists while no controller does.
  void OnChange(std::function<void()> on_change) { on_change_ = std::move(on_change); }

  // What a player's line asks for: JoyId (JoyId2 for player 2), 0 for no
  // controller, and the device path stored with it.
  struct Wanted {
    std::int32_t joy_id = 0;
    std::string path;
    bool operator==(const Wanted&) const = default;
  };
  // Start-up, before the game runs, or the editor's test taking the lines
  // up afresh: lists at once, chooses both players' controllers and opens
  // them; a player with none is missing and looked for from now on.
  struct Started {
    int attached = 0;
    std::array<PadChoice, 2> choices{};
    std::array<bool, 2> not_opened{};  // chosen, but it could not be opened
  };
  Started Start(const std::array<Wanted, 2>& wanted, Hwnd window);
  const std::array<Wanted, 2>& wanted() const { return wanted_; }

  // What one look changed for a player.
  struct News {
    bool back = false;                          // missing before, driving now
    JoyLookCause cause = JoyLookCause::kNone;   // what made the look that found it
    bool moved = false;                         // from a stand-in to the one the line chooses now
    bool given_up = false;                      // driving before, missing now: the choice gave it to
                                                // the other player
    std::int32_t given_up_n = -1;               // its number in the listing it was taken from
    bool not_opened = false;                    // the one chosen could not be opened; told once
                                                // until one opens
    std::int32_t not_opened_n = -1;             // its number in the listing
    bool any() const { return back || moved || given_up || not_opened; }
  };
  // From the tick: the looks due, a listing or a device the port has made
  // since, and the choice run again on a new listing.
  std::array<News, 2> Look(Hwnd window);

  Controller& operator[](std::size_t player) { return pads_[player]; }
  const Controller& operator[](std::size_t player) const { return pads_[player]; }
  // How the last choice went for the player.
  const PadChoice& choice(std::size_t player) const { return choices_[player]; }
  // Whether the player's configured controller is there and drives.
  bool Present(std::size_t player) const { return pads_[player].drives(); }
  // How many controllers the last listing found.
  int attached() const { return static_cast<int>(listed_.size()); }

 private:
  struct Pending {
    JoyInstance instance{};
    ControllerEntry entry;
    int n = -1;
    PadChoice choice;
  };
  std::array<PadWanted, 2> Lines() const;
  void HandOverHandler();
  // A new listing: the choice for both, run again, and what it asks done.
  void Apply(std::vector<ControllerEntry> listed, Hwnd window, std::array<News, 2>& news);
  void Install(JoystickPort::Opened opened, std::array<News, 2>& news);
  bool Wants(std::size_t p) const { return wanted_[p].joy_id > 0; }

  JoystickPort& joystick_;
  std::array<Controller, 2> pads_;
  std::function<void()> on_change_;
  std::array<Wanted, 2> wanted_{};
  std::vector<ControllerEntry> listed_;
  std::array<PadChoice, 2> choices_{};
  // Whether the controller each holds is their own (not a stand-in): kept
  // wherever it is listed.
  std::array<bool, 2> own_{};
  std::array<std::optional<Pending>, 2> pending_;
  std::array<bool, 2> told_not_opened_{};
  bool listing_asked_ = false;
  int opens_asked_ = 0;  // devices asked for and not taken yet
  JoyLookCause listing_cause_ = JoyLookCause::kNone;
  std::uint64_t listed_changes_ = 0;  // the device changes told when the last listing was asked
};

}  // namespace qova
