#include "devices/pic125xx.h"

#include <cstring>
#include <memory>
#include <new>

#include "bus/pic12bus.h"
#include "image/memoryimage.h"
#include "base/errors.h"

Pic125xx::Pic125xx(MemoryImage* doc, BusIO* bus) : Device(doc, bus, 1) {}

namespace {
constexpr int kFirst14BitSubtype = 0x30;   // PIC12C671 .. PIC12CE674
constexpr int kLast14BitSubtype = 0x33;
}  // namespace

bool Pic125xx::Core14() const {
  const int subtype = document ? document->GetDeviceSubtype() : 0;
  return subtype >= kFirst14BitSubtype && subtype <= kLast14BitSubtype;
}

Pic12Bus* Pic125xx::Pic() const {
  Pic12Bus* pic = dynamic_cast<Pic12Bus*>(bus);
  if (pic) pic->SetCore14(Core14());
  return pic;
}

int Pic125xx::Probe(int) { return 1; }

uint32_t Pic125xx::TranslateConfigWord(uint32_t word, int) { return ~word & (Core14() ? 0x3FFF : 0x0FFF); }

int Pic125xx::SecurityRead(uint32_t& bits) {
  Pic12Bus* pic = Pic();
  if (pic == nullptr) return E2ERR_NOTSUPPORTED;
  uint8_t raw[2];
  const int r = pic->ReadConfigWord(raw);
  if (r != 0) return r;
  configWord = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
  bits = TranslateConfigWord(configWord, kChipToDocument);
  return 0;
}

int Pic125xx::SecurityWrite(uint32_t bits) {
  Pic12Bus* pic = Pic();
  if (pic == nullptr) return E2ERR_NOTSUPPORTED;
  configWord = static_cast<uint16_t>(TranslateConfigWord(bits, kDocumentToChip));
  return pic->WriteConfigWord(configWord);
}

int Pic125xx::Read(int probe, int type) {
  int r = Probe(probe || GetBlockCount() == 0);
  if (r <= 0) return r;
  Pic12Bus* pic = Pic();
  if (pic == nullptr) return E2ERR_NOTSUPPORTED;
  const bool core14 = pic->Core14();
  // 14-bit core: program memory from word 0, the configuration word after it.
  if (core14 && (type & 1)) r = ReadProg();
  if (core14 && r <= 0) return r;
  if (type & 4) {
    uint32_t v = 0;
    const int s = SecurityRead(v);
    if (s < 0) return s;
    document->SetLockBits(v);
  } else if (!core14) {
    pic->IncrementAddress(1);
  }
  if (!core14 && (type & 1)) r = ReadProg();
  return r;
}

int Pic125xx::Write(int probe, int type) {
  int r = Probe(probe || GetBlockCount() == 0);
  if (r == 0) return E2ERR_WRITEERROR;
  if (r < 0) return r;
  Pic12Bus* pic = Pic();
  if (pic == nullptr) return E2ERR_NOTSUPPORTED;
  if (type & 1) {
    if (!pic->Core14()) pic->IncrementAddress(1);
    r = WriteProg();
  }
  if (r > 0 && (type & 4)) {
    pic->ResetBus();
    const int s = SecurityWrite(document->GetLockBits());
    // A configuration word that did not take is the write's error.
    if (s < 0) return s;
  }
  return r;
}

int Pic125xx::Verify(int type) {
  Pic12Bus* pic = Pic();
  if (pic == nullptr) return E2ERR_NOTSUPPORTED;
  pic->ResetBus();
  if (GetBlockCount() == 0) return E2ERR_BADPARAM;
  if (GetSize() < GetSplit()) return E2ERR_GENERIC;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(GetSize())]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  int c = 0, p = 0;
  const bool core14 = pic->Core14();
  if (core14 && (type & 1)) p = VerifyProg(scratch.get());
  // A failed or aborted read is its error, not a difference.
  if (p < 0) return p;
  if (type & 4) {
    uint32_t v = 0;
    const int r = SecurityRead(v);
    if (r < 0) return r;
    c = v != document->GetLockBits();
  } else if (!core14) {
    pic->IncrementAddress(1);
  }
  if (!core14 && (type & 1)) p = VerifyProg(scratch.get());
  if (p < 0) return p;
  return (p == 0 && c == 0) ? 1 : 0;
}

int Pic125xx::VerifyProg(uint8_t* scratch) {
  const int n = GetSplit();
  uint8_t* image = GetBufPtr();
  if (Pic() == nullptr) return E2ERR_NOTSUPPORTED;
  if (image == nullptr || scratch == nullptr || n < 0 || n > GetBufSize()) return E2ERR_BADPARAM;
  int len = n;
  OperationContext& session = bus->Context();
  const int a = session.GetProgrammedAddress();
  if (a > 0 && a < n - 1) {
    len = a + 2;
    session.ClearProgrammedAddress();
  }
  memset(scratch, 0xFF, static_cast<size_t>(n));
  const int r = bus->ReadBlock(0, scratch, len);
  if (r != len) return r < 1 ? (r < 0 ? r : 1) : E2ERR_USERABORT;
  return bus->CompareBlocks(image, scratch, len, 0) ? 1 : 0;
}
