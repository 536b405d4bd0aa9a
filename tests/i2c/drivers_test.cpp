// The I2C EEPROM drivers end to end on the simulated Serix board: size
// detection, the wrong chip and the empty socket, the settings they read,
// the registers of the 24645 and the 2465, bank roll-over and abort.
#include <cstring>

#include "devices/e24xx.h"
#include "base/errors.h"
#include "tests/i2c/i2cfixture.h"

namespace drivers_test {

// Test strappings of real models.
void RegisterStrappedChips() {
  SimChipRegistry& r = SimChipRegistry::Instance();
  r.Add("24C02@A4", [](const SimChipContext& c) {
    return std::make_unique<I2CEepromChip>(c, *FindI2CChip("24C02"), I2CChipStrapping{2, false});
  });
}

using I2CDrivers = SimFolder;

TEST_F(I2CDrivers, AutoFindsTheSizeOfEverySmallPart) {
  struct Case {
    const char* part;
    int blocks;
    const char* shown;
  };
  // A 24C01 answers at one device address like a 2402: banks are the unit.
  const Case cases[] = {{"24C01", 1, "2402"}, {"24C02", 1, "2402"}, {"24C04", 2, "2404"},
                        {"24C08", 4, "2408"}, {"24C16", 8, "2416"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    SimSetup setup;
    setup.part = c.part;
    const std::vector<uint8_t> content = RandomBytes(static_cast<size_t>(FindI2CChip(c.part)->sizeBytes), 7);
    PutChipMemory(c.part, content);
    SimRun run(folder, setup);
    run.Select(0x010000);
    EXPECT_EQ(run.doc->GetSize(), 0);
    ASSERT_EQ(run.doc->ReadDevice(kAllMem).count, c.blocks);
    EXPECT_EQ(run.doc->GetBlockCount(), c.blocks);
    EXPECT_STREQ(GetTypeNameById(GetTypeFromSize(1, run.doc->GetBlockCount())), c.shown);
    // Banks in probe order, each from word address 0; a smaller chip repeats.
    for (int i = 0; i < c.blocks * 256; ++i)
      ASSERT_EQ(run.Image()[i], content[static_cast<size_t>(i) % content.size()]) << "byte " << i;
  }
}

TEST_F(I2CDrivers, WrongChipOrEmptySocketGivesTheDriversError) {
  enum Op { kWrite, kRead, kVerifyAfterWrite };
  struct Case {
    int32_t type;
    const char* part;  // "" empty socket
    Op op;
    int expected;
  };
  const Case cases[] = {
      // Fewer banks than the type has: the missing bank.
      {0x010008, "24C02", kWrite, E2ERR_DEVICEMISSING},
      {0x080020, "24C02", kWrite, E2ERR_DEVICEMISSING},
      // 16-bit addresses sent to an 8-bit part: written somewhere, never verified.
      {0x020008, "24C02", kVerifyAfterWrite, E2ERR_VERIFYFAILED},
      // A part without device address takes the device address for a word address.
      {0x010001, "24C01-B", kVerifyAfterWrite, E2ERR_VERIFYFAILED},
      // A 24xx never answers the first byte of the 2401-B.
      {0x130001, "24C02", kWrite, E2ERR_DEVICEMISSING},
      // Empty socket.
      {0x010001, "", kWrite, E2ERR_DEVICEMISSING},
      {0x010001, "", kRead, E2ERR_DEVICEMISSING},
      {0x010000, "", kWrite, E2ERR_DEVICEMISSING},
      {0x010000, "", kRead, E2ERR_DEVICEMISSING},
      {0x110001, "", kWrite, E2ERR_DEVICEMISSING},
      {0x130001, "", kWrite, E2ERR_DEVICEMISSING},
      {0x130001, "", kRead, E2ERR_DEVICEMISSING},
      {0x080020, "", kWrite, E2ERR_DEVICEMISSING},
      {0x020080, "", kWrite, E2ERR_DEVICEMISSING},
      {0x020080, "", kRead, E2ERR_DEVICEMISSING},
      {0x120002, "", kWrite, E2ERR_DEVICEMISSING},
      {0x120002, "", kRead, E2ERR_DEVICEMISSING},
  };
  auto check = [&](const Case& c, int board) {
    SCOPED_TRACE(std::string(GetTypeNameById(c.type)) + " with [" + c.part + "] op " + std::to_string(c.op) +
                 " interface " + std::to_string(board));
    SimSetup setup;
    setup.part = c.part;
    setup.interfaceType = board;
    SimRun run(folder, setup);
    run.Select(c.type);
    const std::vector<uint8_t> image = RandomBytes(65536, 3);
    memcpy(run.Image(), image.data(), image.size());
    switch (c.op) {
      case kWrite:
        EXPECT_EQ(Answer(run.doc->WriteDevice(kAllMem)), c.expected);
        break;
      case kRead:
        EXPECT_EQ(Answer(run.doc->ReadDevice(kAllMem)), c.expected);
        EXPECT_EQ(memcmp(run.Image(), image.data(), image.size()), 0) << "a failed read changed the image";
        break;
      case kVerifyAfterWrite:
        EXPECT_GT(run.doc->WriteDevice(kAllMem).count, 0);
        EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Value(), c.expected);
        break;
    }
  };
  for (const Case& c : cases) {
    check(c, kSerixApi);
    // The empty socket also on the EasyI2C board, whose data lines are one wire.
    if (c.part[0] == '\0') check(c, kEasyI2CApi);
  }
}

TEST_F(I2CDrivers, BaseAddressSettingMovesTheBankScan) {
  RegisterStrappedChips();
  const std::vector<uint8_t> image = RandomBytes(256, 11);
  for (int base : {0xA4, 0xA0}) {
    SCOPED_TRACE(base);
    SimSetup setup;
    setup.part = "24C02@A4";
    setup.baseAddress = base;
    SimRun run(folder, setup);
    run.Select(0x010001);
    memcpy(run.Image(), image.data(), image.size());
    ASSERT_EQ(run.doc->WriteDevice(kAllMem).count, 1);
    auto* driver = dynamic_cast<E24xx*>(run.doc->GetCurrentDevice());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetBankCount(), 1);
    EXPECT_EQ(driver->GetBankAddress(0), 0xA4);
    EXPECT_EQ(run.app->GetI2CBaseAddress(), base) << "the setting is written back";
  }
  EXPECT_EQ(ChipMemory("24C02@A4"), image);
  // The plain part answers at A0 only, below a scan that starts at A4.
  SimSetup setup;
  setup.part = "24C02";
  setup.baseAddress = 0xA4;
  SimRun run(folder, setup);
  run.Select(0x010001);
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_DEVICEMISSING);
}

