// Programmers that speak a bus themselves (the kernel's I2C and SPI
// devices) attach at the transaction level: an I2C adapter runs messages
// and tells an unanswered address from an unanswered data byte; an SPI
// device exchanges bytes full duplex with its chip select held across a
// group of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"

// One I2C message after a START (a repeated START when not the first):
// the address byte with its R/W bit, then the bytes written, or `data`
// sized to the count to read and filled by the read; the last byte read
// is not acknowledged.
struct I2CMessage {
  uint8_t address = 0;
  std::vector<uint8_t> data;
  // A read that goes on right after the bytes before it, without a START
  // or an address (some chips answer a command that way).
  bool continued = false;
  // The last byte read is acknowledged too: more follow in a later transfer.
  bool ackLast = false;
  bool Read() const { return continued || (address & 1) != 0; }
};

class I2CAdapter {
 public:
  virtual ~I2CAdapter() = default;
  // 0 or -errno (the reason, naming the device, in LastError).
  virtual int Open(const std::string& path) = 0;
  virtual void Close() = 0;
  // Runs the messages as one transaction that ends with a STOP: 0;
  // E2ERR_DEVICEMISSING when an address byte went unanswered, E2ERR_NOACK
  // when a data byte did; E2ERR_NOTSUPPORTED when the adapter takes no
  // message that long (nothing was sent); E2ERR_PORTNOTAVAILABLE when the
  // adapter failed or went (the reason, naming it, in LastError).
  virtual int Transfer(std::vector<I2CMessage>& messages) = 0;
  // The same without the STOP: the bus stays taken, and the next transfer
  // goes on from there (a continued read, or an empty one for the STOP).
  // E2ERR_NOTSUPPORTED where the adapter cannot hold the bus between requests.
  virtual int TransferWithoutStop(std::vector<I2CMessage>&) { return E2ERR_NOTSUPPORTED; }
  // The longest message the adapter is known to take; 0 when it does not say.
  virtual int MaxMessage() const { return 0; }
  // The bus clock the engine's speed setting asks for, where the adapter
  // sets its own (the kernel's adapters keep theirs).
  virtual void SetI2CClockHz(uint32_t) {}
  // The host (or a simulated device's clock) waits.
  virtual void Idle(long us) = 0;
  virtual std::string LastError() const = 0;
};

class SpiDevice {
 public:
  virtual ~SpiDevice() = default;
  // 0 or -errno (the reason, naming the device, in LastError).
  virtual int Open(const std::string& path) = 0;
  virtual void Close() = 0;
  // The clock for the transfers that follow: 0 or -errno.
  virtual int SetClockHz(uint32_t hz) = 0;
  // n bytes out, n in. The chip is selected for each group of bytes and
  // released after the offsets listed in `releaseAfter` (ascending, each
  // 1..n); when n itself is not listed it stays selected after the last
  // byte. 0, or E2ERR_PORTNOTAVAILABLE when the device failed or went
  // (the reason, naming it, in LastError).
  virtual int Exchange(const uint8_t* out, uint8_t* in, int n, const std::vector<int>& releaseAfter) = 0;
  // The target's reset pin, when the device has one: 1 high, 0 low.
  // 0, E2ERR_NOTSUPPORTED without one, or a negative code.
  virtual int SetResetPin(int level) = 0;
  virtual bool HasResetPin() const = 0;
  virtual void Idle(long us) = 0;
  virtual std::string LastError() const = 0;
};
