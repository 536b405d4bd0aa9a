#include "devices/device.h"

#include <climits>
#include <cstring>

#include "bus/busio.h"
#include "catalogue/catalogue.h"
#include "image/memoryimage.h"
#include "base/errors.h"

namespace {
// A verify read that fails: its error, or -26 for an aborted short count.
// Nothing read back at all cannot count as equal.
int FailedVerifyRead(int r) {
  if (r < 0) return r;
  return r == 0 ? 1 : E2ERR_USERABORT;
}
}  // namespace

int Device::TransferResult(int r, int n) { return (r == n || r < 1) ? r : E2ERR_USERABORT; }

Device::Device(MemoryImage* doc, BusIO* b, int defBlockSize)
    : document(doc), bus(b), blockSize(defBlockSize), defaultBlockSize(defBlockSize) {}

Device::~Device() = default;

void Device::SetDocument(MemoryImage* doc) {
  if (doc) document = doc;
}

void Device::SetBus(BusIO* b) {
  if (b) bus = b;
}

int Device::GetBlockCount() const { return document ? document->GetBlockCount() : 0; }

void Device::SetBlockCount(int n) {
  if (document && n >= 0) document->SetBlockCount(n);
}

int Device::GetSplit() const { return document ? document->GetSplit() : 0; }

void Device::SetSplit(int n) {
  if (document && n > 0) document->SetSplit(n);
}

uint8_t* Device::GetBufPtr() const { return document ? document->GetBufPtr() : nullptr; }

int Device::GetBufSize() const { return document ? document->GetBufSize() : 0; }

int Device::GetSize() const {
  long long size = static_cast<long long>(GetBlockCount()) * blockSize;
  if (size == kAutoSizeMarker) return 0;
  if (size > INT_MAX) return INT_MAX;
  return size < 0 ? 0 : static_cast<int>(size);
}

int Device::GetAddrSize() const {
  if (document == nullptr) return -1;
  return GetTypeAddrSize(document->GetDeviceFamily(), document->GetDeviceSubtype());
}

int Device::GetPageBytes(int fallback) const {
  if (document == nullptr) return fallback;
  const DeviceEntry* e = FindDeviceEntry(MakeDeviceType(document->GetDeviceFamily(), document->GetDeviceSubtype()));
  return e && e->pageBytes > 0 ? e->pageBytes : fallback;
}

int Device::Probe(int) { return 0; }

int Device::Erase(int, int) { return bus ? bus->EraseChip(0) : E2ERR_NOTSUPPORTED; }

int Device::BankRollOverDetect(int) { return 4; }

int Device::SecurityRead(uint32_t& bits) {
  bits = 0;
  return 0;
}

int Device::SecurityWrite(uint32_t) { return 0; }

int Device::FusesRead(uint32_t& bits) {
  bits = 0;
  return 0;
}

int Device::FusesWrite(uint32_t) { return 0; }

int Device::HighEnduranceRead(uint32_t&) { return 0; }

int Device::HighEnduranceWrite(uint32_t) { return 0; }

int Device::ReadCalibration(int addr) {
  int r = Probe(0);
  if (r < 0) return r;
  return bus ? bus->ReadCalibrationByte(addr) : E2ERR_NOTSUPPORTED;
}

void Device::DefaultBlockSize() { blockSize = defaultBlockSize; }

int Device::ReadProg() {
  int n = GetSplit();
  uint8_t* image = GetBufPtr();
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (image == nullptr || n < 0 || n > GetBufSize()) return E2ERR_BADPARAM;
  return TransferResult(bus->ReadBlock(0, image, n), n);
}

int Device::ReadData() {
  int split = GetSplit();
  int n = GetSize() - split;
  uint8_t* image = GetBufPtr();
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (image == nullptr || split < 0 || n < 0 || GetSize() > GetBufSize()) return E2ERR_BADPARAM;
  return TransferResult(bus->ReadBlock(1, image + split, n), n);
}

int Device::WriteProg() {
  int n = GetSplit();
  uint8_t* image = GetBufPtr();
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (image == nullptr || n < 0 || n > GetBufSize()) return E2ERR_BADPARAM;
  return TransferResult(bus->WriteBlock(0, image, n), n);
}

int Device::WriteData() {
  int split = GetSplit();
  int n = GetSize() - split;
  uint8_t* image = GetBufPtr();
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (image == nullptr || split < 0 || n < 0 || GetSize() > GetBufSize()) return E2ERR_BADPARAM;
  return TransferResult(bus->WriteBlock(1, image + split, n), n);
}

int Device::VerifyProg(uint8_t* scratch) {
  int n = GetSplit();
  uint8_t* image = GetBufPtr();
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (image == nullptr || scratch == nullptr || n < 0 || n > GetBufSize()) return E2ERR_BADPARAM;

  // The engines program nothing that is blank in the image, so above the
  // highest programmed address the chip must read blank like the image.
  int len = n;
  OperationContext& session = bus->Context();
  int a = session.GetProgrammedAddress();
  if (a > 0 && a < n) {
    len = a + 1;
    session.ClearProgrammedAddress();
  }
  memset(scratch, 0xFF, static_cast<size_t>(n));
  int r = bus->ReadBlock(0, scratch, len);
  if (r != len) return FailedVerifyRead(r);
  return bus->CompareBlocks(image, scratch, n, 0) ? 1 : 0;
}

int Device::VerifyData(uint8_t* scratch) {
  int split = GetSplit();
  int len = GetSize() - split;
  uint8_t* image = GetBufPtr();
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (image == nullptr || scratch == nullptr || split < 0 || len < 0 || GetSize() > GetBufSize())
    return E2ERR_BADPARAM;
  int r = bus->ReadBlock(1, scratch + split, len);
  if (r != len) return FailedVerifyRead(r);
  return bus->CompareBlocks(image + split, scratch + split, len, 1) ? 1 : 0;
}
