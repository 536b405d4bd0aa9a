#include "devices/spiflash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/errors.h"
#include "bus/spiflashbus.h"
#include "catalogue/catalogue.h"
#include "image/memoryimage.h"

namespace {

constexpr long kBlock32 = 32 * 1024;
constexpr long kBlock64 = 64 * 1024;
constexpr long kThreeByteLimit = 16L << 20;

std::string Hex6(int id) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", id & 0xFFFFFF);
  return text;
}

std::string Address(long a) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%06lX", a);
  return text;
}

// The fraction of the chip one side of it loses, or the complement.
FlashRange Side(long size, long length, bool bottom, bool complement) {
  length = std::clamp(length, 0L, size);
  FlashRange r = bottom ? FlashRange{0, length} : FlashRange{size - length, size};
  if (!complement) return r;
  if (length == 0) return {0, size};
  if (length == size) return {0, 0};
  return bottom ? FlashRange{length, size} : FlashRange{0, size - length};
}

uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

FlashSectorDigest DigestOfSector(const uint8_t* sector) {
  FlashSectorDigest d{0x243F6A8885A308D3ull, 0x13198A2E03707344ull};
  for (int i = 0; i < SpiFlash::kSectorBytes; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, sector + i, 8);
    d.a = Mix(d.a ^ word);
    d.b = Mix(d.b + (word ^ 0x9E3779B97F4A7C15ull) + static_cast<uint64_t>(i));
  }
  return d;
}

std::vector<FlashSectorDigest> DigestsOf(const uint8_t* image, long size) {
  std::vector<FlashSectorDigest> digests(static_cast<size_t>(size / SpiFlash::kSectorBytes));
  for (size_t i = 0; i < digests.size(); ++i) digests[i] = DigestOfSector(image + i * SpiFlash::kSectorBytes);
  return digests;
}

bool ParseSfdp(const uint8_t* header, int headerLength, const uint8_t* table, int tableLength, SfdpFacts& out) {
  if (headerLength < 16 || std::memcmp(header, "SFDP", 4) != 0 || header[5] != 1) return false;
  // The first parameter header is the basic flash parameter table (id 0x00, 0xFF).
  if (header[8] != 0x00 || header[15] != 0xFF || header[11] < 9 || tableLength < 36) return false;
  auto dword = [&](int n) {
    const uint8_t* p = table + 4 * (n - 1);
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
  };
  const uint32_t density = dword(2);
  const long long bits = (density & 0x80000000u) ? (density & 0x7FFFFFFFu) < 40 ? 1LL << (density & 0x7FFFFFFFu) : 0
                                                 : static_cast<long long>(density) + 1;
  out = SfdpFacts{};
  out.bytes = bits / 8;
  out.addressBytes = ((dword(1) >> 17) & 3) == 0 ? 3 : 4;
  for (int i = 0; i < 4; ++i) {
    const uint32_t d = dword(8 + i / 2) >> (16 * (i % 2));
    const int n = static_cast<int>(d & 0xFF);
    if (n > 0 && n < 31) out.eraseBytes[i] = 1L << n, out.eraseOpcodes[i] = static_cast<int>((d >> 8) & 0xFF);
  }
  out.pageBytes = header[11] >= 11 && tableLength >= 44 ? 1 << ((dword(11) >> 4) & 15) : 256;
  return out.bytes > 0;
}

std::string SfdpFacts::Text() const {
  std::string erases;
  for (int i = 0; i < 4; ++i)
    if (eraseBytes[i] > 0) {
      char one[24];
      std::snprintf(one, sizeof one, "%s%ld", erases.empty() ? "" : ", ", eraseBytes[i] / 1024);
      erases += one;
    }
  char text[160];
  std::snprintf(text, sizeof text, "its SFDP tables give %lld KiB, erases of %s KiB, %d-byte pages and %d address bytes",
                bytes / 1024, erases.c_str(), pageBytes, addressBytes);
  return text;
}

