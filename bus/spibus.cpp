#include "bus/spibus.h"

#include "bus/busspeed.h"
#include "boards/businterface.h"

void SPIBus::ApplySpeedSetting() {
  const BusSpeed speed = BusSpeedFromNumber(Settings().spiSpeed);
  bitDelay = BitDelayUs(kSpiBitDelayUs, speed);
}

int SPIBus::ResetBus() { return SpiReset(); }

int SPIBus::SpiReset() {
  ApplySpeedSetting();
  if (interface == nullptr) return 0;
  if (SpiQueue* q = Native()) q->SetClockHz(ClockHzFor(bitDelay));
  const int pulseMs = Settings().spiResetPulseMs;
  const int afterMs = Settings().spiDelayAfterResetMs;
  interface->SetClockLine(0);
  interface->SetDataLine(1);
  if (!(Native() && resetIsChipSelect)) DelayMilliseconds(kResetSettleMs);
  interface->SetResetLine(resetHeld ? 0 : 1);
  DelayMilliseconds(pulseMs);
  interface->SetResetLine(resetHeld);
  DelayMilliseconds(afterMs);
  return 0;
}

void SPIBus::ShiftOutBit(int bit) {
  interface->SetClockLine(0);
  interface->SetDataLine(bit ? 1 : 0);
  Pause(bitDelay);
  interface->SetClockLine(1);
  Pause(bitDelay);
  interface->SetClockLine(0);
}

int SPIBus::ShiftInBit() {
  // A byte adapter cannot slip a frame by one bit: the reset that follows
  // starts the frame again.
  if (Native()) return 0;
  interface->SetClockLine(0);
  Pause(bitDelay);
  interface->SetClockLine(1);
  Pause(bitDelay);
  const LineSample s = interface->SampleDataLine();
  interface->SetClockLine(0);
  const int miso = interface->SampleValue(s);
  if (miso < 0) return miso;
  return miso ? 1 : 0;
}

void SPIBus::QueueInByte(LineSample bits[8]) {
  if (SpiQueue* q = Native()) {
    bits[0] = {0, q->QueueByte(0xFF)};
    return;
  }
  interface->SetClockLine(0);
  for (int i = 0; i < 8; ++i) {
    interface->SetClockLine(0);
    Pause(bitDelay);
    interface->SetClockLine(1);
    Pause(bitDelay);
    bits[i] = interface->SampleDataLine();
    interface->SetClockLine(0);
  }
  interface->SetDataLine(1);
}

int SPIBus::ByteOf(const LineSample bits[8]) {
  if (SpiQueue* q = Native()) return q->Answer(bits[0].slot);
  return SampledBits(bits, 8, false);
}

void SPIBus::ShiftOutByte(int byte) {
  if (SpiQueue* q = Native()) {
    q->QueueByte(static_cast<uint8_t>(byte));
    return;
  }
  if (interface->SetsClockDataAtOnce()) return ShiftOutBytes({byte});
  interface->SetClockLine(0);
  for (int bit = 7; bit >= 0; --bit) ShiftOutBit((byte >> bit) & 1);
  interface->SetDataLine(1);
}

void SPIBus::ShiftOutBytes(std::initializer_list<int> bytes) {
  if (!interface->SetsClockDataAtOnce()) {
    for (int byte : bytes) ShiftOutByte(byte);
    return;
  }
  // Each bit's data moves with the clock's falling edge, one change a half
  // bit: the chip takes MOSI on the rising edge (mode 0).
  for (int byte : bytes)
    for (int bit = 7; bit >= 0; --bit) {
      interface->SetClockDataLines(0, (byte >> bit) & 1);
      Pause(bitDelay);
      interface->SetClockLine(1);
      Pause(bitDelay);
    }
  interface->SetClockDataLines(0, 1);
}

void SPIBus::ShiftStream(const uint8_t* out, const uint8_t* clockIn, int n, LineSample* in) {
  for (int i = 0; i < n; ++i)
    for (int bit = 7; bit >= 0; --bit) {
      interface->SetClockDataLines(0, clockIn[i] ? 1 : (out[i] >> bit) & 1);
      Pause(bitDelay);
      interface->SetClockLine(1);
      Pause(bitDelay);
      if (clockIn[i]) *in++ = interface->SampleDataLine();
    }
  interface->SetClockDataLines(0, 1);
}

// On an immediate board each sample is read as it is taken: the same line
// activity as eight ShiftInBit.
int SPIBus::ShiftInByte() {
  LineSample bits[8];
  QueueInByte(bits);
  return ByteOf(bits);
}
