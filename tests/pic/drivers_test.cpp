// The PIC drivers through the document on the simulated JDM board:
// configuration word translation, code protection, identification by
// device id with its Ignore path, erase, verify, the PIC12 order of
// configuration word and program memory, and abort.
#include <cstring>

#include "devices/pic168xx.h"
#include "base/errors.h"
#include "tests/pic/picfixture.h"

namespace drivers_test {

using PicDrivers = PicFolder;

// Each test writes, reads, verifies or erases through the document, then compares the result code,
// the image and lock bits, or the simulated chip's stored memory. A type is selected before the
// image is filled, as it sets the layout: program bytes first, data memory after them. Chip
// contents live in the folder and outlast a SimRun, so a later run finds what an earlier one
// programmed, and PutChipMemory prepares a chip before the run starts. The helper joins bytes 14
// and 15 of the configuration memory, low byte first, and keeps 14 bits.
int ConfigWordOf(const std::vector<uint8_t>& config) { return (config[14] | (config[15] << 8)) & 0x3FFF; }

TEST_F(PicDrivers, CodeProtectionOfThePic16x84FollowsBitFour) {
  const std::vector<uint8_t> prog = RandomWords(1024, 0x3FFF, 11);
  SimSetup setup;
  setup.part = "PIC16F84";
  {
    SimRun run(folder, setup);
    run.Select(kPic16x84);
    memcpy(run.Image(), prog.data(), prog.size());
    run.doc->SetLockBits(0x10);   // CP only
    EXPECT_EQ(run.doc->WriteDevice(kAllMem).count, 64);
  }
  // All code protection bits programmed, oscillator and timer bits not.
  EXPECT_EQ(ConfigWordOf(ChipMemory("PIC16F84", "config")), 0x000F);
  {
    SimRun run(folder, setup);
    run.Select(kPic16x84);
    ASSERT_GT(run.doc->ReadDevice(kAllMem).count, 0);
    EXPECT_EQ(run.doc->GetLockBits(), 0x3FF0u);
    // Protected memory reads as zeros.
    EXPECT_EQ(run.Image()[0], 0x00);
    EXPECT_EQ(run.Image()[2048], 0x00);
    memcpy(run.Image(), prog.data(), prog.size());
    EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_VERIFYFAILED);
    // Erasing everything lifts the protection.
    EXPECT_EQ(run.doc->EraseDevice(7).count, 1);
  }
  EXPECT_EQ(ChipMemory("PIC16F84", "program"), std::vector<uint8_t>(2048, 0xFF));
  EXPECT_EQ(ConfigWordOf(ChipMemory("PIC16F84", "config")), 0x3FFF);
}

