// The AVR driver through the document and the window logic on the simulated
// AVR ISP board: identity checks and their codes, the retry dialog's Ignore,
// automatic type detection with its engine, lock and fuse bits, the
// calibration byte, erase rules and abort.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "devices/device.h"
#include "base/errors.h"
#include "tests/avr/avrfixture.h"
#include "ui/e2cmdwindow.h"

namespace drivers_test {

using Strings = std::vector<std::string>;

constexpr int32_t kAuto = 0x030000;
constexpr int32_t kAt90s1200 = 0x030002;
constexpr int32_t kAt90s2313 = 0x030003;
constexpr int32_t kAt90s8515 = 0x030005;
constexpr int32_t kAtMega8 = 0x03001A;
constexpr int32_t kAtMega8535 = 0x030016;
constexpr int32_t kAtMega16 = 0x030022;
constexpr int32_t kAtMega128 = 0x030030;

class AvrDrivers : public AvrFolder {};

TEST_F(AvrDrivers, IdentityChecks) {
  struct Case {
    const char* part;  // in the socket
    int32_t selected;
    int result;
    int interfaceType;
  };
  const Case cases[] = {
      {"AT90S8535", kAt90s8515, E2ERR_BADDEVICE, kAvrIspApi},
      {"ATmega8", kAt90s2313, E2ERR_BADDEVICE, kAvrIspApi},
      {"", kAt90s2313, E2ERR_DEVICENOTFOUND, kAvrIspApi},  // empty socket: no answer at all
      {"AT90S2313", kAt90s2313, 128, kAvrIspApi},          // reads on: the EEPROM's count
      // The serial board: reset on TXD, whose supply outlasts the short reset pulse.
      {"AT90S2313", kAt90s2313, 128, kSerixApi},
      {"ATmega8", kAt90s2313, E2ERR_BADDEVICE, kSerixApi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " on interface " + std::to_string(c.interfaceType));
    AvrSetup setup = WithPart(c.part);
    setup.interfaceType = c.interfaceType;
    AvrRun run(folder, setup);
    run.Select(c.selected);
    EXPECT_EQ(Answer(run.doc->ReadDevice(kDataMem)), c.result);
  }
}

// A chip other than the selected one is refused before anything reaches it:
// no erase, no byte, no lock or fuse bit.
TEST_F(AvrDrivers, AWrongChipIsLeftAsItWas) {
  const std::vector<uint8_t> flash = RandomBytes(8192, 81);
  const std::vector<uint8_t> eeprom = RandomBytes(512, 82);
  struct Case {
    const char* what;
    Result (*run)(e2AppWinInfo&);
  };
  const Case cases[] = {
      {"write program", [](e2AppWinInfo& d) { return d.WriteDevice(kProgMem).result; }},
      {"write data", [](e2AppWinInfo& d) { return d.WriteDevice(kDataMem).result; }},
      {"write all", [](e2AppWinInfo& d) { return d.WriteDevice(kAllMem).result; }},
      {"erase", [](e2AppWinInfo& d) { return d.EraseDevice(kAllMem).result; }},
      {"lock", [](e2AppWinInfo& d) { return d.WriteLockBits(0x03, false); }},
      {"fuses", [](e2AppWinInfo& d) { return d.WriteFuseBits(0x00FF, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutChipMemory("ATmega8", "flash", flash);
    PutChipMemory("ATmega8", "eeprom", eeprom);
    ClearAvrModelRecords();
    {
      AvrRun run(folder, WithPart("ATmega8"));
      run.Select(kAtMega16);
      memset(run.Image(), 0x5A, 16896);
      EXPECT_EQ(c.run(*run.doc), E2ERR_BADDEVICE);
    }
    EXPECT_TRUE(AvrModelEvents().empty()) << AvrModelEvents().front();
    EXPECT_EQ(ChipMemory("ATmega8", "flash"), flash);
    EXPECT_EQ(ChipMemory("ATmega8", "eeprom"), eeprom);
  }
}

TEST_F(AvrDrivers, AutoFindsTheTypeAndWritesWithItsPagedEngine) {
  std::vector<uint8_t> image(16896, 0xFF);
  const std::vector<uint8_t> program = RandomBytes(300, 16);
  std::copy(program.begin(), program.end(), image.begin());
  {
    AvrRun run(folder, WithPart("ATmega16"));
    run.Select(kAuto);
    EXPECT_EQ(run.doc->GetSize(), 0) << "no size before the probe";
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_EQ(run.doc->WriteDevice(kProgMem).count, 16384);
    EXPECT_EQ(run.doc->GetBlockCount(), 16896);
    EXPECT_EQ(run.doc->GetSplit(), 16384);
    EXPECT_EQ(run.doc->GetDeviceSubtype(), GetSubtype(kAtMega16));
    // The verify reads only what was programmed: its record says where that ends.
    EXPECT_EQ(run.app->GetProgrammedAddress(), 299);
    EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_OK);
    EXPECT_EQ(run.app->GetProgrammedAddress(), 0);
    EXPECT_EQ(run.doc->GetCurrentDevice()->GetBus(), run.app->GetBus(kBusAvr1200))
        << "the probe's engine served that operation only";
  }
  // 128-byte pages: three pages programmed, after two erases.
  EXPECT_EQ(AvrModelEvents(), (Strings{"erase", "erase", "page 00000", "page 00080", "page 00100"}));
  std::vector<uint8_t> flash = ChipMemory("ATmega16", "flash");
  ASSERT_EQ(flash.size(), 16384u);
  EXPECT_TRUE(std::equal(program.begin(), program.end(), flash.begin()));
}

// One paged engine serves every page size: the driver sets it up for the
// chip of each operation, whatever the previous one left behind.
TEST_F(AvrDrivers, OnePagedEngineTakesThePageOfEachChip) {
  struct Case {
    const char* part;
    int32_t type;  // selected, or automatic
    int pageBytes;
    Strings pages;
  };
  const Case cases[] = {
      {"ATmega8", kAtMega8, 64, {"page 00000", "page 00040", "page 00080", "page 000C0", "page 00100"}},
      {"ATmega16", kAtMega16, 128, {"page 00000", "page 00080", "page 00100"}},
      {"ATmega128", kAtMega128, 256, {"page 00000", "page 00100"}},
      {"ATmega8", kAuto, 64, {"page 00000", "page 00040", "page 00080", "page 000C0", "page 00100"}},
  };
  const std::vector<uint8_t> program = RandomBytes(300, 17);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + (c.type == kAuto ? " by probe" : ""));
    std::filesystem::remove(folder + "/chips.txt");
    ClearAvrModelRecords();
    AvrRun run(folder, WithPart(c.part));
    auto* paged = dynamic_cast<AtMegaBus*>(run.app->GetBus(kBusAtMega));
    ASSERT_NE(paged, nullptr);
    // What another chip might have left: a page that fits none of these, timed.
    paged->SetPageSize(512);
    paged->SetPollPage(0);
    run.Select(c.type);
    run.doc->FillBuffer(0, 0xFF, -1);
    std::copy(program.begin(), program.end(), run.Image());
    ASSERT_GT(run.doc->WriteDevice(kProgMem).count, 0);
    EXPECT_EQ(paged->GetPageSize(), c.pageBytes);
    EXPECT_EQ(paged->GetPollPage(), 1);
    Strings events = AvrModelEvents();
    events.erase(std::remove(events.begin(), events.end(), "erase"), events.end());
    EXPECT_EQ(events, c.pages);
    EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_OK);
  }
}

