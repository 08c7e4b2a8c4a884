// Which reading of the keyboard tells the keys held to a thread that takes
// no keyboard input of its own (the tick's).
#pragma once

#include "ports/ports.h"

namespace qova {

// There are two readings. The system-wide state (GetAsyncKeyState) is the
// one Windows keeps current for every thread. A thread's own table
// (GetKeyboardState) follows only the key messages its own queue takes, so
// on Windows the tick's thread's table never shows a key. Under Wine it is
// brought up to the keyboard's state by every GetKeyState and shows a press
// and a release at once, while Wine's system-wide state shows a press up to
// 50 ms late (from a cache) and a release later than the table does. So
// until the table has shown a key down, a key is down when either reading
// says so; once it has, the table alone counts and the system-wide state is
// no longer read. One a thread: a thread that takes key messages itself
// has a table that follows on Windows too.
//
// Where the table is known to follow from the start (Wine, whose
// GetAsyncKeyState also flushes every window surface of the process first,
// and so waits on any paint of the window thread) the system-wide state is
// never read.
class KeyReadings {
 public:
  explicit KeyReadings(bool table_follows = false) : table_follows_(table_follows) {}

  // `table`: the thread's own table now; `system_wide()`: the system-wide
  // state now, read only while it counts.
  template <class SystemWide>
  KeyStates Held(const KeyStates& table, SystemWide&& system_wide) {
    if (table.any()) table_follows_ = true;
    if (table_follows_) return table;
    return table | system_wide();
  }

 private:
  bool table_follows_;
};

}  // namespace qova