bool ReadSfdpFacts(SpiFlashBus& engine, SfdpFacts& out) {
  uint8_t header[16] = {}, table[64] = {};
  if (engine.ReadSfdp(0, header, 16) != 16 || std::memcmp(header, "SFDP", 4) != 0) return false;
  const int pointer = header[12] | header[13] << 8 | header[14] << 16;
  const int length = std::min(16, static_cast<int>(header[11])) * 4;
  return engine.ReadSfdp(pointer, table, length) == length && ParseSfdp(header, 16, table, length, out);
}

std::string SfdpDescription(SpiFlashBus& engine) {
  SfdpFacts sfdp;
  return ReadSfdpFacts(engine, sfdp) ? sfdp.Text() : std::string();
}

FlashRange ProtectedRange(const SpiFlashFacts& facts, long size, int status1, int status2) {
  const bool cmp = facts.hasStatus2 && (status2 & 0x40) != 0;
  switch (facts.protection) {
    case FlashProtection::kBp3TbSecCmp: {
      const int bp = (status1 >> 2) & 7;
      const bool tb = (status1 & 0x20) != 0, sec = (status1 & 0x40) != 0;
      long length = 0;
      if (bp == 7) length = size;
      else if (bp != 0) length = sec ? std::min(4096L << (bp - 1), kBlock32) : (size / 64) << (bp - 1);
      return Side(size, length, tb, cmp);
    }
    case FlashProtection::kBp4TbCmp: {
      const int bp = (status1 >> 2) & 15;
      const bool tb = (status1 & 0x40) != 0;
      const long length = bp == 0 ? 0 : std::min(size, kBlock64 << std::min(bp - 1, 20));
      return Side(size, length, tb, cmp);
    }
    case FlashProtection::kBpOnly:
    default:
      return (status1 & facts.protectMask) ? FlashRange{0, size} : FlashRange{};
  }
}

std::string ProtectionBitsText(const SpiFlashFacts& facts, int status1, int status2) {
  const char* names[8] = {"", "", "BP0", "BP1", "BP2", "TB", "SEC", ""};
  if (facts.protection == FlashProtection::kBp4TbCmp) {
    names[5] = "BP3";
    names[6] = "TB";
  } else if (facts.protection == FlashProtection::kBpOnly) {
    names[5] = "BP3";
    names[6] = "";
    if (facts.protectMask == 0x0C) names[2] = "SWP0", names[3] = "SWP1";
  }
  std::string text;
  for (int bit = 6; bit >= 2; --bit)
    if ((status1 & facts.protectMask & (1 << bit)) && names[bit][0] != '\0')
      text += std::string(text.empty() ? "" : " ") + names[bit];
  if (facts.hasStatus2 && (status2 & 0x40)) text += std::string(text.empty() ? "" : " ") + "CMP";
  return text;
}

SpiFlash::SpiFlash(MemoryImage* doc, BusIO* bus) : Device(doc, bus, 1) {}

SpiFlash::~SpiFlash() = default;

int SpiFlash::Begin() {
  engine = dynamic_cast<SpiFlashBus*>(bus);
  MemoryImage* doc = GetDocument();
  if (engine == nullptr || doc == nullptr) return E2ERR_NOTSUPPORTED;
  const int32_t type = static_cast<int32_t>(doc->GetDeviceType());
  chipId = -1;
  if (type == kSpiFlashAuto) {
    const int id = engine->ReadJedecId();
    if (id < 0) return id;
    chipId = id;
    if (int e = Adopt(id)) return e;
  } else {
    if (int e = CheckIdentity(type)) return e;
  }
  engine->SetStatusWriteEnable(facts->ewsrBeforeStatusWrite ? SpiFlashBus::kEnableWriteStatus : 0x06);
  // Read in three-byte mode, where it takes four dummy bytes.
  if (int e = ReadUniqueId()) return e;
  if (GetSize() > kThreeByteLimit) engine->SetAddressBytes(4);
  return 0;
}

int SpiFlash::ReadUniqueId() {
  chipUniqueId.assign(static_cast<size_t>(std::max(0, facts->uniqueIdBytes)), 0);
  if (chipUniqueId.empty()) return 0;
  const int r = engine->ReadUniqueId(chipUniqueId.data(), static_cast<int>(chipUniqueId.size()));
  return r < 0 ? r : 0;
}

