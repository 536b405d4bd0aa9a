// The IM bus: clock, an open-drain data line and IDENT on the control line.
// A frame is an identifier byte sent while IDENT is low, a data word of 8 or
// 16 bits while it is high, and a short IDENT pulse that ends the frame; bits
// travel least significant first. The EEPROMs on it are reached through an
// address register and a data register, and every byte is erased, written
// and read back until it sticks.
#pragma once

#include <cstdint>

#include "bus/busio.h"

class IMBus : public BusIO {
 public:
  static constexpr int kResetSettleMs = 50;
  // How long the status word is polled for the end of a write.
  static constexpr int kStatusLimitMs = 100;
  static constexpr int kWriteAttempts = 10;
  static constexpr int kBusyBit = 0x02;
  static constexpr int kErasePattern = 0xFFFF;

  IMBus();

  int ResetBus() override;
  // Bytes from IM-bus address `address` on: the count (short on abort).
  int ReadBlock(int address, uint8_t* buffer, int count) override;
  // The count written (short on abort), -10 or -21.
  int WriteBlock(int address, const uint8_t* buffer, int count) override;
  void ApplySpeedSetting() override;

  void SetStatusLocation(int address) {
    if (address >= 0) statusLocation = address;
  }
  void SetIdentMode(int mode) { identMode = mode ? 1 : 0; }
  // 16 or 8; other widths leave it as it is.
  void SetDataWidth(int bits) {
    if (bits == 16) wideData = 1;
    if (bits == 8) wideData = 0;
  }
  // Milliseconds after each write cycle; 0 or less polls the status location.
  void SetWriteDelay(int ms) { writeDelay = ms; }

  int GetStatusLocation() const { return statusLocation; }
  int GetIdentMode() const { return identMode; }
  int GetDataWidth() const { return wideData ? 16 : 8; }
  int GetWriteDelay() const { return writeDelay; }

 private:
  void ShiftOutBit(int bit);
  LineSample QueueInBit();
  void SendIdent(int id);
  void ShiftOutWord(int value, int bits);
  int ShiftInWord(int bits);
  void EndFrame();

  int AddressId() const { return identMode ? 0x84 : 0x80; }
  int ReadId() const { return identMode ? 0x85 : 0x81; }
  int WriteId() const { return identMode ? 0x87 : 0x83; }
  int Width() const { return wideData ? 16 : 8; }

  void SetAddress(int address);
  int ReadWord();
  void WriteWord(int value);
  int WaitWriteDone();

  int statusLocation = 526;
  uint8_t identMode = 0;
  uint8_t wideData = 1;
  int writeDelay = 30;
};
