// qova.cfg as the settings editor writes it after both "Rest to Default"
// buttons, every other control as it opens for a missing file: the file the
// tests start from, line by line. Plain C++, for the host's unit tests and
// the Windows end-to-end tests alike.
#pragma once

#include <string>
#include <vector>

namespace qova::fixtures {

struct ConfigLines {
  // Each line's text without the CR LF that ends it.
  std::vector<std::string> lines = {"49",  "50",    "67",  "67",    "32",   "88",    "38",    "40",
                                    "37",  "39",    "27",  "0",     "False", " 7 ",  " 5 ",   " 6 ",
                                    "-1 ", " 0 ",   " 1 ", " 4 ",   "-1 ",  "False", " 0 ",   "False",
                                    "100", "0",     "False", "1",   "50",   "False", " 3 ",   "False"};

  // Line `number`, counted from 1 as in the file.
  std::string& at(int number) { return lines.at(static_cast<std::size_t>(number - 1)); }
  const std::string& at(int number) const { return lines.at(static_cast<std::size_t>(number - 1)); }

  std::string Bytes() const {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
  }
};

}  // namespace qova::fixtures
