// The SPI flash engine against the flash models in the socket of the
// simulated AVR ISP cable: identification, SFDP, page programs, erases,
// four address bytes and the block protection, as the datasheets have them.
#include <chrono>

#include "base/errors.h"
#include "base/systemreason.h"
#include "bus/spiflashbus.h"
#include "catalogue/catalogue.h"
#include "catalogue/spiflash.h"
#include "sim/chipspiflash.h"
#include "tests/spi/spifixture.h"

namespace flash_test {

class SpiFlashEngine : public SimFolder {
 protected:
  void SetUp() override { SetSpiFlashBusyOverrideUs(100); }
  void TearDown() override {
    SetSpiFlashBusyOverrideUs(-1);
    SimFolder::TearDown();
  }
  static SimSetup Setup(const char* part) {
    SimSetup s;
    s.part = part;
    return s;
  }
};

TEST_F(SpiFlashEngine, EachModelAnswersItsJedecIdAndSfdpSignature) {
  const struct {
    const char* part;
    int id;
  } cases[] = {{"W25Q32", 0xEF4016}, {"W25Q128", 0xEF4018}, {"W25Q256", 0xEF4019}, {"XT25F32B", 0x0B4016}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    SimRun run(folder, Setup(c.part));
    SpiFlashBus* bus = run.Open<SpiFlashBus>(kBusSpiFlash);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->ReadJedecId(), c.id);
    uint8_t head[8] = {};
    ASSERT_EQ(bus->ReadSfdp(0, head, 8), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 4), "SFDP");
    EXPECT_EQ(head[5], 1) << "major revision";
    run.Close();
  }
}

TEST_F(SpiFlashEngine, ProgramStaysInItsPageEraseClearsItsSectorOnly) {
  SimRun run(folder, Setup("W25Q32"));
  SpiFlashBus* bus = run.Open<SpiFlashBus>(kBusSpiFlash);
  ASSERT_NE(bus, nullptr);
  const std::vector<uint8_t> data = RandomBytes(256, 3);
  EXPECT_EQ(bus->ProgramPage(0x1000, data.data(), 256, 3), 0);
  EXPECT_EQ(bus->ProgramPage(0x2000, data.data(), 16, 3), 0);
  // Bytes that would wrap round the page are refused before anything is sent.
  EXPECT_EQ(bus->ProgramPage(0x10F0, data.data(), 32, 3), E2ERR_BADPARAM);
  std::vector<uint8_t> back(256);
  ASSERT_EQ(bus->ReadBlock(0x1000, back.data(), 256), 256);
  EXPECT_EQ(back, data);
  EXPECT_EQ(bus->Erase(SpiFlashBus::kSectorErase, 0x1000, 400), 0);
  ASSERT_EQ(bus->ReadBlock(0x1000, back.data(), 256), 256);
  EXPECT_EQ(back, std::vector<uint8_t>(256, 0xFF));
  ASSERT_EQ(bus->ReadBlock(0x2000, back.data(), 16), 16);
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 16, data.begin()));
  run.Close();
}

