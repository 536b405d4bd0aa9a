// The 93C06/46/56/57/66/76/86 Microwire EEPROMs in 16- or 8-bit organisation.
// The selector of ReadBlock/WriteBlock is the width of the address field
// (0 keeps the previous one); every word is its own instruction.
#pragma once

#include <cstdint>

#include "bus/microwirebus.h"

class At93cBus : public MicroWireBus {
 public:
  // Start bit and two opcode bits.
  static constexpr int kRead = 6;       // 1 10
  static constexpr int kWrite = 5;      // 1 01
  static constexpr int kPrefix00 = 4;   // 1 00: EWEN, EWDS, ERAL, WRAL by the top address bits
  static constexpr int kEraseAll = 4;   // 1 00 10...
  static constexpr int kErase = 7;      // 1 11
  // How long a word write is waited for: past the slowest part's write
  // cycle (10 ms at low supply).
  static constexpr int kReadyLimitMs = 50;
  // Erase all takes longer than one word (15 ms at 4.5 V, about twice that
  // at low supply).
  static constexpr int kEraseAllReadyLimitMs = 150;
  static constexpr int kMaxAddressBits = 16;
  // Words clocked in before a batching board reads them back.
  static constexpr int kReadRunWords = 256;

  At93cBus() = default;

  int ReadBlock(int addressBits, uint8_t* buffer, int length) override;
  int WriteBlock(int addressBits, const uint8_t* buffer, int length) override;
  // Erase all; 1 once the chip reports ready, -10 when it stays busy.
  int EraseChip(int type) override;

  // 8 or 16; any other value is ignored.
  void SetOrganization(int bits) {
    if (bits == 8 || bits == 16) organization = bits;
  }
  int GetOrganization() const { return organization; }
  int GetAddressBits() const { return addressBits; }
  // What a positive selector of ReadBlock/WriteBlock does, for the erase.
  void SetAddressBits(int bits) {
    if (bits > 0 && bits <= kMaxAddressBits) addressBits = bits;
  }
  void SendInstruction(int code);
  void Reselect();
  // Bits needed to address `count` units in the current organisation.
  int AddressBitsForOrganization(int count) { return AddressBitsFor(count); }

 private:
  // A positive selector replaces the address width; false for one we cannot send.
  bool TakeAddressBits(int selector);
  // ReadBlock on a batching board.
  int ReadRuns(uint8_t* buffer, int length);
  void SendAddress(int address);
  void WriteEnable();
  void WriteDisable();

  int readyLimitMs = kReadyLimitMs;
  int addressBits = 6;
  int organization = 16;
};
