// The SPI NOR flash chips that answer JEDEC RDID (0x9F): identification,
// the SFDP tables, sequential reads, page programs within one 256-byte page,
// sector, block and chip erases, and the status registers. Chips over
// 16 MiB are switched to four address bytes (EN4B) for the operation and
// back (EX4B) at its end. Every busy poll is bounded by the time the caller
// gives, the datasheet maximum of the operation.
#pragma once

#include <cstdint>

#include "bus/at250bus.h"

class SpiFlashBus : public At250Bus {
 public:
  static constexpr int kReadId = 0x9F;        // RDID: maker, memory type, capacity
  static constexpr int kReadSfdp = 0x5A;      // address, one dummy byte, data
  static constexpr int kReadStatus2 = 0x35;
  static constexpr int kReadStatus3 = 0x15;
  static constexpr int kReadUniqueId = 0x4B;  // four bytes of address and dummy, then the id
  static constexpr int kSectorErase = 0x20;   // 4 KiB
  static constexpr int kBlock32Erase = 0x52;  // 32 KiB
  static constexpr int kBlock64Erase = 0xD8;  // 64 KiB
  static constexpr int kChipErase = 0xC7;
  static constexpr int kEnter4Byte = 0xB7;
  static constexpr int kExit4Byte = 0xE9;
  static constexpr int kPageBytes = 256;

  SpiFlashBus() = default;
  ~SpiFlashBus() override = default;

  // The 24-bit JEDEC id, or the board's negative code. A socket without a
  // chip answers 0xFFFFFF, a chip held in reset 0x000000.
  virtual int ReadJedecId();
  // length bytes of the SFDP space from address: the count, or the board's code.
  virtual int ReadSfdp(int address, uint8_t* buffer, int length);
  // The first length bytes of the factory unique id: the count, or the board's code.
  virtual int ReadUniqueId(uint8_t* buffer, int length);
  // Three or four address bytes from now on; four sends EN4B, three EX4B.
  virtual void SetAddressBytes(int count);
  int AddressBytes() const { return addressBytes; }

 protected:
  // The mode alone, for an engine double that sends nothing.
  void SetAddressBytesOnly(int count) { addressBytes = count == 4 ? 4 : 3; }

 public:

  // One READ from the start address: the count read, a short count on
  // abort, or the board's negative code.
  int ReadBlock(int address, uint8_t* buffer, int length) override;
  // Writes go through ProgramPage: the engine alone cannot tell what to erase.
  int WriteBlock(int address, const uint8_t* buffer, int length) override;
  // WREN, PAGE PROGRAM of 1..256 bytes that stay inside one page, then the
  // busy poll: 0, -10 when the chip stays busy past limitMs, -2 for bytes
  // that would wrap inside the page (nothing is sent), or the board's code.
  virtual int ProgramPage(int address, const uint8_t* data, int length, int limitMs);
  // WREN, then an erase instruction (sector, block, or chip with address
  // -1) and the busy poll bounded by limitMs.
  virtual int Erase(int instruction, int address, int limitMs);
  // Status register 1, 2 or 3: the byte, or the board's code.
  virtual int ReadStatus(int which);
  // WREN (or the instruction SetStatusWriteEnable gave), WRSR with count
  // bytes (status 1, then 2), then the busy poll.
  virtual int WriteStatus(const uint8_t* values, int count, int limitMs);
  // EWSR: the SST25 chips that take no WREN before a status write.
  static constexpr int kEnableWriteStatus = 0x50;
  void SetStatusWriteEnable(int instruction) { statusWriteEnable = instruction; }
  int StatusWriteEnable() const { return statusWriteEnable; }
  // Whether WEL is set now (after a WREN the chip took).
  int WriteEnabled();

 private:
  void SendAddress(int address);
  // length bytes shifted in, then the command ends: the count, or the board's code.
  int TakeBytes(uint8_t* buffer, int length);
  int addressBytes = 3;
  int statusWriteEnable = 0x06;
};