TEST_F(I2CDrivers, SixteenBitDriverTakesTheWholeChipAsOneBlockUntilReselected) {
  SimSetup setup;
  setup.part = "24C65";
  SimRun run(folder, setup);
  run.Select(0x020020);
  EXPECT_EQ(run.doc->GetBlockCount(), 32);
  ASSERT_EQ(run.doc->ReadDevice(kAllMem).count, 8192);
  EXPECT_EQ(run.doc->GetBlockCount(), 1);
  EXPECT_EQ(run.doc->GetBlockSize(), 8192);
  run.Select(0x020040);
  EXPECT_EQ(run.doc->GetBlockCount(), 64);
  EXPECT_EQ(run.doc->GetBlockSize(), 256);
}

TEST_F(I2CDrivers, PageWriteSettingSizesTheTransfersAndTheLastOneIsCut) {
  // 24 does not divide 4096: the last transfer carries the remaining 16 bytes.
  SimSetup setup;
  setup.part = "24C32";
  setup.pageWrite = 24;
  const std::vector<uint8_t> image = RandomBytes(4096, 5);
  SimRun run(folder, setup);
  run.Select(0x020010);
  memcpy(run.Image(), image.data(), image.size());
  memset(run.Image() + 4096, 0x5A, 64);
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).count, 4096);
  EXPECT_EQ(run.app->GetI2CBusPageWrite(), 24);
  // Nothing past the image reached the chip: its last page holds image bytes
  // (a 24-byte transfer wraps inside the chip's 32-byte pages, which verify shows).
  const std::vector<uint8_t> chip = ChipMemory("24C32");
  ASSERT_EQ(chip.size(), 4096u);
  for (int i = 4096 - 16; i < 4096; ++i) EXPECT_EQ(chip[static_cast<size_t>(i)], image[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_VERIFYFAILED);
}

