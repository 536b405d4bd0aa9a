#include "bus/spiflashbus.h"

#include <algorithm>
#include <vector>

#include "base/errors.h"
#include "boards/businterface.h"

void SpiFlashBus::SendAddress(int address) {
  for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) ShiftOutByte((address >> shift) & 0xFF);
}

int SpiFlashBus::TakeBytes(uint8_t* buffer, int length) {
  for (int i = 0; i < length; ++i) {
    const int b = ShiftInByte();
    if (b < 0) {
      EndCommand();
      return b;
    }
    buffer[i] = static_cast<uint8_t>(b);
  }
  EndCommand();
  return length;
}

int SpiFlashBus::ReadJedecId() {
  ShiftOutByte(kReadId);
  uint8_t id[3] = {};
  const int r = TakeBytes(id, 3);
  return r < 0 ? r : id[0] << 16 | id[1] << 8 | id[2];
}

int SpiFlashBus::ReadSfdp(int address, uint8_t* buffer, int length) {
  ShiftOutByte(kReadSfdp);
  // The SFDP space is addressed with three bytes in either mode.
  for (int shift = 16; shift >= 0; shift -= 8) ShiftOutByte((address >> shift) & 0xFF);
  ShiftOutByte(0xFF);  // dummy byte
  return TakeBytes(buffer, length);
}

int SpiFlashBus::ReadUniqueId(uint8_t* buffer, int length) {
  ShiftOutByte(kReadUniqueId);
  for (int i = 0; i < 4; ++i) ShiftOutByte(0x00);
  return TakeBytes(buffer, length);
}

void SpiFlashBus::SetAddressBytes(int count) {
  const int want = count == 4 ? 4 : 3;
  SendCommand(want == 4 ? kEnter4Byte : kExit4Byte);
  addressBytes = want;
}

int SpiFlashBus::ReadBlock(int address, uint8_t* buffer, int length) {
  ShiftOutByte(kRead);
  SendAddress(address);
  return ReadOnward(buffer, length, 256);
}

int SpiFlashBus::WriteBlock(int, const uint8_t*, int) { return E2ERR_NOTSUPPORTED; }

int SpiFlashBus::WriteEnabled() {
  const int status = ReadStatusRegister();
  if (status < 0) return status;
  return (status & kWriteEnableMask) ? 1 : 0;
}

int SpiFlashBus::ProgramPage(int address, const uint8_t* data, int length, int limitMs) {
  // The page buffer wraps: bytes past the page end would land at its start.
  if (length <= 0 || length > kPageBytes || (address % kPageBytes) + length > kPageBytes) return E2ERR_BADPARAM;
  SendCommand(kWriteEnable);
  ShiftOutByte(kWrite);
  SendAddress(address);
  for (int i = 0; i < length; ++i) ShiftOutByte(data[i]);
  EndCommand();
  const int r = WaitNotBusy(limitMs);
  if (r < 0) return r;
  return r ? 0 : E2ERR_WRITETIMEOUT;
}

int SpiFlashBus::Erase(int instruction, int address, int limitMs) {
  SendCommand(kWriteEnable);
  ShiftOutByte(instruction);
  if (address >= 0) SendAddress(address);
  EndCommand();
  const int r = WaitNotBusy(limitMs);
  if (r < 0) return r;
  return r ? 0 : E2ERR_WRITETIMEOUT;
}

int SpiFlashBus::ReadStatus(int which) {
  if (which == 1) return ReadStatusRegister();
  ShiftOutByte(which == 2 ? kReadStatus2 : kReadStatus3);
  const int status = ShiftInByte();
  EndCommand();
  return status;
}

int SpiFlashBus::WriteStatus(const uint8_t* values, int count, int limitMs) {
  SendCommand(statusWriteEnable);
  ShiftOutByte(kWriteStatus);
  for (int i = 0; i < count; ++i) ShiftOutByte(values[i]);
  EndCommand();
  const int r = WaitNotBusy(limitMs);
  if (r < 0) return r;
  return r ? 0 : E2ERR_WRITETIMEOUT;
}
