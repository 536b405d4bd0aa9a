// The SPI EEPROM engines on the simulated AVR ISP cable against the 25xxx
// models: addressing, the protection cleared before writing, page writes of
// BigSPIPageWrite bytes, busy polling and its time-out, and what the models
// refuse (no write enable, protected blocks, a chip select raised mid-byte).
#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/errors.h"
#include "tests/spi/spifixture.h"

namespace engine_test {

using SpiEngine = SimFolder;

// An open session on a chip; closes it at the end of the scope.
class Session {
 public:
  Session(SimRun& run, BusIO* bus) : run(run) { EXPECT_EQ(run.app->OpenBusSession(bus).Value(), 0); }
  ~Session() { run.app->CloseBusSession(); }
  SimRun& run;
};

TEST_F(SpiEngine, NinthAddressBitTravelsInTheInstructionOnlyWhereTheChipHasIt) {
  const std::vector<uint8_t> content = RandomBytes(512, 1);
  PutChipMemory("25040", content);
  PutChipMemory("25020", std::vector<uint8_t>(content.begin(), content.begin() + 256));
  {
    SimSetup setup;
    setup.part = "25040";
    SimRun run(folder, setup);
    At250Bus* bus = run.Small();
    Session s(run, bus);
    EXPECT_EQ(bus->ReadByteAt(0x1A5), content[0x1A5]) << "0x0B, 0xA5";
    EXPECT_EQ(bus->ReadByteAt(0x0A5), content[0x0A5]) << "0x03, 0xA5";
    uint8_t buf[4] = {};
    ASSERT_EQ(bus->ReadBlock(0xFE, buf, 4), 4) << "across the ninth bit";
    EXPECT_TRUE(std::equal(buf, buf + 4, content.begin() + 0xFE));
  }
  {
    SimSetup setup;
    setup.part = "25020";
    SimRun run(folder, setup);
    At250Bus* bus = run.Small();
    Session s(run, bus);
    EXPECT_EQ(bus->ReadByteAt(0x1A5), content[0xA5]) << "bit 3 of the instruction is don't-care";
  }
}

TEST_F(SpiEngine, WriteBlockClearsTheBlockProtectionFirst) {
  // Stored protection of every kind: the write still reaches the whole chip.
  for (const auto& [part, type, status] : {std::tuple{"25010", 0, 0x0C}, std::tuple{"25080", 1, 0x84}}) {
    SCOPED_TRACE(part);
    PutChipMemory(part, {static_cast<uint8_t>(status)}, "status");
    const int size = FindSpiChip(part)->sizeBytes;
    const std::vector<uint8_t> image = RandomBytes(static_cast<size_t>(size), 2);
    SimSetup setup;
    setup.part = part;
    SimRun run(folder, setup);
    BusIO* bus = type ? static_cast<BusIO*>(run.Big()) : run.Small();
    {
      Session s(run, bus);
      EXPECT_EQ(bus->WriteBlock(0, image.data(), size), size);
    }
    EXPECT_EQ(ChipMemory(part), image);
    EXPECT_EQ(ChipMemory(part, "status"), std::vector<uint8_t>{0x00});
  }
}

TEST_F(SpiEngine, PagesOfBigSPIPageWriteBytesAndTheSettingWrittenBack) {
  SimSetup setup;
  setup.part = "25320";
  setup.pageWrite = 32;
  SimRun run(folder, setup);
  At250BigBus* bus = run.Big();
  const std::vector<uint8_t> image = RandomBytes(4096, 3);
  {
    Session s(run, bus);
    SpiEepromChip* chip = run.Chip();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(bus->WriteBlock(0, image.data(), 4096), 4096);
    EXPECT_EQ(chip->WriteCycles(), 1 + 128) << "one status write, then 128 WRITE instructions";
    EXPECT_EQ(chip->LastWriteBytes(), 32);
  }
  EXPECT_EQ(ChipMemory("25320"), image);
  std::ifstream ini(folder + "/korvane.ini");
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("BigSPIPageWrite=32"), std::string::npos);
}

TEST_F(SpiEngine, APageSettingThatWouldSpillIsRefusedBeforeAnythingIsSent) {
  for (int page : {24, 48, 8192}) {
    SCOPED_TRACE(page);
    SimSetup setup;
    setup.part = "25320";
    setup.pageWrite = page;
    SimRun run(folder, setup);
    At250BigBus* bus = run.Big();
    const std::vector<uint8_t> image(4096, 0x00);
    Session s(run, bus);
    EXPECT_EQ(bus->WriteBlock(0, image.data(), 4096), E2ERR_BADPARAM);
    EXPECT_EQ(run.Chip()->WriteCycles(), 0);
  }
  EXPECT_TRUE(ChipMemory("25320").empty() || ChipMemory("25320") == std::vector<uint8_t>(4096, 0xFF));
}