bool SpiFlash::KnowsChip(int size) const {
  return known && known->Known() && known->sectors.size() == static_cast<size_t>(size / kSectorBytes) &&
         (known->jedecId < 0 || (known->jedecId == chipId && known->uniqueId == chipUniqueId));
}

void SpiFlash::Remember(std::vector<FlashSectorDigest> digests, const std::string& source) {
  if (!known) return;
  known->sectors = std::move(digests);
  known->jedecId = chipId;
  known->uniqueId = chipUniqueId;
  known->source = source;
}

void SpiFlash::Forget() {
  writeReadItsChip = false;
  if (known) known->Forget();
}

int SpiFlash::CheckIdentity(int32_t type) {
  facts = FindSpiFlashFacts(type);
  const DeviceEntry* entry = FindDeviceEntry(type);
  if (facts == nullptr || entry == nullptr) return E2ERR_NOTSUPPORTED;
  const int id = engine->ReadJedecId();
  if (id < 0) return id;
  chipId = id;
  if (id != entry->chipId && !bus->Context().IgnoreIdentityErrors()) {
    if (id == 0xFFFFFF || id == 0)
      return FailBecause(E2ERR_DEVICEMISSING, "No SPI flash answers the JEDEC id command (it reads " + Hex6(id) + ")");
    const int32_t other = GetTypeFromChipId(kFamilySpiFlash, id);
    std::string why = "The chip answers JEDEC id " + Hex6(id) + ", ";
    if (other >= 0) {
      why += std::string("that of the ") + GetTypeNameById(other);
    } else {
      why += "which the catalogue does not know";
      // What the chip says of itself.
      const std::string sfdp = SfdpDescription(*engine);
      if (!sfdp.empty()) why += " (" + sfdp + ")";
    }
    why += ", not " + Hex6(entry->chipId) + " of the " + entry->name;
    return FailBecause(E2ERR_BADDEVICE, why);
  }
  return 0;
}

int SpiFlash::Adopt(int id) {
  adoptedType = -1;
  adopted.clear();
  facts = nullptr;
  if (id == 0xFFFFFF || id == 0)
    return FailBecause(E2ERR_DEVICEMISSING, "No SPI flash answers the JEDEC id command (it reads " + Hex6(id) + ")");
  const int32_t found = GetTypeFromChipId(kFamilySpiFlash, id);
  const DeviceEntry* entry = found >= 0 ? FindDeviceEntry(found) : nullptr;
  if (entry && (facts = FindSpiFlashFacts(found)) != nullptr) {
    SetBlockCount(entry->blocks);
    adoptedType = found;
    adopted = std::string("the ") + entry->name + " (JEDEC id " + Hex6(id) + ")";
    return 0;
  }
  const std::string unknown = "The chip answers JEDEC id " + Hex6(id) + ", which the catalogue does not know";
  SfdpFacts sfdp;
  if (!ReadSfdpFacts(*engine, sfdp)) return FailBecause(E2ERR_DEVICENOTFOUND, unknown + ", and has no SFDP tables");
  // Only the erases this driver sends, by their usual opcodes.
  int sizes = 0;
  for (int i = 0; i < 4; ++i) {
    const long bytes = sfdp.eraseBytes[i];
    const int op = sfdp.eraseOpcodes[i];
    if (bytes == kSectorBytes && op == SpiFlashBus::kSectorErase) sizes |= kErase4K;
    if (bytes == kBlock32 && op == SpiFlashBus::kBlock32Erase) sizes |= kErase32K;
    if (bytes == kBlock64 && op == SpiFlashBus::kBlock64Erase) sizes |= kErase64K;
  }
  const bool fits = sfdp.bytes >= kBlock64 && sfdp.bytes % kBlock64 == 0 && sfdp.bytes <= GetBufSize() &&
                    (sfdp.bytes <= kThreeByteLimit || sfdp.addressBytes == 4);
  if (!(sizes & kErase4K) || !fits)
    return FailBecause(E2ERR_NOTSUPPORTED, unknown + "; " + sfdp.Text() +
                                                  ", a geometry this driver cannot take (it needs a 4 KiB erase "
                                                  "by 0x20 and a size of whole 64 KiB blocks it can hold)");
  sfdpFacts = SlowestSpiFlashFacts();
  sfdpFacts.eraseSizes = sizes;
  sfdpFacts.programBytes = std::clamp(sfdp.pageBytes, 1, 256);
  facts = &sfdpFacts;
  SetBlockCount(static_cast<int>(sfdp.bytes));
  adopted = "JEDEC id " + Hex6(id) + ", which the catalogue does not know, as " + sfdp.Text();
  return 0;
}