TEST_F(SpiFlashEngine, ABusyPollEndsAtItsLimit) {
  SetSpiFlashBusyOverrideUs(5000000);
  SimRun run(folder, Setup("W25Q32"));
  SpiFlashBus* bus = run.Open<SpiFlashBus>(kBusSpiFlash);
  ASSERT_NE(bus, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(bus->Erase(SpiFlashBus::kSectorErase, 0, 20), E2ERR_WRITETIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  run.Close();
}

TEST_F(SpiFlashEngine, FourAddressBytesReachAbove16MiB) {
  SimRun run(folder, Setup("W25Q256"));
  SpiFlashBus* bus = run.Open<SpiFlashBus>(kBusSpiFlash);
  ASSERT_NE(bus, nullptr);
  const std::vector<uint8_t> data = RandomBytes(64, 5);
  bus->SetAddressBytes(4);
  EXPECT_EQ(bus->ReadStatus(3) & 1, 1) << "ADS";
  ASSERT_EQ(bus->ProgramPage(0x1FFFF00, data.data(), 64, 3), 0);
  std::vector<uint8_t> back(64);
  ASSERT_EQ(bus->ReadBlock(0x1FFFF00, back.data(), 64), 64);
  EXPECT_EQ(back, data);
  bus->SetAddressBytes(3);
  // With three bytes the same address names the lower half.
  ASSERT_EQ(bus->ReadBlock(0xFFFF00, back.data(), 64), 64);
  EXPECT_EQ(back, std::vector<uint8_t>(64, 0xFF));
  run.Close();
}

TEST_F(SpiFlashEngine, ProtectedBlocksKeepTheirBytes) {
  SimRun run(folder, Setup("W25Q32"));
  SpiFlashBus* bus = run.Open<SpiFlashBus>(kBusSpiFlash);
  ASSERT_NE(bus, nullptr);
  const uint8_t zero[1] = {0x00};
  // BP0: the upper 64 KiB; BP0 with TB: the lower 64 KiB; with CMP all but that.
  const uint8_t bp0[2] = {0x04, 0x00};
  ASSERT_EQ(bus->WriteStatus(bp0, 2, 15), 0);
  EXPECT_EQ(bus->ReadStatus(1) & 0x7C, 0x04);
  EXPECT_EQ(bus->ProgramPage(0x3FFF00, zero, 1, 3), 0);
  EXPECT_EQ(bus->ProgramPage(0x3EFF00, zero, 1, 3), 0);
  uint8_t b = 0;
  ASSERT_EQ(bus->ReadBlock(0x3FFF00, &b, 1), 1);
  EXPECT_EQ(b, 0xFF) << "protected";
  ASSERT_EQ(bus->ReadBlock(0x3EFF00, &b, 1), 1);
  EXPECT_EQ(b, 0x00);
  EXPECT_EQ(bus->Erase(SpiFlashBus::kChipErase, -1, 50), 0);
  ASSERT_EQ(bus->ReadBlock(0x3EFF00, &b, 1), 1);
  EXPECT_EQ(b, 0x00) << "no chip erase while a block is protected";

  const uint8_t lowerComplement[2] = {0x24, 0x40};
  ASSERT_EQ(bus->WriteStatus(lowerComplement, 2, 15), 0);
  EXPECT_EQ(bus->ProgramPage(0x000100, zero, 1, 3), 0);
  EXPECT_EQ(bus->Erase(SpiFlashBus::kSectorErase, 0x3EF000, 400), 0);
  ASSERT_EQ(bus->ReadBlock(0x000100, &b, 1), 1);
  EXPECT_EQ(b, 0x00) << "below 64 KiB is free";
  ASSERT_EQ(bus->ReadBlock(0x3EFF00, &b, 1), 1);
  EXPECT_EQ(b, 0x00) << "above it is protected";
  run.Close();
}

// The models and the catalogue are written apart from the datasheets: where
// they meet, they must say the same, and no catalogue limit may be shorter
// than the model's own maximum.
TEST(SpiFlashModels, AgreeWithTheCatalogueOnTheirParts) {
  for (const char* part : {"W25Q32", "W25Q128", "W25Q256", "XT25F32B"}) {
    SCOPED_TRACE(part);
    const SpiFlashModelFacts* m = FindSpiFlashModel(part);
    ASSERT_NE(m, nullptr);
    const int32_t type = GetTypeFromName(part);
    if (type < 0) {
      // The part the catalogue does not know answers no catalogued id either.
      EXPECT_EQ(GetTypeFromChipId(kFamilySpiFlash, m->jedecId), -1);
      continue;
    }
    const DeviceEntry* entry = FindDeviceEntry(type);
    const SpiFlashFacts* f = FindSpiFlashFacts(type);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(entry->chipId, m->jedecId);
    EXPECT_EQ(entry->blocks * GetTypeBlockSize(GetFamily(type), GetSubtype(type)), m->sizeBytes);
    EXPECT_EQ(m->fourByte, m->sizeBytes > (16 << 20));
    EXPECT_EQ(f->protection == FlashProtection::kBp4TbCmp, m->fourByte) << "BP3 comes with the 4-byte parts";
    EXPECT_EQ(f->uniqueIdBytes, m->uniqueIdBytes);
    // The models erase by 4, 32 and 64 KiB and program 256-byte pages.
    EXPECT_EQ(f->eraseSizes, kErase4K | kErase32K | kErase64K);
    EXPECT_EQ(f->programBytes, 256);
    const struct {
      const char* what;
      long long catalogueUs;
      int modelTypicalUs, modelMaxUs;
    } limits[] = {
        {"page program", f->programMaxUs, m->programUs, m->programMaxUs},
        {"4 KiB erase", f->sectorEraseMaxMs * 1000LL, m->sectorEraseUs, m->sectorEraseMaxUs},
        {"32 KiB erase", f->block32EraseMaxMs * 1000LL, m->block32EraseUs, m->block32EraseMaxUs},
        {"64 KiB erase", f->block64EraseMaxMs * 1000LL, m->block64EraseUs, m->block64EraseMaxUs},
        {"chip erase", f->chipEraseMaxMs * 1000LL, m->chipEraseUs, m->chipEraseMaxUs},
        {"status write", f->statusWriteMaxMs * 1000LL, m->statusWriteUs, m->statusWriteMaxUs},
    };
    for (const auto& l : limits) {
      SCOPED_TRACE(l.what);
      EXPECT_LE(l.modelTypicalUs, l.modelMaxUs);
      EXPECT_GE(l.catalogueUs, l.modelMaxUs);
    }
  }
}

}  // namespace flash_test

namespace flash_test {

using SpiFlashDocument = SpiFlashEngine;

// Through the document and the driver: a protected chip refuses its erase
// with the bits named, the lock bits clear them, then the erase runs.
TEST_F(SpiFlashDocument, ProtectionRefusesTheEraseUntilTheLockBitsClearIt) {
  std::vector<uint8_t> content(4 << 20, 0xFF);
  content[0x3FFFF0] = 0x12;
  content[0x000010] = 0x34;
  PutChipMemory("W25Q32", content);
  SimRun run(folder, Setup("W25Q32"));
  run.Select(GetTypeFromName("W25Q32"));
  SpiFlashBus* bus = run.Open<SpiFlashBus>(kBusSpiFlash);
  ASSERT_NE(bus, nullptr);
  const uint8_t bp0[2] = {0x04, 0x02};  // upper 64 KiB, QE set
  ASSERT_EQ(bus->WriteStatus(bp0, 2, 15), 0);
  run.Close();

  const Counted erased = run.doc->EraseDevice(kAllMem);
  EXPECT_EQ(erased.result.Code(), E2ERR_PROBEFAILED);
  EXPECT_EQ(erased.result.Reason(),
            "The chip's block protection (BP0) covers 0x3F0000-0x3FFFFF: clear it with Write Lock Bits first");
  uint32_t bits = 0;
  ASSERT_EQ(run.doc->ReadLockBits(bits).Value(), 0);
  EXPECT_EQ(bits, 0x0204u);
  ASSERT_EQ(run.doc->WriteLockBits(bits & ~0x7Cu, false).Value(), 0);
  EXPECT_EQ(run.doc->EraseDevice(kAllMem).count, 1);
  ASSERT_NE(run.Open<SpiFlashBus>(kBusSpiFlash), nullptr);
  uint8_t b[2] = {};
  ASSERT_EQ(bus->ReadBlock(0x3FFFF0, b, 1), 1);
  ASSERT_EQ(bus->ReadBlock(0x000010, b + 1, 1), 1);
  run.Close();
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFF);
  ASSERT_EQ(run.doc->ReadLockBits(bits).Value(), 0);
  EXPECT_EQ(bits, 0x0200u) << "status 2 keeps QE";
}

TEST_F(SpiFlashDocument, TheChipInTheSocketIsNamedWhenItIsNotTheSelectedOne) {
  const struct {
    const char* part;
    const char* why;
  } cases[] = {
      {"W25Q32", "The chip answers JEDEC id EF4016, that of the W25Q32, not EF4018 of the W25Q128"},
      {"XT25F32B",
       "The chip answers JEDEC id 0B4016, which the catalogue does not know (its SFDP tables give 4096 KiB, "
       "erases of 4, 32, 64 KiB, 256-byte pages and 3 address bytes), not EF4018 of the W25Q128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    SimRun run(folder, Setup(c.part));
    run.Select(GetTypeFromName("W25Q128"));
    const Counted read = run.doc->ReadDevice(kAllMem);
    EXPECT_EQ(read.result.Code(), E2ERR_BADDEVICE);
    EXPECT_EQ(read.result.Reason(), c.why);
  }
}

// After a read, a write erases and programs on the model just the sectors
// that differ, with the erases a read-first write would choose; a chip with
// another unique id in the socket is read first again.
TEST_F(SpiFlashDocument, AWriteAfterAReadTouchesOnlyTheSectorsThatDifferOnThatChip) {
  const int size = 4 << 20;
  PutChipMemory("W25Q32", RandomBytes(size, 11));
  PutChipMemory("W25Q32", "uid", {1, 2, 3, 4, 5, 6, 7, 8});
  SimRun run(folder, Setup("W25Q32"));
  run.Select(GetTypeFromName("W25Q32"));
  ASSERT_TRUE(Counts(run.doc->ReadDevice(kAllMem), size));
  // Sector 2, the 32 KiB block of sectors 16 to 23, and sector 1000.
  for (int sector : {2, 16, 17, 18, 19, 20, 21, 22, 23, 1000}) run.Image()[sector * 4096 + 100] ^= 0xFF;

  ASSERT_NE(run.Open<SpiFlashBus>(kBusSpiFlash), nullptr);
  ASSERT_TRUE(Counts(run.doc->WriteDevice(kAllMem, false, true), size));
  auto* model = dynamic_cast<SpiFlashChip*>(run.harness::Run::Chip());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Count(SpiFlashBus::kSectorErase), 2);
  EXPECT_EQ(model->Count(SpiFlashBus::kBlock32Erase), 1);
  EXPECT_EQ(model->Count(SpiFlashBus::kBlock64Erase), 0);
  EXPECT_EQ(model->Count(0x02), 10 * 16) << "page programs";
  run.Close();
  EXPECT_EQ(run.doc->LastWriteNote(), "wrote 10 of 1024 sectors; the others were taken as read at the last read of this chip");
  EXPECT_EQ(ChipMemory("W25Q32"), std::vector<uint8_t>(run.Image(), run.Image() + size));

  // Another chip of the part, with a sector of its own.
  std::vector<uint8_t> other(run.Image(), run.Image() + size);
  other[600 * 4096] ^= 0x0F;
  PutChipMemory("W25Q32", other);
  PutChipMemory("W25Q32", "uid", {8, 7, 6, 5, 4, 3, 2, 1});
  run.Image()[7 * 4096] ^= 0xFF;
  ASSERT_TRUE(Counts(run.doc->WriteDevice(kAllMem), size));
  EXPECT_EQ(run.doc->LastWriteNote(), "");
  EXPECT_EQ(ChipMemory("W25Q32"), std::vector<uint8_t>(run.Image(), run.Image() + size));
}

}  // namespace flash_test
