#include "devices/pic168xx.h"

#include "bus/picbus.h"
#include "catalogue/catalogue.h"
#include "image/memoryimage.h"
#include "base/errors.h"

namespace {

constexpr int32_t kPic16F84A = 0x0B0001;
// PIC16F873A .. PIC16F877A: written through write latches.
constexpr int kFirstLatchedSubtype = 0x0A;
constexpr int kLastLatchedSubtype = 0x0D;

}  // namespace

Pic168xx::Pic168xx(MemoryImage* doc, BusIO* bus) : Pic16xx(doc, bus) {}

int32_t Pic168xx::TypeFromDeviceId(int id) {
  return GetTypeFromChipId(kFamilyPic168xx, id & kDeviceIdMask);
}

int Pic168xx::Probe(int probe) {
  configWords[kDeviceIdIndex] = 0;
  int r = ReadConfigWords() == 0 ? 0 : E2ERR_DEVICENOTFOUND;
  detectedType = -1;
  if (r == 0) {
    detectedType = TypeFromDeviceId(configWords[kDeviceIdIndex]);
    if (detectedType < 0) r = E2ERR_DEVICENOTFOUND;
  }
  SelectAlgorithm();
  if (probe) {
    if (r != 0) return r;
    SetBlockCount(GetTypeSize(GetFamily(detectedType), GetSubtype(detectedType)));
    SetSplit(GetTypeProgSize(GetFamily(detectedType), GetSubtype(detectedType)));
    return GetSize();
  }
  if (bus && bus->Context().IgnoreIdentityErrors()) return GetSize();
  if (r == 0 && document && GetSubtype(detectedType) == document->GetDeviceSubtype()) return GetSize();
  return r != 0 ? r : E2ERR_BADDEVICE;
}

void Pic168xx::SelectAlgorithm() {
  PicBus* pic = Pic();
  if (pic == nullptr) return;
  const int subtype = detectedType >= 0 ? GetSubtype(detectedType) : (document ? document->GetDeviceSubtype() : 0);
  pic->SetLatchedRows(subtype >= kFirstLatchedSubtype && subtype <= kLastLatchedSubtype);
  pic->SetProgramCycleMs(ProgramCycleMsOf(MakeDeviceType(kFamilyPic168xx, subtype)));
}

int Pic168xx::Erase(int probe, int type) {
  detectedType = -1;
  if (ReadConfigWords() == 0) detectedType = TypeFromDeviceId(configWords[kDeviceIdIndex]);
  SelectAlgorithm();
  return Pic16xx::Erase(probe, type);
}

uint32_t Pic168xx::TranslateConfigWord(uint32_t word, int direction) {
  // The chip in the socket decides, not the selected type.
  bool f84a = false;
  if (PicBus* pic = Pic()) {
    uint8_t raw[2 * PicBus::kConfigLocations];
    if (pic->ReadConfigBlock(raw) == 0) {
      const int id = raw[2 * kDeviceIdIndex] | (raw[2 * kDeviceIdIndex + 1] << 8);
      f84a = TypeFromDeviceId(id) == kPic16F84A;
    }
  }
  if (f84a) return TranslateReplicatingCp(word, direction);
  return ~word & 0x3FFF;
}
