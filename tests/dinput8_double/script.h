// The script a test gives the DirectInput 8 test double: the controllers it
// presents and their state. Kept in a text file beside the double, one line
// per controller in enumeration order; the test rewrites the whole file (a
// temporary file renamed over it) and the double picks the change up.
// Shared by the double and the tests, so both spell it alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dinput8_double {

inline constexpr char kScriptFile[] = "dinput8_double.script";
// What the double saw, one line per call that matters ("create 2",
// "acquire 2", "lost 2", ...), appended as it happens; besides, lines
// "time <what> us=<QueryPerformanceCounter in us>" stamp each listing
// ("time enum"), each call of Acquire ("time acquire 2") and each plug
// ("time plugged 2", "time unplugged 2"), and lines "thread enum <id>" and
// "thread create <id>" the thread each listing and device creation ran on.
inline constexpr char kReportFile[] = "dinput8_double.log";

inline constexpr std::uint32_t kHatCentred = 0xFFFFFFFF;

struct Controller {
  bool y_axis = true;
  bool slider = false;
  std::int32_t x = 5000;
  std::int32_t y = 5000;
  std::uint32_t hat = kHatCentred;
  std::uint32_t buttons = 0;  // bit n: button n held
  // Raising it makes the next read report the input lost, once.
  std::uint32_t lose = 0;
  // Pulled out: the input is lost, it cannot be acquired, and listings and
  // new devices do not find it. Plugged back, it keeps its place and its
  // instance GUID, and a device object made before can be acquired again.
  bool plugged = true;
  // The range its axes report in before one is set (DirectInput's own
  // default is 0..65535); with `keep_range`, a range set is answered with
  // DI_PROPNOEFFECT and this one stays.
  std::int32_t range_min = 0;
  std::int32_t range_max = 65535;
  bool keep_range = false;
  // Calls of its device ("SetCooperativeLevel", "Acquire", "GetProperty",
  // "SetProperty"), or its creation ("CreateDevice"), that fail every time,
  // each with its HRESULT.
  struct Failing {
    std::string call;
    std::uint32_t code = 0;
    bool operator==(const Failing&) const = default;
  };
  std::vector<Failing> fails;
  // The HRESULT `call` fails with; 0 when it does not fail.
  std::uint32_t FailCode(std::string_view call) const {
    for (const Failing& f : fails)
      if (f.call == call) return f.code;
    return 0;
  }
  // Its device path (DIPROP_GUIDANDPATH), which stays with its USB port; no
  // spaces. Empty: one made from its place in the script. Its instance GUID
  // follows the path, so a pad keeps it wherever it is listed.
  std::string path;
  // The product name the listing reports; the rest of its line.
  std::string name = "Test Pad";
  bool operator==(const Controller&) const = default;
};

struct Script {
  std::vector<Controller> controllers;
};

inline std::string Format(const Script& s) {
  std::string out;
  for (const Controller& c : s.controllers) {
    char line[160];
    std::snprintf(line, sizeof line, "pad axes=X%s%s x=%d y=%d hat=%u buttons=%u lose=%u plugged=%d",
                  c.y_axis ? "Y" : "", c.slider ? "S" : "", static_cast<int>(c.x), static_cast<int>(c.y),
                  static_cast<unsigned>(c.hat), static_cast<unsigned>(c.buttons), static_cast<unsigned>(c.lose),
                  c.plugged ? 1 : 0);
    out += line;
    std::snprintf(line, sizeof line, " range=%d..%d keep=%d", static_cast<int>(c.range_min),
                  static_cast<int>(c.range_max), c.keep_range ? 1 : 0);
    out += line;
    for (std::size_t i = 0; i < c.fails.size(); ++i) {
      std::snprintf(line, sizeof line, "%s%s/0x%08X", i ? "," : " fail=", c.fails[i].call.c_str(),
                    static_cast<unsigned>(c.fails[i].code));
      out += line;
    }
    if (!c.path.empty()) out += " path=" + c.path;
    out += " name=" + c.name + "\r\n";
  }
  return out;
}

// Nullopt for a line that does not read, so a torn file is never applied.
inline std::optional<Script> Parse(std::string_view text) {
  Script s;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    char axes[8] = {};
    int x = 0, y = 0;
    unsigned hat = 0, buttons = 0, lose = 0;
    int plugged = 1;
    if (std::sscanf(line.c_str(), "pad axes=%7s x=%d y=%d hat=%u buttons=%u lose=%u plugged=%d", axes, &x, &y, &hat,
                    &buttons, &lose, &plugged) != 7)
      return std::nullopt;
    Controller c;
    std::string_view a(axes);
    c.y_axis = a.find('Y') != std::string_view::npos;
    c.slider = a.find('S') != std::string_view::npos;
    c.x = x;
    c.y = y;
    c.hat = hat;
    c.buttons = buttons;
    c.lose = lose;
    c.plugged = plugged != 0;
    const std::size_t name_at = line.find(" name=");
    if (name_at != std::string::npos) c.name = line.substr(name_at + 6);
    // The optional fields, before the name.
    const std::string fields = line.substr(0, name_at);
    if (const std::size_t at = fields.find(" range="); at != std::string::npos) {
      int lo = 0, hi = 0, keep = 0;
      if (std::sscanf(fields.c_str() + at, " range=%d..%d keep=%d", &lo, &hi, &keep) != 3) return std::nullopt;
      c.range_min = lo;
      c.range_max = hi;
      c.keep_range = keep != 0;
    }
    if (const std::size_t at = fields.find(" path="); at != std::string::npos) {
      const std::size_t stop = fields.find(' ', at + 6);
      c.path = fields.substr(at + 6, stop == std::string::npos ? std::string::npos : stop - at - 6);
      if (c.path.empty()) return std::nullopt;
    }
    if (std::size_t at = fields.find(" fail="); at != std::string::npos) {
      // call/0xCODE, separated by commas.
      for (at += 6; at < fields.size() && fields[at] != ' ';) {
        char call[40] = {};
        unsigned code = 0;
        int used = 0;
        if (std::sscanf(fields.c_str() + at, "%39[^/]/%x%n", call, &code, &used) != 2) return std::nullopt;
        c.fails.push_back({call, code});
        at += static_cast<std::size_t>(used);
        if (at < fields.size() && fields[at] == ',') ++at;
      }
    }
    s.controllers.push_back(c);
  }
  return s;
}

}  // namespace dinput8_double
