#include "devices/pic16xx.h"

#include <memory>
#include <new>

#include "bus/picbus.h"
#include "catalogue/catalogue.h"
#include "image/memoryimage.h"
#include "base/errors.h"

Pic16xx::Pic16xx(MemoryImage* doc, BusIO* bus) : Device(doc, bus, 1) {
  for (uint16_t& w : configWords) w = 0xFFFF;
}

PicBus* Pic16xx::Pic() const { return dynamic_cast<PicBus*>(bus); }

int Pic16xx::ProgramCycleMsOf(int32_t type) {
  const DeviceEntry* entry = FindDeviceEntry(type);
  return entry ? entry->programCycleMs : 0;
}

void Pic16xx::SelectAlgorithm() {
  if (PicBus* pic = Pic(); pic && document) pic->SetProgramCycleMs(ProgramCycleMsOf(document->GetDeviceType()));
}

int Pic16xx::Probe(int) {
  SelectAlgorithm();
  return 1;
}

int Pic16xx::ReadConfigWords() {
  PicBus* pic = Pic();
  if (pic == nullptr) return E2ERR_NOTSUPPORTED;
  uint8_t raw[2 * PicBus::kConfigLocations];
  const int r = pic->ReadConfigBlock(raw);
  if (r != 0) return r;
  for (int i = 0; i < PicBus::kConfigLocations; ++i)
    configWords[i] = static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  return 0;
}

uint32_t Pic16xx::TranslateReplicatingCp(uint32_t word, int direction) {
  if (direction == kChipToDocument) return ~word & 0x3FFF;
  word = (word & 0x10) ? (word | 0xFFF0) : (word & 0x000F);
  return ~word & 0x3FFF;
}

uint32_t Pic16xx::TranslateConfigWord(uint32_t word, int direction) {
  return TranslateReplicatingCp(word, direction);
}

int Pic16xx::SecurityRead(uint32_t& bits) {
  const int r = ReadConfigWords();
  if (r == 0) bits = TranslateConfigWord(configWords[kConfigWordIndex], kChipToDocument);
  return r;
}

int Pic16xx::SecurityWrite(uint32_t bits) {
  PicBus* pic = Pic();
  if (pic == nullptr) return E2ERR_NOTSUPPORTED;
  SelectAlgorithm();
  const uint32_t word = TranslateConfigWord(bits, kDocumentToChip);
  for (int i = 0; i < kConfigWordIndex; ++i) configWords[i] = 0xFFFF;
  configWords[kConfigWordIndex] = static_cast<uint16_t>(word);
  return pic->WriteConfigBlock(configWords);
}

int Pic16xx::Read(int probe, int type) {
  int r = Probe(probe || GetBlockCount() == 0);
  if (r <= 0) return r;
  if (type & 1) r = ReadProg();
  if (r > 0 && GetSplit() < GetSize() && (type & 2)) r = ReadData();
  if (r > 0 && (type & 4)) {
    uint32_t v = 0;
    const int s = SecurityRead(v);
    if (s < 0) return s;
    document->SetLockBits(v);
  }
  return r;
}

int Pic16xx::Write(int probe, int type) {
  int r = Probe(probe || GetBlockCount() == 0);
  if (r == 0) return E2ERR_WRITEERROR;
  if (r < 0) return r;
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  // Both memories: code protection off first, which clears the whole chip.
  bus->EraseChip(((type & 1) && (type & 2)) ? 7 : type);
  if (GetSize() >= GetSplit()) {
    if (type & 1) r = WriteProg();
    if (r > 0 && GetSplit() < GetSize() && (type & 2)) r = WriteData();
    if (r > 0 && (type & 4)) SecurityWrite(document->GetLockBits());
  }
  return r;
}

int Pic16xx::Verify(int type) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  bus->ResetBus();
  if (GetBlockCount() == 0) return E2ERR_BADPARAM;
  if (GetSize() < GetSplit()) return E2ERR_GENERIC;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(GetSize())]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  int p = 0, d = 0, c = 0;
  if (type & 1) p = VerifyProg(scratch.get());
  // A failed or aborted read is its error, not a difference.
  if (p < 0) return p;
  if (type & 2) d = VerifyData(scratch.get());
  if (d < 0) return d;
  if (type & 4) {
    uint32_t v = 0;
    const int r = SecurityRead(v);
    if (r < 0) return r;
    c = v != document->GetLockBits();
  }
  return (p == 0 && d == 0 && c == 0) ? 1 : 0;
}

int Pic16xx::Erase(int, int type) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  SelectAlgorithm();
  const int r = bus->EraseChip(type);
  return r != 0 ? r : 1;
}
