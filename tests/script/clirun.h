// Runs the real korvane binary in a scratch folder with its own settings,
// without a display and with stdin not a terminal.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/operations/fixture.h"

namespace cli {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class KorvaneRun : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir.File(name); }
  void Write(const std::string& name, const std::string& text) { ops::WriteText(File(name), text); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
  std::string Settings() const { return ReadFile(File("korvane.ini")); }

  // The exit status as a shell sees it; what the program wrote to stderr in err.
  int Korvane(const std::string& args) {
    const std::string command = "cd '" + dir.path + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" +
                                " KORVANE_SETTINGS='" + File("korvane.ini") + "' '" KORVANE_BINARY "' " + args +
                                " </dev/null >/dev/null 2>'" + File("stderr.txt") + "'";
    int r = std::system(command.c_str());
    err = ReadFile(File("stderr.txt"));
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
  }
  // A script run with -s.
  int Script(const std::string& text) {
    Write("job.e2s", text);
    return Korvane("-s job.e2s");
  }

  ops::TempDir dir;
  std::string err;
};

// Settings for runs that touch no chip: calibrated and set up, so that a
// successful run prints nothing.
inline const char* kQuietSettings = "BogoMipsX1000=400000\nPortNumber=1\n";

// The simulated programmer with a chip (or an empty socket).
inline std::string SimSettings(const std::string& part) {
  return std::string(kQuietSettings) +
         "InterfaceType=SerixAPI\nCOM1Device=sim\nSimChip=" + part +
         "\nSimChipFile=chip.txt\nPowerUpDelay=1\nI2CBusSpeed=TURBO\n";
}

}  // namespace cli
