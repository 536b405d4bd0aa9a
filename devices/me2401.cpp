#include "devices/me2401.h"

#include <cstring>
#include <memory>
#include <new>

#include "bus/busio.h"
#include "base/errors.h"

mE2401::mE2401(MemoryImage* doc, BusIO* bus) : Device(doc, bus, 128) {}

int mE2401::TransferError() const {
  const int e = bus->TakeError();
  return e < 0 ? e : E2ERR_NOACK;
}

int mE2401::Probe(int) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  uint8_t byte = 0;
  if (bus->ReadBlock(0, &byte, 1) == 1) return 1;
  const int e = bus->TakeError();
  return (e == E2ERR_DEVICEMISSING || e == 0) ? 0 : e;
}

int mE2401::Read(int probe, int type) {
  const int n = GetSize();
  const int r = Probe(probe);
  if (r < 0) return r;
  uint8_t* image = GetBufPtr();
  if (n <= 0 || image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  bus->ReportProgress(0);
  if (type & 1) {
    // One sequential read of the whole chip from address 0.
    if (bus->ReadBlock(0, image, n) < n) return TransferError();
  }
  bus->ReportProgress(100);
  return n;
}

int mE2401::Write(int probe, int type) {
  const int n = GetSize();
  const int r = Probe(probe);
  if (r < 0) return r;
  const uint8_t* image = GetBufPtr();
  if (n <= 0 || image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  bus->ReportProgress(0);
  if (type & 1) {
    for (int p = 0; p < n; p += pageSize) {
      const int address = TransferAddress(p);
      if (bus->WriteBlock(address, image + p, 1) != 1) return TransferError();
      uint8_t byte = 0;
      const PollDeadline deadline(pollLimitMs);
      for (;;) {
        const bool last = deadline.Passed();
        if (bus->ReadBlock(address, &byte, 1) == 1) break;
        if (last) return E2ERR_WRITETIMEOUT;
      }
      if (bus->ReportProgress((p + 1) * 100 / n)) return E2ERR_USERABORT;
    }
  }
  bus->ReportProgress(100);
  return n;
}

int mE2401::Verify(int type) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  Probe(0);
  const int n = GetSize();
  const uint8_t* image = GetBufPtr();
  if (n <= 0 || image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  if (!(type & 1)) return 1;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[n]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  if (bus->ReadBlock(0, scratch.get(), n) < n) return TransferError();
  return memcmp(scratch.get(), image, static_cast<size_t>(n)) == 0 ? 1 : 0;
}