void SpiFlash::End() {
  if (engine && engine->AddressBytes() == 4) engine->SetAddressBytes(3);
}

int SpiFlash::Probe(int) {
  const int r = Begin();
  End();
  return r == 0 ? 1 : r;
}

int SpiFlash::ReadAll(uint8_t* to, int size) {
  const int count = engine->ReadBlock(0, to, size);
  if (count == size) return size;
  return count >= 0 ? E2ERR_USERABORT : count;
}

int SpiFlash::Read(int, int type) {
  if (!(type & kProgMem)) return GetSize();
  uint8_t* image = GetBufPtr();
  // The Auto type knows its size once the chip is identified.
  if (int e = Begin()) {
    Forget();
    return e;
  }
  const int size = GetSize();
  const int r = image == nullptr || size <= 0 || size > GetBufSize() ? E2ERR_BADPARAM : ReadAll(image, size);
  End();
  if (r == size) Remember(DigestsOf(image, size), kTakenAsRead);
  else Forget();
  return r;
}

int SpiFlash::Verify(int type) {
  const bool checkedByWrite = writeReadItsChip;
  writeReadItsChip = false;
  const uint8_t* image = GetBufPtr();
  if (image == nullptr) return E2ERR_BADPARAM;
  if (!(type & kProgMem)) return 1;
  if (int e = Begin()) {
    Forget();
    return e;
  }
  const int size = GetSize();
  if (checkedByWrite && KnowsChip(size) && size <= GetBufSize() && DigestsOf(image, size) == known->sectors) {
    // The write just before read this chip's sectors (first, or at its last
    // read) and read back each it changed: reading all again proves nothing more.
    End();
    return 1;
  }
  std::unique_ptr<uint8_t[]> chip;
  if (size > 0 && size <= GetBufSize()) chip.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  const int r = size <= 0 || size > GetBufSize() ? E2ERR_BADPARAM : !chip ? E2ERR_OUTOFMEMORY : ReadAll(chip.get(), size);
  End();
  if (r < 0) {
    Forget();
    return r;
  }
  Remember(DigestsOf(chip.get(), size), kTakenAsRead);
  return std::memcmp(chip.get(), image, static_cast<size_t>(size)) == 0 ? 1 : 0;
}

int SpiFlash::Refusal(long from, long to) {
  const int s1 = engine->ReadStatus(1);
  const int s2 = facts->hasStatus2 ? engine->ReadStatus(2) : 0;
  return FailBecause(E2ERR_PROBEFAILED, "The chip's block protection (" + ProtectionBitsText(*facts, s1, s2) +
                                               ") covers " + Address(from) + "-" + Address(to - 1) +
                                               ": clear it with Write Lock Bits first");
}

int SpiFlash::ProgramRange(long from, long to, const uint8_t* want, const uint8_t* chip) {
  const int step = facts->programBytes;
  const int limitMs = std::max(1, (facts->programMaxUs + 999) / 1000);
  for (long a = from; a < to; a += step) {
    if (chip && std::memcmp(want + a, chip + a, static_cast<size_t>(step)) == 0) continue;
    if (std::all_of(want + a, want + a + step, [](uint8_t b) { return b == 0xFF; })) continue;
    if (int e = engine->ProgramPage(static_cast<int>(a), want + a, step, limitMs)) return e;
    ++counts.pages;
  }
  return 0;
}