TEST_F(PicDrivers, ConfigurationTranslationDependsOnTheChip) {
  // Document 0x10 | 0x04: the PIC16F84A replicates CP over bits 4-13, the
  // PIC16F627 takes a plain inversion.
  struct Case {
    const char* part;
    int32_t type;
    int chipWord;
  };
  const Case cases[] = {{"PIC16F84A", kPic16F84A, 0x000B}, {"PIC16F627", kPic16F627, 0x3FEB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(c.type);
    EXPECT_EQ(run.doc->WriteLockBits(0x14, false).Value(), 0);
    EXPECT_EQ(ConfigWordOf(ChipMemory(c.part, "config")), c.chipWord);
    uint32_t v = 0;
    EXPECT_EQ(run.doc->ReadLockBits(v).Value(), 0);
    EXPECT_EQ(v, static_cast<uint32_t>(~c.chipWord & 0x3FFF));
  }
}

TEST_F(PicDrivers, AutoTakesTheGeometryOfTheDetectedChip) {
  struct Case {
    const char* part;
    int blocks, split;
  };
  const Case cases[] = {{"PIC16F877", 16640, 16384}, {"PIC16F84A", 2112, 2048}, {"PIC16F628", 4224, 4096},
                        {"PIC16F873A", 8320, 8192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(kPic168xxAuto);
    EXPECT_EQ(run.doc->ReadDevice(kConfigMem).count, c.blocks);
    EXPECT_EQ(run.doc->GetBlockCount(), c.blocks);
    EXPECT_EQ(run.doc->GetSplit(), c.split);
  }
}

TEST_F(PicDrivers, IdentityCheckAndItsIgnore) {
  struct Case {
    const char* part;   // empty: nothing in the socket
    int32_t selected;
    int result;
  };
  const Case cases[] = {
      {"PIC16F877", kPic16F876, E2ERR_BADDEVICE},
      {"PIC16F876", kPic16F876, 16640},
      {"PIC16F84", kPic16F84A, E2ERR_DEVICENOTFOUND},   // no device id
      {"", kPic16F84A, E2ERR_DEVICENOTFOUND},
      {"", kPic168xxAuto, E2ERR_DEVICENOTFOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << " as " << std::hex << c.selected);
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(c.selected);
    EXPECT_EQ(Answer(run.doc->ReadDevice(kConfigMem)), c.result);
    EXPECT_EQ(Answer(run.doc->WriteDevice(kConfigMem)), c.result);
  }
  // After Ignore the operation goes on with the selected geometry.
  SimSetup setup;
  setup.part = "PIC16F877";
  SimRun run(folder, setup);
  run.Select(kPic16F876);
  run.app->SetIgnoreErrors();
  EXPECT_EQ(run.doc->ReadDevice(kConfigMem).count, 16640);
  EXPECT_EQ(run.doc->GetBlockCount(), 16640);
}

TEST_F(PicDrivers, WrongChipIsNotWritten) {
  const std::vector<uint8_t> before = RandomWords(8192, 0x3FFF, 5);
  PutChipMemory("PIC16F877", "program", before);
  SimSetup setup;
  setup.part = "PIC16F877";
  SimRun run(folder, setup);
  run.Select(kPic16F84A);
  memset(run.Image(), 0, 2112);
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_BADDEVICE);
  EXPECT_EQ(ChipMemory("PIC16F877", "program"), before);
}

TEST_F(PicDrivers, VerifyFindsADifferenceInEachMemory) {
  const std::vector<uint8_t> prog = RandomWords(512, 0x3FFF, 2);
  const std::vector<uint8_t> data = RandomBytes(64, 3);
  PutChipMemory("PIC16F83", "program", prog);
  PutChipMemory("PIC16F83", "data", data);
  SimSetup setup;
  setup.part = "PIC16F83";
  SimRun run(folder, setup);
  run.Select(kPic16x83);
  memcpy(run.Image(), prog.data(), prog.size());
  memcpy(run.Image() + 1024, data.data(), data.size());
  run.doc->SetLockBits(0);
  EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
  run.Image()[1023] ^= 0x01;
  EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_VERIFYFAILED);
  EXPECT_EQ(run.doc->VerifyDevice(kDataMem).Code(), E2ERR_OK);
  run.Image()[1023] ^= 0x01;
  run.Image()[1024 + 63] ^= 0x80;
  EXPECT_EQ(run.doc->VerifyDevice(kDataMem).Code(), E2ERR_VERIFYFAILED);
  EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_OK);
  run.Image()[1024 + 63] ^= 0x80;
  run.doc->SetLockBits(0x01);
  EXPECT_EQ(run.doc->VerifyDevice(kConfigMem).Code(), E2ERR_VERIFYFAILED);
  // Bits 14 and 15 of a word are not in the chip.
  run.Image()[1] |= 0xC0;
  EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_OK);
}

