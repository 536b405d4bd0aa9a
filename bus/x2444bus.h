// The X2444, X2445 and S2430 serial NOVRAMs: a RAM that the chip recalls
// from its EEPROM and stores back into it as a whole. Every command is one
// byte, start bit first: 1, four address bits, three opcode bits. Data
// travels least significant bit first.
#pragma once

#include <cstdint>

#include "bus/microwirebus.h"

class X2444Bus : public MicroWireBus {
 public:
  static constexpr int kRead = 6;    // 110
  static constexpr int kWrite = 3;   // 011
  static constexpr int kWren = 4;    // 100: set the write enable latch
  static constexpr int kWrds = 0;    // 000: reset it
  static constexpr int kRecall = 5;  // 101: EEPROM into RAM
  static constexpr int kStore = 1;   // 001: RAM into EEPROM
  static constexpr int kTimeout = 8000;
  static constexpr int kNoAddress = 0xFF;
  static constexpr int kStoreWaitMs = 10;

  // The second engine of the application is built in 8-bit organisation.
  explicit X2444Bus(int bits = 16) : organization(bits == 8 ? 8 : 16) {}

  // The selector is ignored.
  int ReadBlock(int selector, uint8_t* buffer, int length) override;
  int WriteBlock(int selector, const uint8_t* buffer, int length) override;

  // 8 or 16; any other value is ignored.
  virtual void SetOrganization(int bits);
  virtual int GetOrganization();

  void SendCommandByte(int instruction, int wordAddress);
  // The command byte for an instruction and a word address.
  static int CommandByte(int instruction, int wordAddress) {
    return 0x80 | ((wordAddress << 3) & 0x78) | (instruction & 7);
  }

 private:
  void Select();
  // ReadBlock on a batching board, after the recall.
  int ReadQueued(uint8_t* buffer, int length);
  // The address field of word i: twice the index in 8-bit organisation.
  int WordAddress(int i) const { return organization == 16 ? i : 2 * i; }

  int organization = 16;
};
