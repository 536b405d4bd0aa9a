// sigrok-cli over a simulated programmer's VCD trace, for the tests that let
// an outside decoder read what the engines put on the wires.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace harness {

inline bool HaveSigrok() { return std::system("command -v sigrok-cli >/dev/null 2>&1") == 0; }

// What `sigrok-cli -I vcd -i trace <arguments>` prints (stderr included),
// one line each, without line ends.
inline std::vector<std::string> SigrokLines(const std::string& trace, const std::string& arguments) {
  const std::string command = "sigrok-cli -I vcd -i '" + trace + "' " + arguments + " 2>&1";
  std::vector<std::string> lines;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return lines;
  std::array<char, 8192> buf;
  while (fgets(buf.data(), buf.size(), p)) {
    std::string l = buf.data();
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    lines.push_back(l);
  }
  pclose(p);
  return lines;
}

}  // namespace harness