// With the engine's waits and the models' busy times shortened alike, a part
// is written only when the driver gives the engine that part's own cycle:
// the PIC16x83/x84 stay busy up to 20 ms after Begin Programming.
TEST_F(PicDrivers, EachPartIsWrittenWithItsOwnProgrammingCycle) {
  struct Case {
    const char* part;
    int32_t type;
    int words;
  };
  const Case cases[] = {{"PIC16F84", kPic16x84, 1024}, {"PIC16F83", kPic16x83, 512}, {"PIC16C84", kPic16x84, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    std::filesystem::remove(folder + "/chips.txt");
    const std::vector<uint8_t> prog = RandomWords(c.words, 0x3FFF, 12);
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    SetPicFixedWaitDivisor(kTestWaitDivisor);
    SetPicChipTimeDivisor(kTestWaitDivisor);
    run.Select(c.type);
    memcpy(run.Image(), prog.data(), prog.size());
    ASSERT_GT(run.doc->WriteDevice(kProgMem).count, 0);
    EXPECT_EQ(ChipMemory(c.part, "program"), prog);
  }
}

// The Serix board programs every PIC family as the JDM board does: its PIC
// adapter inverts the data line, which its interface drives inverted.
TEST_F(PicDrivers, EveryFamilyProgramsOnTheSerixBoard) {
  struct Case {
    const char* part;
    int32_t type;
    int words;
    int mask;
  };
  const Case cases[] = {{"PIC16F84A", kPic16F84A, 1024, 0x3FFF},
                        {"PIC16F84", kPic16x84, 1024, 0x3FFF},
                        {"PIC12C508", kPic12C508, 512, 0x0FFF}};
  for (int interfaceType : {kSerixApi, kSerixIO}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.part << " on interface " << interfaceType);
      std::filesystem::remove(folder + "/chips.txt");
      std::vector<uint8_t> prog = RandomWords(c.words, c.mask, 41);
      prog[2 * c.words - 2] = prog[2 * c.words - 1] = 0xFF;   // a PIC12 keeps its calibration
      SimSetup setup;
      setup.part = c.part;
      setup.interfaceType = interfaceType;
      SimRun run(folder, setup);
      run.Select(c.type);
      memcpy(run.Image(), prog.data(), prog.size());
      ASSERT_GT(run.doc->WriteDevice(kProgMem).count, 0);
      EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_OK);
      run.doc->ClearBuffer(kAllMem);
      ASSERT_GT(run.doc->ReadDevice(kProgMem).count, 0);
      EXPECT_EQ(memcmp(run.Image(), prog.data(), prog.size() - 2), 0);
    }
  }
}

TEST_F(PicDrivers, AbortDuringAWriteStopsTheTransfer) {
  SimSetup setup;
  setup.part = "PIC16F84A";
  SimRun run(folder, setup);
  run.Select(kPic16F84A);
  memset(run.Image(), 0x00, 2112);
  int reports = 0;
  run.gui.OnPendingEvents([&] {
    if (++reports == 4) run.app->RequestAbort();
  });
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_USERABORT);
  const std::vector<uint8_t> chip = ChipMemory("PIC16F84A", "program");
  int written = 0;
  for (int i = 0; i < 1024; ++i) written += WordAt(chip, i) == 0;
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 1024);
  // An aborted verify is the abort, not a difference.
  reports = 0;
  EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_USERABORT);
}

// ---------------------------------------------------------------------------
// PIC12.

// The 14-bit core's calibration is a RETLW (0x3400-0x37FF): only such a word
// goes into a blank last word, whatever its literal.
TEST_F(PicDrivers, Pic12C67xProgramsABlankCalibrationWordOnlyWithARetlw) {
  struct Case {
    int imageLast;
    int expected;
  };
  const Case cases[] = {{0x3480, 0x3480}, {0x3580, 0x3580}, {0x37FF, 0x37FF},
                        {0x3080, 0x3FFF},  // MOVLW
                        {0x3880, 0x3FFF},  // IORLW
                        {0x2A5A, 0x3FFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.imageLast);
    std::filesystem::remove(folder + "/chips.txt");
    PutChipMemory("PIC12C671", "program", std::vector<uint8_t>(2048, 0xFF));
    SimSetup setup;
    setup.part = "PIC12C671";
    SimRun run(folder, setup);
    run.Select(kPic12C671);
    memset(run.Image(), 0xFF, 2048);
    run.Image()[2046] = static_cast<uint8_t>(c.imageLast & 0xFF);
    run.Image()[2047] = static_cast<uint8_t>(c.imageLast >> 8);
    EXPECT_GT(run.doc->WriteDevice(kProgMem).count, 0);
    EXPECT_EQ(WordAt(ChipMemory("PIC12C671", "program"), 1023) & 0x3FFF, c.expected);
  }
}

