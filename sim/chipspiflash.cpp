#include "sim/chipspiflash.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "sim/simchipregistry.h"

namespace {

constexpr uint8_t kWrsr = 0x01, kPp = 0x02, kRead = 0x03, kWrdi = 0x04, kRdsr1 = 0x05, kWren = 0x06;
constexpr uint8_t kFastRead = 0x0B, kRdsr3 = 0x15, kSe = 0x20, kRdsr2 = 0x35, kBe32 = 0x52, kSfdp = 0x5A;
constexpr uint8_t kRuid = 0x4B, kCe = 0x60, kRdid = 0x9F, kEn4b = 0xB7, kCe2 = 0xC7, kBe64 = 0xD8, kEx4b = 0xE9;
constexpr uint8_t kBusyBit = 0x01, kWelBit = 0x02;

// Busy times (µs): typical and maximum.
// clang-format off
constexpr std::array kModels = {
    //                 part        id        size      4B     tPP        tSE          tBE32         tBE64         tCE                 tW           uid
    SpiFlashModelFacts{"W25Q32",   0xEF4016, 4 << 20,  false, 400, 3000, 45000, 400000, 120000, 1600000, 150000, 2000000, 10000000, 50000000, 10000, 15000, 8},
    SpiFlashModelFacts{"W25Q128",  0xEF4018, 16 << 20, false, 400, 3000, 45000, 400000, 120000, 1600000, 150000, 2000000, 40000000, 200000000, 10000, 15000, 8},
    SpiFlashModelFacts{"W25Q256",  0xEF4019, 32 << 20, true,  400, 3000, 45000, 400000, 120000, 1600000, 150000, 2000000, 80000000, 400000000, 10000, 15000, 8},
    SpiFlashModelFacts{"XT25F32B", 0x0B4016, 4 << 20,  false, 500, 3000, 50000, 400000, 150000, 1600000, 250000, 2000000, 15000000, 50000000, 10000, 15000},
};
// clang-format on

int busyOverrideUs = -1;

// The factory id of a chip whose file holds none (FNV-1a of its file and part).
uint64_t UniqueIdOf(const SimChipContext& c) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const std::string* s : {&c.chipFile, &c.part})
    for (unsigned char ch : *s + '\n') h = (h ^ ch) * 0x100000001B3ull;
  return h;
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// JESD216B: the SFDP header, one parameter header and the 16-DWORD basic
// flash parameter table at 0x80; everything else reads 0xFF.
std::vector<uint8_t> SfdpImage(const SpiFlashModelFacts& f) {
  std::vector<uint8_t> v(0x100, 0xFF);
  const uint8_t header[16] = {'S', 'F', 'D', 'P', 0x06, 0x01, 0x00, 0xFF,
                              0x00, 0x06, 0x01, 16,   0x80, 0x00, 0x00, 0xFF};
  std::copy(std::begin(header), std::end(header), v.begin());
  const size_t t = 0x80;
  // 4 KiB erase 0x20, write granularity 64 bytes or more, 3 or 4 address bytes.
  Put32(v, t + 0, 0xFF000000u | (0x20u << 8) | 0x04u | 0x01u | (f.fourByte ? (1u << 17) : 0u));
  Put32(v, t + 4, static_cast<uint32_t>(f.sizeBytes) * 8u - 1u);
  Put32(v, t + 8, 0xFFFFFFFFu);
  Put32(v, t + 12, 0xFFFFFFFFu);
  Put32(v, t + 16, 0xFFFFFFEEu);
  Put32(v, t + 20, 0xFFFFFFFFu);
  Put32(v, t + 24, 0xFFFFFFFFu);
  Put32(v, t + 28, (0x52u << 24) | (15u << 16) | (0x20u << 8) | 12u);  // 4 KiB 0x20, 32 KiB 0x52
  Put32(v, t + 32, (0x00u << 24) | (0u << 16) | (0xD8u << 8) | 16u);   // 64 KiB 0xD8
  Put32(v, t + 36, 0xFFFFFFFFu);
  Put32(v, t + 40, 0xFFFFFF80u);                                       // page 2^8 bytes
  for (size_t d = 11; d < 16; ++d) Put32(v, t + 4 * d, 0xFFFFFFFFu);
  return v;
}

}  // namespace

void SetSpiFlashBusyOverrideUs(int us) { busyOverrideUs = us; }

SpiFlashChip::SpiFlashChip(const SimChipContext& context, const SpiFlashModelFacts& f)
    : SimChip(context),
      facts(f),
      array(AddMemory("data", static_cast<size_t>(f.sizeBytes))),
      status(AddMemory("status", 2)),
      uniqueId(AddMemory("uid", static_cast<size_t>(f.uniqueIdBytes))) {
  status.Write(0, 0x00);
  status.Write(1, 0x00);
  // Loaded as the file would: a chip only read is not saved for its id.
  const uint64_t id = UniqueIdOf(context);
  std::vector<uint8_t> bytes(static_cast<size_t>(f.uniqueIdBytes));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(id >> (8 * (i % 8)));
  uniqueId.Assign(bytes);
  page.assign(256, -1);
  sfdp = SfdpImage(f);
}