TEST(AvrPagedEngine, TakesOnlyAPagedEntry) {
  AtMegaBus engine;
  const uint8_t page[4] = {1, 2, 3, 4};
  EXPECT_EQ(engine.WriteBlock(0, page, 4), E2ERR_BADPARAM) << "no page before it is set up";
  ASSERT_TRUE(engine.ConfigureFor(*FindDeviceEntry(0x030009)));  // ATmega103
  EXPECT_EQ(engine.GetPageSize(), 256);
  EXPECT_EQ(engine.GetPollPage(), 0);
  ASSERT_TRUE(engine.ConfigureFor(*FindDeviceEntry(0x030084)));  // ATtiny2313
  EXPECT_EQ(engine.GetPageSize(), 32);
  EXPECT_EQ(engine.GetPollPage(), 1);
  EXPECT_FALSE(engine.ConfigureFor(*FindDeviceEntry(kAt90s8515)));
  EXPECT_FALSE(engine.ConfigureFor(*FindDeviceEntry(kAuto)));
  EXPECT_EQ(engine.GetPageSize(), 32) << "unchanged";
}

// A fully locked classic part answers 0x00 0x01 0x02 as its signature.
TEST_F(AvrDrivers, LockedChipCannotBeProbedButItsLockReadsAndAWriteUnlocksIt) {
  AvrRun run(folder, WithPart("AT90S2313"));
  run.Select(kAt90s2313);
  EXPECT_EQ(run.doc->WriteLockBits(0x06, false).Value(), 0);
  EXPECT_EQ(ChipMemory("AT90S2313", "lock"), std::vector<uint8_t>{0xF9});
  EXPECT_EQ(run.doc->ReadDevice(kAllMem).result.Code(), E2ERR_PROBEFAILED);
  uint32_t lock = 0;
  EXPECT_EQ(run.doc->ReadLockBits(lock).Value(), 0);
  EXPECT_EQ(lock, 0x06u);
  // Programming the flash erases first, which clears the lock bits.
  std::vector<uint8_t> image = RandomBytes(2176, 3);
  memcpy(run.Image(), image.data(), image.size());
  EXPECT_EQ(run.doc->WriteDevice(kProgMem).count, 2048);
  EXPECT_EQ(run.doc->VerifyDevice(kProgMem).Code(), E2ERR_OK);
  EXPECT_EQ(run.doc->ReadLockBits(lock).Value(), 0);
  EXPECT_EQ(lock, 0u);
}

