#include "bus/at250bigbus.h"

#include <algorithm>
#include <vector>

#include "base/errors.h"

int At250BigBus::ReadBlock(int address, uint8_t* buffer, int length) {
  ShiftOutByte(kRead);
  ShiftOutByte((address >> 8) & 0xFF);
  ShiftOutByte(address & 0xFF);
  Pause(bitDelay);
  const int r = ReadOnward(buffer, length, 10);
  ReportProgress(100);
  return r;
}

int At250BigBus::WriteBlock(int address, const uint8_t* buffer, int length) {
  pageWrite = Settings().bigSpiPageWrite;
  // Chip pages are powers of two: any other page setting crosses a chip page,
  // whose buffer wraps those bytes over its start; one that does not divide
  // the block writes past its end.
  const int p = pageWrite;
  if (p <= 0 || (p & (p - 1)) != 0 || length % p != 0) return E2ERR_BADPARAM;
  WriteStatusRegister(0);
  if (int e = WaitReady()) return e;
  int written = 0;
  while (written < length) {
    SendCommand(kWriteEnable);
    ShiftOutByte(kWrite);
    ShiftOutByte((address >> 8) & 0xFF);
    ShiftOutByte(address & 0xFF);
    for (int i = 0; i < p; ++i) ShiftOutByte(buffer[written + i]);
    EndCommand();
    if (int e = WaitReady()) return e;
    if (ReportProgress(written * 100 / length)) break;
    written += p;
    address += p;
  }
  ReportProgress(100);
  return written;
}