void SpiFlashChip::PowerUp(SimTime) {
  writeEnable = false;
  fourByteMode = false;
  busy.Stop();
  phase = Phase::kIgnore;
  driving = false;
  edges.PowerUp();
}

SimPin SpiFlashChip::DataOut(SimTime) const {
  if (!driving) return SimPin::kReleased;
  return outLevel ? SimPin::kHigh : SimPin::kLow;
}

void SpiFlashChip::OnLines(const SimLines& in, const SimLines& before, SimTime now) {
  edges.Run(*this, in, before, now);
}

void SpiFlashChip::Select() {
  phase = Phase::kInstruction;
  bits = 0;
  driving = false;
  outBit = 8;
  loaded = 0;
  statusIn.clear();
}

void SpiFlashChip::Busy(SimTime now, int typicalUs, int maxUs) {
  writeEnable = false;
  busy.Start(now, busyOverrideUs >= 0 ? busyOverrideUs : SimBusyUs(typicalUs, maxUs));
}

bool SpiFlashChip::Protected(long from, long to) const {
  const long size = facts.sizeBytes;
  const uint8_t s1 = status.Read(0);
  const bool cmp = (status.Read(1) & 0x40) != 0;
  long length = 0;
  bool bottom = false;
  if (facts.fourByte) {
    // W25Q256JV: BP3..BP0 in bits 5..2, TB in bit 6; 64 KiB doubling per step.
    const int bp = (s1 >> 2) & 15;
    bottom = (s1 & 0x40) != 0;
    length = bp == 0 ? 0 : std::min(size, (64L * 1024) << (bp - 1));
  } else {
    const int bp = (s1 >> 2) & 7;
    bottom = (s1 & 0x20) != 0;
    if (bp == 7) length = size;
    else if (bp != 0 && (s1 & 0x40)) length = std::min(4096L << (bp - 1), 32L * 1024);
    else if (bp != 0) length = (size / 64) << (bp - 1);
  }
  long begin = bottom ? 0 : size - length, end = bottom ? length : size;
  if (cmp) {
    // The complement: the other side of the chip.
    if (length == 0) begin = 0, end = size;
    else if (length == size) begin = end = 0;
    else if (bottom) begin = length, end = size;
    else begin = 0, end = size - length;
  }
  return from < end && to > begin;
}

void SpiFlashChip::Deselect(SimTime now) {
  driving = false;
  const bool whole = bits % 8 == 0;
  const int frameBytes = bits / 8;
  const Phase was = phase;
  phase = Phase::kIgnore;
  if (!whole || busy.Busy(now)) return;
  switch (opcode) {
    case kWren:
      if (frameBytes == 1) writeEnable = true;
      return;
    case kWrdi:
      if (frameBytes == 1) writeEnable = false;
      return;
    case kEn4b:
    case kEx4b:
      if (frameBytes == 1 && facts.fourByte) fourByteMode = opcode == kEn4b;
      return;
    case kWrsr:
      if (!writeEnable || statusIn.empty() || statusIn.size() > 2) return;
      status.Write(0, statusIn[0] & 0xFC);
      if (statusIn.size() == 2) status.Write(1, statusIn[1] & 0x7B);
      ++counts[kWrsr];
      Busy(now, facts.statusWriteUs, facts.statusWriteMaxUs);
      return;
    case kPp: {
      if (was != Phase::kData || !writeEnable || loaded == 0) return;
      const long base = address & ~255L;
      if (!Protected(base, base + 256))
        for (int i = 0; i < 256; ++i)
          if (page[i] >= 0)
            array.Write(static_cast<size_t>(base + i), array.Read(static_cast<size_t>(base + i)) & page[i]);
      ++counts[kPp];
      Busy(now, facts.programUs, facts.programMaxUs);
      return;
    }
    case kSe:
    case kBe32:
    case kBe64: {
      if (!writeEnable || frameBytes != 1 + AddressBytes()) return;
      const long bytes = opcode == kSe ? 4096 : opcode == kBe32 ? 32768 : 65536;
      const long base = (address % facts.sizeBytes) & ~(bytes - 1);
      if (!Protected(base, base + bytes))
        for (long i = base; i < base + bytes; ++i) array.Write(static_cast<size_t>(i), 0xFF);
      ++counts[opcode];
      if (opcode == kSe) Busy(now, facts.sectorEraseUs, facts.sectorEraseMaxUs);
      else if (opcode == kBe32) Busy(now, facts.block32EraseUs, facts.block32EraseMaxUs);
      else Busy(now, facts.block64EraseUs, facts.block64EraseMaxUs);
      return;
    }
    case kCe:
    case kCe2:
      if (!writeEnable || frameBytes != 1) return;
      if (!Protected(0, facts.sizeBytes)) array.Fill(0xFF);
      ++counts[kCe2];
      Busy(now, facts.chipEraseUs, facts.chipEraseMaxUs);
      return;
    default:
      return;
  }
}

