#include "devices/nvm3060.h"

#include <cstring>
#include <memory>
#include <new>

#include "bus/imbus.h"
#include "base/errors.h"

namespace {

struct ChipSetup {
  int dataWidth;
  int statusLocation;
  int identMode;
  int startAddress;
};

constexpr ChipSetup kMda2062 = {8, 14, 0, 128};
constexpr ChipSetup kNvm3060 = {16, 526, 0, 0};

}  // namespace

Nvm3060::Nvm3060(MemoryImage* doc, BusIO* bus) : Device(doc, bus, 1) {}

IMBus* Nvm3060::Engine() const { return dynamic_cast<IMBus*>(bus); }

int Nvm3060::Configure(IMBus& im, int n) {
  const ChipSetup& s = n <= kSmallChipBytes ? kMda2062 : kNvm3060;
  im.SetDataWidth(s.dataWidth);
  im.SetStatusLocation(s.statusLocation);
  im.SetIdentMode(s.identMode);
  return s.startAddress;
}

int Nvm3060::WriteDelaySetting(int n) const {
  if (bus == nullptr) return BusSettings{}.mdaWriteDelayMs;
  const bool small = n <= kSmallChipBytes;
  bus->Context().KeepSetting(small ? KeptSetting::kMdaWriteDelay : KeptSetting::kNvmWriteDelay);
  return small ? bus->Settings().mdaWriteDelayMs : bus->Settings().nvmWriteDelayMs;
}

int Nvm3060::Probe(int) { return 0; }

int Nvm3060::Read(int probe, int type) {
  if (probe || GetBlockCount() == 0) Probe(0);
  const int n = GetSize();
  if (!(type & 1)) return n;
  IMBus* im = Engine();
  if (im == nullptr) return E2ERR_NOTSUPPORTED;
  uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  const int start = Configure(*im, n);
  return TransferResult(im->ReadBlock(start, image, n), n);
}

int Nvm3060::Write(int probe, int type) {
  if (probe || GetBlockCount() == 0) Probe(0);
  const int n = GetSize();
  if (!(type & 1)) return n;
  IMBus* im = Engine();
  if (im == nullptr) return E2ERR_NOTSUPPORTED;
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  im->SetWriteDelay(WriteDelaySetting(n));
  const int start = Configure(*im, n);
  return TransferResult(im->WriteBlock(start, image, n), n);
}

int Nvm3060::Verify(int type) {
  if (GetBlockCount() == 0) return E2ERR_BADPARAM;
  if (!(type & 1)) return 1;
  IMBus* im = Engine();
  if (im == nullptr) return E2ERR_NOTSUPPORTED;
  const int n = GetSize();
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[n]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  const int start = Configure(*im, n);
  const int r = im->ReadBlock(start, scratch.get(), n);
  if (r == n) return memcmp(scratch.get(), image, static_cast<size_t>(n)) == 0 ? 1 : 0;
  return r > 0 ? E2ERR_USERABORT : r;
}