TEST_F(AvrDrivers, EraseNeedsBothMemories) {
  AvrRun run(folder, WithPart("AT90S2313"));
  run.Select(kAt90s2313);
  memset(run.Image(), 0x00, 2176);
  ASSERT_GT(run.doc->WriteDevice(kProgMem | kDataMem).count, 0);
  ClearAvrModelRecords();
  EXPECT_EQ(run.doc->EraseDevice(kProgMem).result.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(run.doc->EraseDevice(kDataMem).result.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_TRUE(AvrModelEvents().empty()) << "nothing sent";
  EXPECT_EQ(run.doc->EraseDevice(kAllMem).count, 2176);
  EXPECT_EQ(AvrModelEvents(), (Strings{"erase", "flash 00000=FF", "erase"}));
  EXPECT_EQ(ChipMemory("AT90S2313", "flash"), std::vector<uint8_t>(2048, 0xFF));
  EXPECT_EQ(ChipMemory("AT90S2313", "eeprom"), std::vector<uint8_t>(128, 0xFF));
}

// Fuse and lock values: 1 = programmed; the engine inverts, masks what the
// part lacks and never programs the serial programming enable fuse.
TEST_F(AvrDrivers, FuseAndLockBitsReachTheChipInItsEncoding) {
  struct Case {
    const char* part;
    int32_t type;
    uint32_t fuses, lock;
    std::vector<uint8_t> storedFuses;  // low, high, extended as the chip keeps them
    uint8_t storedLock;
    uint32_t readFuses, readLock;
  };
  const Case cases[] = {
      // Bit 5 of the high byte (SPIEN) stays programmed whatever is asked.
      {"ATmega8", kAtMega8, 0x001E3F, 0x3C, {0xC0, 0xC1, 0xFF}, 0xC3, 0x3E3F, 0x3C},
      {"ATmega8", kAtMega8, 0xFF00FF, 0x00, {0x00, 0xDF, 0xFF}, 0xFF, 0x20FF, 0x00},
      {"ATmega128", kAtMega128, 0x03C1E2, 0x03, {0x1D, 0x1E, 0xFC}, 0xFC, 0x03E1E2, 0x03},
      // The classic part: FSTRT in the classic fuse instruction, SPIEN read with it.
      {"AT90S8535", 0x030010, 0x01, 0x06, {0xDE, 0xFF, 0xFF}, 0xF9, 0x21, 0x06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.fuses));
    std::filesystem::remove(folder + "/chips.txt");
    AvrRun run(folder, WithPart(c.part));
    run.Select(c.type);
    EXPECT_EQ(run.doc->WriteFuseBits(c.fuses, false).Value(), 0);
    EXPECT_EQ(run.doc->WriteLockBits(c.lock, false).Value(), 0);
    EXPECT_EQ(ChipMemory(c.part, "fuses"), c.storedFuses);
    EXPECT_EQ(ChipMemory(c.part, "lock"), std::vector<uint8_t>{c.storedLock});
    uint32_t fuses = 0, lock = 0;
    EXPECT_EQ(run.doc->ReadFuseBits(fuses).Value(), 0);
    EXPECT_EQ(run.doc->ReadLockBits(lock).Value(), 0);
    EXPECT_EQ(fuses, c.readFuses);
    EXPECT_EQ(lock, c.readLock);
  }
}

TEST_F(AvrDrivers, ConfigurationReadWithTheMemoriesAndVerified) {
  AvrRun run(folder, WithPart("ATmega8"));
  run.Select(kAtMega8);
  // Type 4 alone still probes and answers the size.
  EXPECT_EQ(run.doc->ReadDevice(kConfigMem).count, 8704);
  EXPECT_EQ(run.doc->GetFuseBits(), 0x261Eu) << "shipped: low E1, high D9";
  EXPECT_EQ(run.doc->GetLockBits(), 0u);
  EXPECT_EQ(run.doc->VerifyDevice(kConfigMem).Code(), E2ERR_OK);
  run.doc->SetLockBits(0x03);
  EXPECT_EQ(run.doc->VerifyDevice(kConfigMem).Code(), E2ERR_VERIFYFAILED);
  EXPECT_EQ(run.doc->WriteDevice(kConfigMem).count, 8704);
  EXPECT_EQ(run.doc->VerifyDevice(kConfigMem).Code(), E2ERR_OK);
  EXPECT_EQ(CountEvents("erase"), 0);
  EXPECT_EQ(AvrModelEvents(), (Strings{"fuse-low E1", "fuse-high D9", "lock FC"})) << "fuses before the lock";
}

TEST_F(AvrDrivers, TheAT90S4433TakesItsLockBitsBeforeItsFuses) {
  AvrRun run(folder, WithPart("AT90S4433"));
  run.Select(0x03000D);
  run.doc->SetLockBits(0x02);
  run.doc->SetFuseBits(0x05);
  EXPECT_EQ(run.doc->WriteDevice(kConfigMem).count, 4352);
  EXPECT_EQ(AvrModelEvents(), (Strings{"lock FD", "fuse-low DA"}));
  uint32_t lock = 0, fuses = 0;
  EXPECT_EQ(run.doc->ReadLockBits(lock).Value(), 0);
  EXPECT_EQ(run.doc->ReadFuseBits(fuses).Value(), 0);
  EXPECT_EQ(lock, 0x02u);
  EXPECT_EQ(fuses, 0x25u) << "SPIEN stays programmed";
}

// "AVR  Auto" names no part: its bits are neither read nor written.
TEST_F(AvrDrivers, AutoTypeSendsNoLockOrFuseInstruction) {
  AvrRun run(folder, WithPart("ATmega8"));
  run.Select(kAuto);
  EXPECT_EQ(run.doc->WriteLockBits(0x02, false).Value(), 0);
  EXPECT_EQ(run.doc->WriteFuseBits(0xFFFF, false).Value(), 0);
  uint32_t lock = 1, fuses = 1;
  EXPECT_EQ(run.doc->ReadLockBits(lock).Value(), 0);
  EXPECT_EQ(run.doc->ReadFuseBits(fuses).Value(), 0);
  EXPECT_EQ(lock, 0u);
  EXPECT_EQ(fuses, 0u);
  EXPECT_TRUE(AvrModelEvents().empty());
  run.Select(kAtMega8);
  EXPECT_EQ(run.doc->ReadLockBits(lock).Value(), 0);
  EXPECT_EQ(lock, 0u) << "the chip's lock bits untouched";
}

TEST_F(AvrDrivers, CalibrationBytesByIndex) {
  AvrRun run(folder, WithPart("ATmega8"));
  run.Select(kAtMega8);
  const int expected[] = {0xA7, 0xA3, 0x9E, 0x98};
  for (int i = 0; i < 4; ++i) {
    int byte = -1;
    EXPECT_TRUE(run.doc->ReadOscCalibration(i, byte).Ok()) << i;
    EXPECT_EQ(byte, expected[i]) << i;
  }
  run.Select(kAt90s2313);
  int byte = -1;
  EXPECT_EQ(run.doc->ReadOscCalibration(0, byte).Code(), E2ERR_BADDEVICE);
}

TEST_F(AvrDrivers, AbortDuringAReadAnswersUserAbort) {
  AvrRun run(folder, WithPart("AT90S2313"));
  run.Select(kAt90s2313);
  int reports = 0;
  run.gui.OnPendingEvents([&] {
    if (++reports == 3) run.app->RequestAbort();
  });
  EXPECT_EQ(run.doc->ReadDevice(kProgMem).result.Code(), E2ERR_USERABORT);
}

// The window's retry dialog: Ignore lets a mismatching chip through with the
// selected type's geometry; Abort ends with the code.
class AvrWindow : public AvrFolder {
 protected:
  void Open(const std::string& part) {
    std::ofstream(folder + "/korvane.ini") << "BogoMipsX1000=1000\nPortNumber=1\nPowerUpDelay=1\n";
    setenv("KORVANE_SETTINGS", (folder + "/korvane.ini").c_str(), 1);
    app = std::make_unique<e2App>(&gui);
    app->ApplyStartupSettings(folder + "/korvane");
    AvrSetup setup = WithPart(part);
    AvrRun::Configure(*app, setup);
    app->SetSimChip(part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetLPTDevice(1, "sim");
    app->SelectInterface(kAvrIspApi);
    app->SetPort(1);
    window = app->OpenWindow("");
    gui.ClearTexts();
  }
  void TearDown() override {
    app.reset();
    unsetenv("KORVANE_SETTINGS");
    AvrFolder::TearDown();
  }
  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  e2CmdWindow* window = nullptr;
};

TEST_F(AvrWindow, IgnoreReadsAMismatchingChipWithTheSelectedGeometry) {
  Open("AT90S8535");
  window->SelectDeviceType(kAt90s8515);
  std::vector<uint8_t> eeprom = RandomBytes(512, 85);
  PutChipMemory("AT90S8535", "eeprom", eeprom);
  gui.QueueRetry(RetryReply::Retry);
  gui.QueueRetry(RetryReply::Ignore);
  EXPECT_EQ(window->Ops().DoRead(kDataMem), 0);
  EXPECT_EQ(gui.TextsOf("retry"),
            (Strings{"Bad device, select the correct type (-23)", "Bad device, select the correct type (-23)"}));
  e2AppWinInfo* doc = window->GetDocument();
  EXPECT_EQ(doc->GetSize(), 8704);
  EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), doc->GetBufPtr() + 8192));
  EXPECT_FALSE(app->IgnoreErrors());
}