void SpiFlashChip::ClockRose(bool bit, SimTime now) {
  ++bits;
  shift = static_cast<uint8_t>((shift << 1) | (bit ? 1 : 0));
  if (bits % 8 != 0) return;
  const uint8_t byte = shift;
  switch (phase) {
    case Phase::kInstruction:
      Instruction(byte, now);
      break;
    case Phase::kAddress:
      address = (address << 8) | byte;
      if (--addressLeft > 0) break;
      if (opcode == kRead) {
        pointer = address % facts.sizeBytes;
        phase = Phase::kSend;
      } else if (opcode == kRuid) {
        pointer = 0;
        phase = Phase::kSend;
      } else if (opcode == kFastRead || opcode == kSfdp) {
        pointer = opcode == kSfdp ? address : address % facts.sizeBytes;
        dummyLeft = 1;
        phase = Phase::kDummy;
      } else if (opcode == kPp) {
        address %= facts.sizeBytes;
        page.assign(256, -1);
        loaded = 0;
        phase = Phase::kData;
      } else {
        phase = Phase::kDone;
      }
      break;
    case Phase::kDummy:
      if (--dummyLeft == 0) phase = Phase::kSend;
      break;
    case Phase::kData:
      if (opcode == kWrsr) {
        statusIn.push_back(byte);
      } else {
        page[static_cast<size_t>((address + loaded) & 255)] = byte;   // wraps inside the page
        ++loaded;
      }
      break;
    default:
      break;
  }
}

void SpiFlashChip::Instruction(uint8_t byte, SimTime now) {
  opcode = byte;
  phase = Phase::kIgnore;
  const bool statusRead = byte == kRdsr1 || byte == kRdsr2 || byte == kRdsr3;
  if (busy.Busy(now) && !statusRead) return;
  switch (byte) {
    case kRdsr1:
    case kRdsr2:
    case kRdsr3:
    case kRdid:
      pointer = 0;
      phase = Phase::kSend;
      break;
    case kWren:
    case kWrdi:
    case kCe:
    case kCe2:
    case kEn4b:
    case kEx4b:
      phase = Phase::kDone;
      break;
    case kWrsr:
      statusIn.clear();
      phase = Phase::kData;
      break;
    case kRead:
    case kFastRead:
    case kPp:
    case kSe:
    case kBe32:
    case kBe64:
    case kSfdp:
      address = 0;
      addressLeft = byte == kSfdp ? 3 : AddressBytes();
      phase = Phase::kAddress;
      break;
    case kRuid:
      if (facts.uniqueIdBytes == 0) break;
      address = 0;
      addressLeft = fourByteMode ? 5 : 4;   // dummy bytes
      phase = Phase::kAddress;
      break;
    default:
      break;
  }
}

uint8_t SpiFlashChip::NextOut(SimTime now) {
  switch (opcode) {
    case kRdsr1: {
      uint8_t s = status.Read(0);
      if (writeEnable) s |= kWelBit;
      if (busy.Busy(now)) s |= kBusyBit | kWelBit;
      return s;
    }
    case kRdsr2:
      return status.Read(1);
    case kRdsr3:
      return fourByteMode ? 0x01 : 0x00;
    case kRdid: {
      const int i = static_cast<int>(pointer++);
      return i < 3 ? static_cast<uint8_t>(facts.jedecId >> (8 * (2 - i))) : 0xFF;
    }
    case kRuid:
      return uniqueId.Read(static_cast<size_t>(pointer++));
    case kSfdp: {
      const long i = pointer++;
      return i < static_cast<long>(sfdp.size()) ? sfdp[static_cast<size_t>(i)] : 0xFF;
    }
    default: {
      const uint8_t b = array.Read(static_cast<size_t>(pointer));
      pointer = (pointer + 1) % facts.sizeBytes;
      return b;
    }
  }
}

void SpiFlashChip::ClockFell(SimTime now) {
  if (phase != Phase::kSend) return;
  if (outBit == 8) {
    outByte = NextOut(now);
    outBit = 0;
  }
  outLevel = (outByte >> (7 - outBit)) & 1;
  ++outBit;
  driving = true;
}

void RegisterSpiFlashChips(SimChipRegistry& registry) {
  for (const SpiFlashModelFacts& f : kModels) {
    const SpiFlashModelFacts* facts = &f;
    registry.Add(f.part, [facts](const SimChipContext& c) { return std::make_unique<SpiFlashChip>(c, *facts); });
  }
}

const SpiFlashModelFacts* FindSpiFlashModel(const char* part) {
  for (const SpiFlashModelFacts& f : kModels)
    if (std::string_view(f.part) == part) return &f;
  return nullptr;
}
