// PIC microcontroller models for the simulated socket: the serial
// programming mode shared by the 14-bit and 12-bit cores (MCLR raised to VPP
// while clock and data are low; six-bit commands and 16-bit data frames,
// least significant bit first, latched on the falling clock edge; read
// frames driven after each rising edge), and on top of it a flash/EEPROM
// PIC16 and a one-time-programmable PIC12, each from a table of chip facts.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "sim/simchip.h"

class SimChipRegistry;

class PicSerialChip : public SimChip {
 public:
  explicit PicSerialChip(const SimChipContext& context) : SimChip(context) {}

  void PowerUp(SimTime now) override;
  void OnLines(const SimLines& in, const SimLines& before, SimTime now) override;
  SimPin DataOut(SimTime now) const override { return out; }
  bool OnPicAdapter() const override { return true; }

  bool InProgramMode() const { return programMode; }

 protected:
  enum class Frame : uint8_t { kNone, kIn, kOut };
  virtual void EnterProgramMode(SimTime now) = 0;
  // A complete command; the answer says whether a data frame follows.
  virtual Frame OnCommand(int command, SimTime now) = 0;
  // The 16 bits of a data frame sent to the chip (start bit, data, stop bit).
  virtual void OnDataFrame(int frame, SimTime now) = 0;
  // The data word of a read frame.
  virtual int NextReadWord(SimTime now) = 0;

 private:
  enum class Phase : uint8_t { kCommand, kDataIn, kDataOut };
  bool programMode = false;
  Phase phase = Phase::kCommand;
  int bits = 0;
  int shift = 0;
  int outFrame = 0;
  SimPin out = SimPin::kReleased;
};

// Chip times of the PIC models are divided by this (tests; 1 for the datasheet's).
void SetPicChipTimeDivisor(int divisor);
int64_t PicChipTimeUs(int64_t datasheetUs);
// Programming pulses a PIC12 word needs before its cells take the data
// (tests; 1 by default).
void SetPic12PulsesNeeded(int pulses);
// Pulses each PIC12 address received since the last model was created
// (address -1 is the configuration word).
const std::map<int, int>& Pic12PulseCounts();

// Registers the PIC16 and PIC12 parts under their part names.
void RegisterPicChips(SimChipRegistry& registry);