int SpiFlash::EraseAndProgram(const uint8_t* want, uint8_t* chip, const std::vector<char>& differs,
                              const std::vector<char>& needsErase, int size) {
  const int s1 = engine->ReadStatus(1);
  if (s1 < 0) return s1;
  const int s2 = facts->hasStatus2 ? engine->ReadStatus(2) : 0;
  if (s2 < 0) return s2;
  const FlashRange locked = ProtectedRange(*facts, size, s1, s2);

  const int sectors = size / kSectorBytes;
  for (int i = 0; i < sectors; ++i) {
    const long at = static_cast<long>(i) * kSectorBytes;
    if (differs[i] && locked.Touches(at, at + kSectorBytes)) {
      FlashRange hit{std::max(at, locked.begin), std::min(at + kSectorBytes, locked.end)};
      return Refusal(hit.begin, hit.end);
    }
  }

  // The largest erase whose sectors all need one.
  auto all = [&](long from, long bytes) {
    for (long s = from / kSectorBytes; s < (from + bytes) / kSectorBytes; ++s)
      if (!needsErase[s]) return false;
    return true;
  };
  auto erase = [&](int instruction, long at, long bytes, int limitMs, int& count) {
    if (int e = engine->Erase(instruction, static_cast<int>(at), limitMs)) return e;
    if (chip) std::memset(chip + at, 0xFF, static_cast<size_t>(bytes));
    ++count;
    return 0;
  };
  for (long block = 0; block < size; block += kBlock64) {
    if (bus->ReportProgress(static_cast<int>(block * 50 / size))) return E2ERR_USERABORT;
    if ((facts->eraseSizes & kErase64K) && all(block, kBlock64)) {
      if (int e = erase(SpiFlashBus::kBlock64Erase, block, kBlock64, facts->block64EraseMaxMs, counts.erased64K)) return e;
      continue;
    }
    for (long half = block; half < block + kBlock64; half += kBlock32) {
      if ((facts->eraseSizes & kErase32K) && all(half, kBlock32)) {
        if (int e = erase(SpiFlashBus::kBlock32Erase, half, kBlock32, facts->block32EraseMaxMs, counts.erased32K)) return e;
        continue;
      }
      for (long at = half; at < half + kBlock32; at += kSectorBytes)
        if (needsErase[at / kSectorBytes])
          if (int e = erase(SpiFlashBus::kSectorErase, at, kSectorBytes, facts->sectorEraseMaxMs, counts.erased4K)) return e;
    }
  }
  for (int i = 0; i < sectors; ++i) {
    if (!differs[i]) continue;
    if (bus->ReportProgress(50 + static_cast<int>(i * 40LL / sectors))) return E2ERR_USERABORT;
    const long at = static_cast<long>(i) * kSectorBytes;
    if (int e = ProgramRange(at, at + kSectorBytes, want, chip)) return e;
  }
  // What was written is read back.
  std::vector<uint8_t> back(kSectorBytes);
  for (int i = 0; i < sectors; ++i) {
    if (!differs[i]) continue;
    const long at = static_cast<long>(i) * kSectorBytes;
    const int count = engine->ReadBlock(static_cast<int>(at), back.data(), kSectorBytes);
    if (count < 0) return count;
    if (count != kSectorBytes || std::memcmp(back.data(), want + at, kSectorBytes) != 0)
      return FailBecause(E2ERR_WRITEFAILED, "The sector at " + Address(at) + " reads back other bytes than were written");
  }
  bus->ReportProgress(100);
  return 0;
}