TEST_F(SpiEngine, SequentialReadRollsOverAtTheEndOfTheArray) {
  const std::vector<uint8_t> content = RandomBytes(1024, 4);
  PutChipMemory("25080", content);
  SimSetup setup;
  setup.part = "25080";
  SimRun run(folder, setup);
  At250BigBus* bus = run.Big();
  Session s(run, bus);
  uint8_t buf[4] = {};
  ASSERT_EQ(bus->ReadBlock(1022, buf, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4),
            (std::vector<uint8_t>{content[1022], content[1023], content[0], content[1]}));
}

TEST_F(SpiEngine, ABusyChipTimesOutWithTheWriteTimeoutCode) {
  // A write cycle far beyond the time the busy bit is polled.
  SimSetup setup;
  setup.part = "25010";
  setup.writeCycleUs = 1000000000;
  SimRun run(folder, setup);
  const uint8_t data[16] = {};
  At250Bus* small = run.Small();
  {
    Session s(run, small);
    EXPECT_EQ(small->WriteBlock(0, data, 16), E2ERR_WRITETIMEOUT) << "busy after the status write";
  }
}

TEST_F(SpiEngine, AnEmptySocketNeverReadsReady) {
  SimSetup setup;
  SimRun run(folder, setup);
  At250BigBus* bus = run.Big();
  Session s(run, bus);
  EXPECT_EQ(bus->ReadStatusRegister(), 0xFF);
  EXPECT_EQ(bus->WaitNotBusy(10), 0);
  uint8_t buf[8] = {};
  EXPECT_EQ(bus->ReadBlock(0, buf, 8), 8) << "reads are not checked";
  EXPECT_EQ(std::count(buf, buf + 8, 0xFF), 8);
}

TEST_F(SpiEngine, ABoardThatIsGoneIsAnErrorNotData) {
  SimSetup setup;
  setup.part = "25080";
  SimRun run(folder, setup);
  At250BigBus* big = run.Big();
  At250Bus* small = run.Small();
  // Never opened: the interface answers that no board is there.
  uint8_t buf[4] = {};
  EXPECT_EQ(big->ReadBlock(0, buf, 4), E2ERR_BOARDNOTFOUND);
  EXPECT_EQ(small->ReadBlock(0, buf, 4), E2ERR_BOARDNOTFOUND);
  const std::vector<uint8_t> page(16, 0x00);
  EXPECT_EQ(big->WriteBlock(0, page.data(), 16), E2ERR_BOARDNOTFOUND);
  EXPECT_EQ(small->WriteBlock(0, page.data(), 16), E2ERR_BOARDNOTFOUND);
}

// --- What the models take and refuse, driven with the engine's primitives.

class SpiModel : public SimFolder {
 protected:
  void Open(const char* part, int writeCycleUs = kTestWriteCycleUs) {
    SimSetup setup;
    setup.part = part;
    setup.writeCycleUs = writeCycleUs;
    run = std::make_unique<SimRun>(folder, setup);
    bus = run->Big();
    ASSERT_EQ(run->app->OpenBusSession(bus).Value(), 0);
    chip = run->Chip();
    ASSERT_NE(chip, nullptr);
  }
  void TearDown() override {
    if (run) run->app->CloseBusSession();
    run.reset();
    SimFolder::TearDown();
  }
  void Wren() {
    bus->ShiftOutByte(At250Bus::kWriteEnable);
    bus->EndCommand();
  }
  void Write(int address, std::initializer_list<int> bytes) {
    bus->ShiftOutByte(At250Bus::kWrite);
    bus->ShiftOutByte(address >> 8);
    bus->ShiftOutByte(address & 0xFF);
    for (int b : bytes) bus->ShiftOutByte(b);
    bus->EndCommand();
  }
  int Read(int address) {
    uint8_t b = 0;
    EXPECT_EQ(bus->ReadBlock(address, &b, 1), 1);
    return b;
  }
  std::unique_ptr<SimRun> run;
  At250BigBus* bus = nullptr;
  SpiEepromChip* chip = nullptr;
};

TEST_F(SpiModel, EachWriteNeedsItsOwnWriteEnable) {
  Open("25080");
  Write(0x10, {0x11});
  EXPECT_EQ(chip->WriteCycles(), 0) << "no latch, no write";
  Wren();
  EXPECT_EQ(bus->ReadStatusRegister(), At250Bus::kWriteEnableMask);
  Write(0x10, {0x22});
  EXPECT_EQ(bus->ReadStatusRegister() & At250Bus::kBusyMask, At250Bus::kBusyMask) << "write cycle running";
  EXPECT_EQ(bus->WaitNotBusy(), 1);
  EXPECT_EQ(bus->ReadStatusRegister(), 0x00) << "the cycle cleared the latch";
  Write(0x10, {0x33});
  EXPECT_EQ(bus->WaitNotBusy(), 1);
  EXPECT_EQ(Read(0x10), 0x22);
  // WRDI drops the latch again.
  Wren();
  bus->ShiftOutByte(At250Bus::kWriteDisable);
  bus->EndCommand();
  Write(0x10, {0x44});
  EXPECT_EQ(Read(0x10), 0x22);
}

