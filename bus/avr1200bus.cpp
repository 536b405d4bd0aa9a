#include "bus/avr1200bus.h"

int Avr1200Bus::ResetBus() {
  LoadDelaySettings();
  if (interface == nullptr) return 0;
  for (int cycle = 0; cycle < kResetCycles; ++cycle) {
    SpiReset();
    DelayMilliseconds(kDelayAfterResetMs);
    ProgrammingEnable();  // no echo on this part
    if (ReadSignature(0) == kAtmelSignature) break;
  }
  return 0;
}

int Avr1200Bus::PollWriteDone(int, int, int, int) {
  DelayMilliseconds(byteWriteDelay);
  return 0;
}