int SpiFlash::Write(int, int type) {
  writeReadItsChip = false;
  counts = {};
  writeNote.clear();
  if (!(type & kProgMem)) return GetSize();
  const uint8_t* image = GetBufPtr();
  if (image == nullptr) return E2ERR_BADPARAM;
  if (int e = Begin()) {
    Forget();
    return e;
  }
  const int size = GetSize();
  int r = size <= 0 || size > GetBufSize() || size % kBlock64 != 0 ? E2ERR_BADPARAM : 0;
  const int sectors = r == 0 ? size / kSectorBytes : 0;
  std::vector<char> differs(static_cast<size_t>(sectors)), needsErase(static_cast<size_t>(sectors));
  std::vector<FlashSectorDigest> digests;
  std::vector<uint8_t> chip;
  const bool readFirst = !KnowsChip(size);
  try {
    if (r == 0) digests = DigestsOf(image, size);
    if (r == 0 && readFirst) chip.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    r = E2ERR_OUTOFMEMORY;
  }
  if (r == 0 && readFirst) {
    r = ReadAll(chip.data(), size);
    if (r > 0) r = 0;
    for (int i = 0; r == 0 && i < sectors; ++i) {
      const long at = static_cast<long>(i) * kSectorBytes;
      differs[i] = std::memcmp(image + at, chip.data() + at, kSectorBytes) != 0;
      // Programming only clears bits: a sector that needs a bit set needs an erase.
      for (long k = at; differs[i] && !needsErase[i] && k < at + kSectorBytes; ++k)
        needsErase[i] = (chip[k] & image[k]) != image[k];
    }
  } else if (r == 0) {
    // What the chip holds there is not known byte by byte: what differs is erased.
    for (int i = 0; i < sectors; ++i) differs[i] = needsErase[i] = !(digests[i] == known->sectors[i]);
  }
  if (r == 0) r = EraseAndProgram(image, readFirst ? chip.data() : nullptr, differs, needsErase, size);
  End();
  if (r < 0) {
    Forget();
    return r;
  }
  counts.readFirst = readFirst;
  counts.sectorsTotal = sectors;
  counts.sectors = static_cast<int>(std::count(differs.begin(), differs.end(), 1));
  const std::string source = readFirst ? std::string(kTakenAsRead) : known->source;
  // Contents a user only said the chip holds leave the verify to read it.
  writeReadItsChip = readFirst || known->jedecId >= 0;
  if (!readFirst)
    writeNote = "wrote " + std::to_string(counts.sectors) + " of " + std::to_string(sectors) + " sectors; the others " +
                source;
  Remember(std::move(digests), source);
  return size;
}

int SpiFlash::Erase(int, int) {
  Forget();
  if (int e = Begin()) return e;
  const int size = GetSize();
  int r = engine->ReadStatus(1);
  const int s2 = r >= 0 && facts->hasStatus2 ? engine->ReadStatus(2) : 0;
  if (r >= 0 && s2 < 0) r = s2;
  if (r >= 0) {
    const FlashRange locked = ProtectedRange(*facts, size, r, s2);
    r = locked.begin < locked.end ? Refusal(locked.begin, locked.end)
                                  : engine->Erase(SpiFlashBus::kChipErase, -1, facts->chipEraseMaxMs);
  }
  End();
  return r < 0 ? r : 1;
}

int SpiFlash::SecurityRead(uint32_t& bits) {
  if (int e = Begin()) return e;
  const int s1 = engine->ReadStatus(1);
  const int s2 = s1 >= 0 && facts->hasStatus2 ? engine->ReadStatus(2) : 0;
  End();
  if (s1 < 0) return s1;
  if (s2 < 0) return s2;
  bits = static_cast<uint32_t>(s1 | (s2 << 8));
  return 0;
}

int SpiFlash::SecurityWrite(uint32_t bits) {
  Forget();
  if (int e = Begin()) return e;
  const uint8_t values[2] = {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>((bits >> 8) & 0xFF)};
  int r = engine->WriteStatus(values, facts->hasStatus2 ? 2 : 1, facts->statusWriteMaxMs);
  // The protection bits must read back as written; busy and latch bits move on their own.
  const int s1 = r == 0 ? engine->ReadStatus(1) : r;
  if (s1 < 0) r = s1;
  else if ((s1 & facts->protectMask) != (values[0] & facts->protectMask))
    r = FailBecause(E2ERR_WRITEERROR, "The status register reads back " + Hex6(s1).substr(4) +
                                             " (the write protect pin may hold it)");
  End();
  return r;
}