TEST_F(SpiModel, OnlyTheStatusIsAnsweredDuringTheWriteCycle) {
  Open("25080", 1000000000);
  Wren();
  Write(0x20, {0x5A});
  ASSERT_TRUE(chip->WriteCycleRunning(chip->Now()));
  EXPECT_EQ(Read(0x20), 0xFF) << "READ ignored: the output stays released";
  Wren();
  EXPECT_EQ(bus->ReadStatusRegister(), At250Bus::kBusyMask | At250Bus::kWriteEnableMask);
  EXPECT_EQ(chip->WriteCycles(), 1);
}

TEST_F(SpiModel, AChipSelectRaisedInsideAByteAbortsTheWrite) {
  Open("25080");
  Wren();
  bus->ShiftOutByte(At250Bus::kWrite);
  bus->ShiftOutByte(0);
  bus->ShiftOutByte(0x30);
  bus->ShiftOutByte(0x12);
  bus->ShiftOutBit(1);  // a ninth data bit
  bus->EndCommand();
  EXPECT_EQ(chip->WriteCycles(), 0);
  EXPECT_EQ(Read(0x30), 0xFF);
  EXPECT_EQ(bus->ReadStatusRegister(), At250Bus::kWriteEnableMask) << "the latch survives an aborted write";
}

TEST_F(SpiModel, APageWriteWrapsInsideItsPage) {
  Open("25080");  // 32-byte pages
  Wren();
  Write(0x3E, {0xA1, 0xA2, 0xA3, 0xA4});
  ASSERT_EQ(bus->WaitNotBusy(), 1);
  EXPECT_EQ(Read(0x3E), 0xA1);
  EXPECT_EQ(Read(0x3F), 0xA2);
  EXPECT_EQ(Read(0x20), 0xA3) << "back to the start of the page";
  EXPECT_EQ(Read(0x21), 0xA4);
  EXPECT_EQ(Read(0x40), 0xFF) << "the next page is untouched";
}

TEST_F(SpiModel, BlockProtectRefusesWritesToTheProtectedPart) {
  struct Case {
    int bp;
    int address;
    bool written;
  };
  // 25080: 1024 bytes; BP 1 the upper quarter, 2 the upper half, 3 all.
  const Case cases[] = {{1, 0x2FF, true}, {1, 0x300, false}, {2, 0x1FF, true},
                        {2, 0x200, false}, {3, 0x000, false}, {0, 0x3FF, true}};
  Open("25080");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "BP " << c.bp << " at " << c.address);
    bus->WriteStatusRegister(c.bp << 2);
    ASSERT_EQ(bus->WaitNotBusy(), 1);
    EXPECT_EQ(bus->ReadStatusRegister(), c.bp << 2);
    const int cycles = chip->WriteCycles();
    Wren();
    Write(c.address, {c.bp});
    ASSERT_EQ(bus->WaitNotBusy(), 1);
    EXPECT_EQ(chip->WriteCycles() - cycles, c.written ? 1 : 0);
    EXPECT_EQ(Read(c.address), c.written ? c.bp : 0xFF);
  }
}

TEST_F(SpiModel, StatusWritesNeedTheLatchAndKeepOnlyTheProtectionBits) {
  Open("25080");
  bus->ShiftOutByte(At250Bus::kWriteStatus);
  bus->ShiftOutByte(0x0C);
  bus->EndCommand();
  EXPECT_EQ(bus->ReadStatusRegister(), 0x00) << "no latch";
  bus->WriteStatusRegister(0xFF);
  ASSERT_EQ(bus->WaitNotBusy(), 1);
  EXPECT_EQ(bus->ReadStatusRegister(), 0x8C) << "WPEN, BP1, BP0";
  run->app->CloseBusSession();
  EXPECT_EQ(ChipMemory("25080", "status"), std::vector<uint8_t>{0x8C}) << "nonvolatile";
  ASSERT_EQ(run->app->OpenBusSession(bus).Value(), 0);
}

TEST_F(SpiModel, APoweredUpChipTakesNothingUntilItIsDeselectedOnce) {
  Open("25080");
  Wren();
  Write(0, {0x42});
  ASSERT_EQ(bus->WaitNotBusy(), 1);
  // Power cycle without a reset: the cable selects the chip as it powers it.
  BusInterface* iface = run->app->GetCurrentInterface();
  iface->SetTargetPower(0);
  iface->SetTargetPower(1);
  iface->SetResetLine(1);
  uint8_t b = 0;
  EXPECT_EQ(bus->ReadBlock(0, &b, 1), 1);
  EXPECT_EQ(b, 0xFF) << "the first frame after power-up is not taken";
  EXPECT_EQ(Read(0), 0x42);
}

}  // namespace engine_test