// Ignore after the refusal: the user means that chip, and it is written.
TEST_F(AvrWindow, IgnoreWritesAMismatchingChip) {
  Open("ATmega8");
  window->SelectDeviceType(kAtMega8535);
  const std::vector<uint8_t> program = RandomBytes(8192, 88);
  memcpy(window->GetDocument()->GetBufPtr(), program.data(), program.size());
  window->GetDocument()->SetBufferValid(true);
  gui.QueueYesNo(YesNoReply::Yes);
  gui.QueueRetry(RetryReply::Ignore);
  EXPECT_EQ(window->Ops().DoWrite(kProgMem, false), 0);
  EXPECT_EQ(gui.TextsOf("retry"), Strings{"Bad device, select the correct type (-23)"});
  EXPECT_EQ(ChipMemory("ATmega8", "flash"), program);
}

TEST_F(AvrWindow, AbortEndsWithBadDevice) {
  Open("ATmega8");
  window->SelectDeviceType(kAt90s1200);
  gui.QueueRetry(RetryReply::Abort);
  EXPECT_EQ(window->Ops().DoRead(kDataMem), E2ERR_BADDEVICE);
  EXPECT_EQ(gui.TextsOf("retry"), Strings{"Bad device, select the correct type (-23)"});
}

}  // namespace drivers_test
