// The 24xx with a 16-bit word address (family 0x02, 2 KB to 64 KB): after a
// probe the whole chip is one block at the first device address found. The
// "2464/2465" also has security and high-endurance settings.
#pragma once

#include "devices/e24xx.h"

class E24xx2 : public E24xx {
 public:
  // Command bytes of the 2465 settings.
  static constexpr uint8_t kSecurityRead = 0xC0;
  static constexpr uint8_t kSecurityWrite = 0x80;
  static constexpr uint8_t kHighEnduranceRead = 0x40;
  static constexpr uint8_t kHighEnduranceWrite = 0x00;

  E24xx2(MemoryImage* doc, BusIO* bus);

  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;
  // Security: first block to lock in the high nibble, number of blocks in the low one.
  int SecurityRead(uint32_t& bits) override;
  int SecurityWrite(uint32_t bits) override;
  int HighEnduranceRead(uint32_t& block) override;
  int HighEnduranceWrite(uint32_t block) override;

 private:
  // 16-bit address, high byte first, then a read of length bytes into buffer.
  int RandomRead(int address, uint8_t* buffer, int length);
  // Probe(0) for the register operations: the chip's address, or -13.
  int RegisterChip();

  uint8_t securityRead = kSecurityRead;
  uint8_t securityWrite = kSecurityWrite;
  uint8_t highEnduranceRead = kHighEnduranceRead;
  uint8_t highEnduranceWrite = kHighEnduranceWrite;
};
