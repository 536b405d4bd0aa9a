// The SDE2506's three-wire bus: chip enable (CE) on the control line, the
// clock, and one data line that the chip drives back when read. Commands go
// in while CE is low, least significant bit first; CE rising starts them.
// Every byte costs an erase cycle and a write cycle, both self-timed by the
// chip, so the engine waits them out instead of asking.
#pragma once

#include <cstdint>

#include "bus/busio.h"

class Sde2506Bus : public BusIO {
 public:
  static constexpr int kCycleWaitUs = 15000;   // erase cycle and write cycle, each

  Sde2506Bus();

  int ResetBus() override;
  // Bytes from chip address `address` on: the count read (short on abort).
  int ReadBlock(int address, uint8_t* buffer, int count) override;
  // Bytes from `address` up to the address `end`: the address reached.
  int WriteBlock(int address, const uint8_t* buffer, int end) override;
  void ApplySpeedSetting() override;

  // The wait after each erase and each write; tests shorten it for models
  // with shortened cycles. A negative value restores kCycleWaitUs.
  void SetCycleWaitUs(int us) { cycleWaitUs = us < 0 ? kCycleWaitUs : us; }
  int GetCycleWaitUs() const { return cycleWaitUs; }

 private:
  void ShiftOutBit(int bit);
  LineSample QueueInBit();
  void ShiftOutBits(int value, int count);
  int ShiftInBits(int count);
  void SetCE(int level);
  void CycleWait();

  int cycleWaitUs = kCycleWaitUs;
};
