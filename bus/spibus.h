// SPI mode 0 at bit and byte level over the programmer's lines: SCK is the
// clock line, MOSI the data-out line, MISO the data-in line and the reset
// line is the target's reset (AVR) or chip select (SPI EEPROMs). Clock idles
// low, data is set while the clock is low and sampled after the rising edge,
// most significant bit first. The base of the AVR, AT89S and SPI EEPROM engines.
// On a board that speaks SPI itself the same bytes go to its byte queue, its
// own clock at the rate the bit delay gives.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "bus/busio.h"

class SPIBus : public BusIO {
 public:
  static constexpr int kResetSettleMs = 20;  // lines idle before the reset pulse

  SPIBus() = default;
  ~SPIBus() override = default;

  // SpiReset; answers 0.
  int ResetBus() override;
  // SPIBusSpeed: VERYSLOW 80, SLOW 10, NORMAL 5, FAST 1, TURBO 0 µs per half bit.
  void ApplySpeedSetting() override;

  // SCK 0; MOSI = b; wait; SCK 1; wait; SCK 0.
  void ShiftOutBit(int bit);
  // SCK 0; wait; SCK 1; wait; sample MISO; SCK 0. 0 or 1, or the board's
  // negative code when it no longer answers.
  int ShiftInBit();
  // Bits 7..0, then MOSI back to 1. A batching board changes MOSI together
  // with the clock's falling edge.
  void ShiftOutByte(int byte);
  // Bytes back to back, MOSI back to 1 after the last one. On a batching
  // board the clock's fall after a byte's last bit carries the next byte's
  // first bit, as it does between the bits of a byte; elsewhere the same
  // line activity as ShiftOutByte for each.
  void ShiftOutBytes(std::initializer_list<int> bytes);
  // Eight bits, bit 7 first, then MOSI back to 1: the byte 0..255, or a
  // negative code when the board stopped answering during the byte.
  int ShiftInByte();
  // ShiftInByte's line activity with the eight samples left in bits (still
  // on a batching board); ByteOf reads them: the byte or a negative code.
  void QueueInByte(LineSample bits[8]);
  int ByteOf(const LineSample bits[8]);

  // Whether the board takes bytes as one stream: it batches, moves clock
  // and data together and has no SPI of its own.
  bool Streams() const {
    return interface && !Native() && interface->Batches() && interface->SetsClockDataAtOnce();
  }
  // On a board that Streams: n bytes back to back, the fall after every bit
  // carrying the next one across bytes as well, MOSI back to 1 after the
  // last. A byte whose `clockIn` entry is set sends 1s and keeps its eight
  // samples, bit 7 first, at in[8 * k] for the k-th such byte.
  void ShiftStream(const uint8_t* out, const uint8_t* clockIn, int n, LineSample* in);

 protected:
  // Idle lines, then reset released for SPIResetPulse ms and asserted again,
  // then SPIDelayAfterReset ms. Answers 0. A board that speaks SPI drives
  // a chip select itself, so there are no idle lines to wait for there.
  int SpiReset();

  // The reset line level that holds the target in programming: 1, a low
  // pin on the cables, for the AVRs and the SPI EEPROMs' chip select.
  int resetHeld = 1;
  // The reset line is only the chip's select (SPI EEPROMs and flash), not
  // a reset the chip comes out of.
  bool resetIsChipSelect = false;

  // A zero delay is no delay: at TURBO only the line calls pace the bus.
  // A board with its own SPI clock needs no pauses between bits.
  void Pause(int us) {
    if (us > 0 && !Native()) DelayMicroseconds(us);
  }
  SpiQueue* Native() const { return interface ? interface->NativeSpi() : nullptr; }

 public:
  // The clock of a board that speaks SPI, for a half bit of `halfBitUs`:
  // half a megahertz over it; TURBO (0) is kTurboClockHz.
  static constexpr uint32_t kTurboClockHz = 2000000;
  static uint32_t ClockHzFor(int halfBitUs) {
    return halfBitUs > 0 ? static_cast<uint32_t>(500000 / halfBitUs) : kTurboClockHz;
  }
};
