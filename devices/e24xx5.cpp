#include "devices/e24xx5.h"

#include "bus/i2cbus.h"
#include "base/errors.h"

namespace {
// The write-protect register sits at word address 0xFF of the highest bank.
constexpr uint8_t kRegisterWordAddress = 0xFF;
constexpr uint8_t kWriteEnable = 0x02;              // WEL
constexpr uint8_t kRegisterWriteEnable = 0x06;      // WEL and RWEL
}  // namespace

E24xx5::E24xx5(MemoryImage* doc, BusIO* bus) : E24xx(doc, bus, 256, 128, 32) { baseAddress = 0; }

int E24xx5::Write(int probe, int type) {
  Probe(0);
  pageSize = GetPageBytes(pageSize);
  if (type & 1) {
    // Without a bank there is no register to reach.
    if (bankCount == 0) return E2ERR_DEVICEMISSING;
    I2CBus* i2c = I2C();
    if (i2c == nullptr) return E2ERR_NOTSUPPORTED;
    const int top = bankAddress[bankCount - 1];
    const uint8_t setWel[2] = {kRegisterWordAddress, kWriteEnable};
    const uint8_t setRwel[2] = {kRegisterWordAddress, kRegisterWriteEnable};
    // With RWEL set, WEL alone and both block-protect bits clear: unprotected.
    const uint8_t unprotect[2] = {kRegisterWordAddress, kWriteEnable};
    if (i2c->WriteBytes(top, setWel, 2) != 2) return TransferError();
    if (i2c->WriteBytes(top, setRwel, 2) != 2) return TransferError();
    if (i2c->WriteBlock(top, unprotect, 2) != 2) return TransferError();
    if (int e = PollWriteDone(bankAddress[0])) return e;
  }
  return E24xx::Write(probe, 7);
}
