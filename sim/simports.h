// The OS port seam on the simulated programmer: what the port factory hands
// out for a device named "sim".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ports/parallelregisters.h"
#include "ports/rawioports.h"
#include "ports/seriallines.h"

// What the simulator takes from the settings; the application installs its
// settings store.
class SimSettings {
 public:
  virtual ~SimSettings() = default;
  virtual std::string SimChip() = 0;
  virtual std::string SimChipFile() = 0;
  virtual std::string SimTraceFile() = 0;
  // The selected interface type: a plain "sim" device carries its board.
  virtual int SelectedInterfaceType() = 0;
  // Any other key as stored (the simulated USB device's own), empty when absent.
  virtual std::string Value(const char* key) = 0;
};

// Puts the simulated programmer behind every "sim" device of the port
// factory, with these settings (not owned; null: an empty socket, no
// trace, no selected type).
void RegisterSimulatedProgrammer(SimSettings* settings);
SimSettings* GetSimSettings();
// A simulated device's cost per request, in ns, from its setting in
// microseconds (absent: defaultUs); -EINVAL with the reason naming the
// setting in *error when it is not a whole number in 0..kSimMaxRequestUs.
inline constexpr long kSimMaxRequestUs = 100000;
int SimRequestNs(const char* key, int defaultUs, int64_t* ns, std::string* error);

std::unique_ptr<SerialLines> MakeSimSerialLines(int comNumber);
std::unique_ptr<ParallelRegisters> MakeSimParallelRegisters(int lptNumber);
// portKind 0: the UART of COM<number>; 1: the registers of LPT<number>.
std::unique_ptr<RawIOPorts> MakeSimRawIOPorts(int portKind, int number, const std::string& devicePath);