TEST_F(I2CDrivers, BlockLockPartIsUnprotectedBeforeItsWrite) {
  // Both block-protect bits set: the whole array refuses data.
  PutChipMemory("24C645", {0x18}, "wpr");
  const std::vector<uint8_t> image = RandomBytes(8192, 9);
  SimSetup setup;
  setup.part = "24C645";
  {
    SimRun run(folder, setup);
    run.Select(0x080020);
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_EQ(run.doc->WriteDevice(kAllMem).count, 32);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
  }
  EXPECT_EQ(ChipMemory("24C645", "wpr"), std::vector<uint8_t>{0x00});
  EXPECT_EQ(ChipMemory("24C645"), image);
}

TEST_F(I2CDrivers, BlockLockPartRefusesDataWithoutTheRegisterSequence) {
  // A plain bank write (no WEL) is refused by the part: the driver's
  // sequence is what makes the write above work.
  SimSetup setup;
  setup.part = "24C325";
  SimRun run(folder, setup);
  run.Select(0x080010);
  ASSERT_EQ(run.doc->OpenDeviceBusSession().Value(), 0);
  auto* driver = dynamic_cast<E24xx*>(run.doc->GetCurrentDevice());
  ASSERT_EQ(driver->Probe(0), 16);
  const std::vector<uint8_t> data(256, 0x12);
  EXPECT_EQ(driver->WriteBank(data.data(), 3, 256), E2ERR_NOACK);
  run.doc->CloseDeviceBusSession();
}

TEST_F(I2CDrivers, SecurityAndHighEnduranceSettingsOfThe2465) {
  SimSetup setup;
  setup.part = "24C65";
  {
    SimRun run(folder, setup);
    run.Select(0x020020);
    uint32_t value = 0xFFFF;
    ASSERT_EQ(run.doc->ReadLockBits(value).Value(), 0);
    EXPECT_EQ(value, 0x00u) << "a fresh part secures nothing";
    ASSERT_EQ(run.doc->WriteLockBits(0x62, false).Value(), 0);  // blocks 6 and 7
    ASSERT_EQ(run.doc->WriteConfigRegister(0x05, false).Value(), 0);
  }
  SimRun run(folder, setup);
  run.Select(0x020020);
  uint32_t value = 0;
  ASSERT_EQ(run.doc->ReadLockBits(value).Value(), 0);
  EXPECT_EQ(value, 0x62u);
  ASSERT_EQ(run.doc->ReadConfigRegister(value).Value(), 0);
  EXPECT_EQ(value, 0x05u);
  // The secured blocks refuse their data: the write stops at block 6.
  memset(run.Image(), 0x33, 8192);
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_NOACK);
  const std::vector<uint8_t> chip = ChipMemory("24C65");
  EXPECT_EQ(chip[6 * 512 - 1], 0x33);
  EXPECT_EQ(chip[6 * 512], 0xFF);
}

TEST_F(I2CDrivers, BankRollOverDetection) {
  struct Case {
    const char* part;
    bool sameStart;  // banks 0 and 1 begin with the same 16 bytes
    int force;
    int expected;
  };
  const Case cases[] = {
      {"24C04", false, 0, 2},          {"24C04-BANKWRAP", false, 0, 1},
      {"24C04", true, 0, 0},           {"24C04", true, 1, 2},
      {"24C04-BANKWRAP", true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + (c.sameStart ? " same" : " different") + " force " + std::to_string(c.force));
    std::vector<uint8_t> content = RandomBytes(512, 21);
    if (c.sameStart) memcpy(content.data() + 256, content.data(), 16);
    PutChipMemory(c.part, content);
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(0x010002);
    EXPECT_EQ(run.doc->DetectBankRollOver(c.force), c.expected);
    EXPECT_EQ(ChipMemory(c.part), content) << "the chip is left as it was";
  }
}

TEST_F(I2CDrivers, AbortDuringAWriteStopsAfterTheCurrentPage) {
  SimSetup setup;
  setup.part = "24C16";
  SimRun run(folder, setup);
  run.Select(0x010008);
  memset(run.Image(), 0x00, 2048);
  int reports = 0;
  run.gui.OnPendingEvents([&] {
    // The third progress report asks to abort.
    if (++reports == 3) run.app->RequestAbort();
  });
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_USERABORT);
  const std::vector<uint8_t> chip = ChipMemory("24C16");
  ASSERT_EQ(chip.size(), 2048u);
  int written = 0;
  for (uint8_t b : chip) written += b == 0x00;
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 2048);
  EXPECT_EQ(written % 256, 0) << "whole banks only";
}

}  // namespace drivers_test
