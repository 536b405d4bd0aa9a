// The 24xx EEPROMs with an 8-bit word address, where every 256-byte bank
// answers at its own device address (family 0x01), and the base of the other
// I2C EEPROM drivers: bank probing, page writes with acknowledge polling,
// random reads and the bank roll-over detection.
#pragma once

#include <array>
#include <cstdint>

#include "devices/device.h"

class I2CBus;

class E24xx : public Device {
 public:
  static constexpr int kMaxBanks = 128;
  // How long a written chip is polled for its acknowledge: past the slowest
  // part's write cycle (10 ms).
  static constexpr int kPollLimitMs = 50;

  E24xx(MemoryImage* doc, BusIO* bus);
  ~E24xx() override;

  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;
  int BankRollOverDetect(int force) override;

  // Slot 21: length bytes (<= 0: the block size) to word address 0 of a bank. 0 or an error.
  virtual int WriteBank(const uint8_t* data, int bank, int length);
  // Slot 22: length bytes (<= 0: the block size) of a bank from an 8-bit word address.
  virtual int ReadBank(uint8_t* buffer, int bank, int length, int wordAddress);

  int GetBankCount() const { return bankCount; }
  // Device address byte of a bank the last probe found; -1 for any other bank.
  int GetBankAddress(int bank) const;
  int GetPageSize() const { return pageSize; }

 protected:
  E24xx(MemoryImage* doc, BusIO* bus, int blockSize, int maxBanks, int pageSize);

  // The bus as the I2C engine (null when the slot holds another engine).
  I2CBus* I2C() const;
  // The engine's stored error after a short transfer (never 0).
  int TransferError() const;
  // One-byte reads at a device address until one is answered, for up to
  // pollLimitMs; 0 or -10.
  int PollWriteDone(int address);
  // The scan over maxBanks device addresses from baseAddress: banks found, or an error.
  int ScanBanks(int storeInDocument);

  int maxBanks;
  int pollLimitMs = kPollLimitMs;
  int baseAddress;
  int bankCount = 0;
  std::array<int, kMaxBanks> bankAddress{};
  bool sequentialRead = true;
  int pageSize;
};
