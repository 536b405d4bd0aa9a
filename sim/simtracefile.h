// A VCD trace of the simulated socket's wires with real monotonic timestamps
// (1 µs units from the first change), for GTKWave, PulseView and
// `sigrok-cli -I vcd -i trace.vcd`.
//
// Channels: clk (the clock wire, low while a chip stretches it), dout (what
// the board drives on its data-out line), din (the level the board reads on
// data in), rst (reset / chip select), pwr (target supply). For an I2C chip
// din is the SDA wire itself (the wired-AND of board and chip), so
//   sigrok-cli -I vcd -i trace.vcd -P i2c:scl=clk:sda=din
// decodes the bus. Changes closer together than 1 µs are written 1 µs apart
// so that their order survives in the samples.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/simclock.h"

enum SimTraceChannel { kTraceClk, kTraceDout, kTraceDin, kTraceRst, kTracePwr, kTraceChannels };

class SimTraceFile {
 public:
  SimTraceFile() = default;
  ~SimTraceFile();
  SimTraceFile(const SimTraceFile&) = delete;
  SimTraceFile& operator=(const SimTraceFile&) = delete;

  static const char* ChannelName(int channel);

  // Creates (truncates) the file and writes the header: 0 or -errno.
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file != nullptr; }
  const std::string& Path() const { return path; }

  // Records a level; nothing is written when the channel already has it.
  void Change(int channel, bool level, SimTime now);
  // Pushes what was written to the file (the file stays valid VCD).
  void Flush();
  int64_t Changes() const { return changes; }
  // Moves on with every change written and every Open: a writer that saw the
  // same value last time knows the levels are still the ones it left.
  uint64_t Version() const { return version; }

 private:
  void Stamp(SimTime now);

  FILE* file = nullptr;
  std::string path;
  SimTime origin = -1;
  int64_t lastStampUs = -1;
  SimTime lastNow = -1;
  signed char level[kTraceChannels] = {-1, -1, -1, -1, -1};
  int64_t changes = 0;
  uint64_t version = 0;
};