TEST_F(PicDrivers, Pic12WritesProgramThenConfigurationAndReadsEitherWay) {
  std::vector<uint8_t> prog = RandomWords(512, 0x0FFF, 9);
  prog[1022] = prog[1023] = 0xFF;   // the calibration stays
  SimSetup setup;
  setup.part = "PIC12C508";
  {
    SimRun run(folder, setup);
    run.Select(kPic12C508);
    memcpy(run.Image(), prog.data(), prog.size());
    run.doc->SetLockBits(0x0012);   // MCLRE and FOSC1 programmed
    EXPECT_EQ(run.doc->WriteDevice(kProgMem | kConfigMem).count, 1024);
    EXPECT_EQ(run.doc->EraseDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED);
    // A second write finds the words programmed.
    EXPECT_EQ(run.doc->WriteDevice(kProgMem).result.Code(), E2ERR_BLANKCHECK);
  }
  const std::vector<uint8_t> chip = ChipMemory("PIC12C508", "program");
  for (int i = 0; i < 511; ++i) ASSERT_EQ(WordAt(chip, i) & 0x0FFF, WordAt(prog, i) & 0x0FFF) << i;
  EXPECT_EQ(WordAt(ChipMemory("PIC12C508", "config"), 0) & 0x0FFF, 0x0FED);
  for (int type : {1, 5}) {
    SCOPED_TRACE(type);
    SimRun run(folder, setup);
    run.Select(kPic12C508);
    run.doc->ClearBuffer(kAllMem);
    run.doc->SetLockBits(0);
    EXPECT_EQ(run.doc->ReadDevice(type).count, 1024);
    EXPECT_EQ(memcmp(run.Image(), prog.data(), 1022), 0) << "program word 0 comes after the configuration word";
    EXPECT_EQ(run.Image()[1022] | (run.Image()[1023] << 8), 0x0C70);
    EXPECT_EQ(run.doc->GetLockBits(), (type & kConfigMem) ? 0x0012u : 0u);
  }
}

}  // namespace drivers_test

namespace drivers_test {

TEST_F(PicDrivers, CodeProtectionHidesTheChipUntilItsErase) {
  // Protected memory reads as zeros. A flash part takes a new image after the
  // erase (the PIC16F877A only by Chip Erase); an EPROM part cannot be blank
  // again.
  struct Case {
    int32_t type;
    const char* part;
    int words;
    int mask;
    uint32_t protect;   // document value with every code protection bit
  };
  const Case cases[] = {
      {kPic16F628, "PIC16F628", 2048, 0x3FFF, 0x3C30},
      {kPic16F877A, "PIC16F877A", 8192, 0x3FFF, 0x2000},
      {kPic12C671, "PIC12C671", 1024, 0x3FFF, 0x3F60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    std::filesystem::remove(folder + "/chips.txt");
    const bool eprom = GetFamily(c.type) == kFamilyPic125xx;
    std::vector<uint8_t> prog = RandomWords(c.words, c.mask, 31);
    prog[2 * c.words - 2] = prog[2 * c.words - 1] = 0xFF;
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(c.type);
    memcpy(run.Image(), prog.data(), prog.size());
    run.doc->SetLockBits(c.protect);
    EXPECT_GT(run.doc->WriteDevice(kAllMem).count, 0);
    EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_VERIFYFAILED) << "protected memory does not read back";
    run.doc->ClearBuffer(kAllMem);
    ASSERT_GT(run.doc->ReadDevice(kAllMem).count, 0);
    EXPECT_EQ(run.doc->GetLockBits(), c.protect);
    EXPECT_EQ(WordAt(std::vector<uint8_t>(run.Image(), run.Image() + 4), 1), 0);
    memcpy(run.Image(), prog.data(), prog.size());
    run.doc->SetLockBits(0);
    if (eprom) {
      EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_BLANKCHECK);
    } else {
      EXPECT_GT(run.doc->WriteDevice(kAllMem).count, 0);
      EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
    }
  }
}

}  // namespace drivers_test
