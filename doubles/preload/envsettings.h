// The simulator's settings for a preloaded double, from the environment:
//   KORVANE_DOUBLE_CHIP       the part in the socket (a SimChip name)
//   KORVANE_DOUBLE_CHIPFILE   its memory file (SimChipFile)
#pragma once

#include <cstdlib>
#include <string>

#include "sim/simports.h"

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class EnvSettings : public SimSettings {
 public:
  std::string SimChip() override { return Env("KORVANE_DOUBLE_CHIP"); }
  std::string SimChipFile() override { return Env("KORVANE_DOUBLE_CHIPFILE"); }
  std::string SimTraceFile() override { return ""; }
  int SelectedInterfaceType() override { return 0; }
  std::string Value(const char*) override { return ""; }
};
