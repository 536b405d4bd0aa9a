// The AT90S1200: it does not echo the synchronisation byte, so programming
// mode is confirmed by its signature, and its writes cannot be polled.
#pragma once

#include "bus/at90sbus.h"

class Avr1200Bus : public At90sBus {
 public:
  static constexpr int kDelayAfterResetMs = 50;
  static constexpr uint8_t kAtmelSignature = 0x1E;

  Avr1200Bus() = default;
  ~Avr1200Bus() override = default;

  // Always 0: the driver's identity check decides.
  int ResetBus() override;
  // Waits the byte write delay; nothing to poll.
  int PollWriteDone(int memory, int address, int value, int limitMs) override;
};
