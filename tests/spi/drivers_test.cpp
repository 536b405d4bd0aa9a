// The 25xxx drivers through the document on the simulated AVR ISP cable:
// every catalogue entry written, verified and read back in a second run;
// the image-only answers, the unsupported erase, progress and abort, the
// busy time-out and a chip whose page is smaller than the page setting.
#include <ostream>
#include <cstring>

#include "devices/at250xx.h"
#include "devices/at25xxx.h"
#include "base/errors.h"
#include "tests/spi/spifixture.h"

namespace drivers_test {

struct Entry {
  int32_t type;
  const char* part;
};

// The smallest and largest chips of each engine, the ninth-bit chip, and
// the Microchip parts of other page sizes.
const Entry kEntries[] = {
    {0x060001, "25010"},    {0x060004, "25040"},    {0x060004, "25LC040A"}, {0x090004, "25080"},
    {0x090004, "25LC080A"}, {0x090020, "2564X/95640"}, {0x090080, "25256"},
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.part; }

class RoundTrip : public SimFolder, public ::testing::WithParamInterface<Entry> {};

TEST_P(RoundTrip, WriteVerifyAndReadBackInASecondRun) {
  const Entry& e = GetParam();
  const SpiChipFacts* facts = FindSpiChip(e.part);
  ASSERT_NE(facts, nullptr);
  SimSetup setup;
  setup.part = e.part;
  std::vector<uint8_t> image;
  {
    SimRun run(folder, setup);
    run.Select(e.type);
    const int size = run.doc->GetSize();
    ASSERT_EQ(size, facts->sizeBytes) << GetTypeNameById(e.type);
    image = RandomBytes(static_cast<size_t>(size), static_cast<unsigned>(e.type));
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_EQ(run.doc->WriteDevice(kAllMem).count, size);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
  }
  EXPECT_EQ(ChipMemory(e.part), image) << "the chip does not hold the image";
  {
    SimRun second(folder, setup);
    second.Select(e.type);
    second.doc->ClearBuffer(kAllMem);
    ASSERT_EQ(second.doc->ReadDevice(kAllMem).count, facts->sizeBytes);
    EXPECT_EQ(memcmp(second.Image(), image.data(), image.size()), 0);
    // One changed byte in the image is found.
    second.Image()[facts->sizeBytes - 1] ^= 0x01;
    EXPECT_EQ(second.doc->VerifyDevice(kAllMem).Code(), E2ERR_VERIFYFAILED);
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, RoundTrip, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                           std::string name = info.param.part;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

using SpiDrivers = SimFolder;

TEST_F(SpiDrivers, EachFamilyHasItsDriverAndEngine) {
  SimSetup setup;
  SimRun run(folder, setup);
  run.Select(0x060004);
  EXPECT_NE(dynamic_cast<At250xx*>(run.doc->GetCurrentDevice()), nullptr);
  EXPECT_EQ(dynamic_cast<At25xxx*>(run.doc->GetCurrentDevice()), nullptr);
  EXPECT_EQ(run.doc->GetCurrentDevice()->GetBus(), run.Small());
  run.Select(0x090080);
  EXPECT_NE(dynamic_cast<At25xxx*>(run.doc->GetCurrentDevice()), nullptr);
  EXPECT_EQ(run.doc->GetCurrentDevice()->GetBus(), run.Big());
  EXPECT_EQ(run.doc->GetCurrentDevice()->BankRollOverDetect(1), 4);
}

TEST_F(SpiDrivers, WithoutProgramMemoryOnlyTheSizeIsAnswered) {
  const std::vector<uint8_t> content = RandomBytes(512, 7);
  PutChipMemory("25040", content);
  SimSetup setup;
  setup.part = "25040";
  SimRun run(folder, setup);
  run.Select(0x060004);
  memset(run.Image(), 0x5A, 512);
  Device* driver = run.doc->GetCurrentDevice();
  ASSERT_EQ(run.app->OpenBusSession(driver->GetBus()).Value(), 0);
  EXPECT_EQ(driver->Read(0, kDataMem), 512);
  EXPECT_EQ(run.Image()[0], 0x5A) << "the image is left alone";
  EXPECT_EQ(driver->Write(0, kDataMem), 512);
  EXPECT_EQ(driver->Verify(kDataMem), 1);
  run.app->CloseBusSession();
  EXPECT_EQ(ChipMemory("25040"), content) << "nothing written";
}

TEST_F(SpiDrivers, EraseIsNotSupported) {
  SimSetup setup;
  setup.part = "25080";
  SimRun run(folder, setup);
  for (int32_t type : {0x060001, 0x090004}) {
    run.Select(type);
    EXPECT_EQ(run.doc->EraseDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED) << std::hex << type;
  }
}

TEST_F(SpiDrivers, ProgressRunsToTheEndOfEveryTransfer) {
  SimSetup setup;
  setup.part = "25010";
  SimRun run(folder, setup);
  run.Select(0x060001);
  std::vector<int> seen;
  run.gui.OnPendingEvents([&] { seen.push_back(run.Small()->GetLastPercent()); });
  memset(run.Image(), 0x00, 128);
  ASSERT_EQ(run.doc->WriteDevice(kAllMem).count, 128);
  EXPECT_GE(run.Small()->GetLastPercent(), 95) << "the bar moves in steps of five";
  EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }), 5);
}

TEST_F(SpiDrivers, AbortStopsEitherEngineWithUserAbort) {
  struct Case {
    int32_t type;
    const char* part;
    bool write;
  };
  const Case cases[] = {{0x060001, "25010", true}, {0x060001, "25010", false},
                        {0x090004, "25080", true}, {0x090004, "25080", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << (c.write ? " write" : " read"));
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(c.type);
    const int size = run.doc->GetSize();
    memset(run.Image(), 0x00, static_cast<size_t>(size));
    int reports = 0;
    run.gui.OnPendingEvents([&] {
      if (++reports == 4) run.app->RequestAbort();
    });
    EXPECT_EQ((c.write ? run.doc->WriteDevice(kAllMem) : run.doc->ReadDevice(kAllMem)).result.Code(), E2ERR_USERABORT);
    if (c.write) {
      const std::vector<uint8_t> chip = ChipMemory(c.part);
      ASSERT_EQ(chip.size(), static_cast<size_t>(size));
      const int written = static_cast<int>(std::count(chip.begin(), chip.end(), 0x00));
      EXPECT_GT(written, 0);
      EXPECT_LT(written, size);
    }
  }
}

TEST_F(SpiDrivers, AChipThatStaysBusyIsAWriteTimeout) {
  for (const auto& [type, part] : {std::pair{0x060001, ""}, std::pair{0x090004, ""},
                                   std::pair{0x060001, "25010"}, std::pair{0x090004, "25080"}}) {
    SCOPED_TRACE(testing::Message() << std::hex << type << " '" << part << "'");
    SimSetup setup;
    setup.part = part;               // empty socket: the status reads 0xFF, busy
    setup.writeCycleUs = 1000000000; // a chip whose write cycle never ends
    SimRun run(folder, setup);
    run.Select(type);
    EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_WRITETIMEOUT);
  }
}

TEST_F(SpiDrivers, APageSettingBeyondTheChipsPageIsCaughtByVerification) {
  // The 25LC080A buffers 16 bytes: a 32-byte page wraps over its own start.
  SimSetup setup;
  setup.part = "25LC080A";
  setup.pageWrite = 32;
  SimRun run(folder, setup);
  run.Select(0x090004);
  const std::vector<uint8_t> image = RandomBytes(1024, 9);
  memcpy(run.Image(), image.data(), image.size());
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).count, 1024);
  EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_VERIFYFAILED);
}

TEST_F(SpiDrivers, AnUnusablePageSettingLosesNothing) {
  const std::vector<uint8_t> content = RandomBytes(1024, 10);
  PutChipMemory("25080", content);
  SimSetup setup;
  setup.part = "25080";
  setup.pageWrite = 48;
  SimRun run(folder, setup);
  run.Select(0x090004);
  memset(run.Image(), 0x00, 1024);
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_BADPARAM);
  EXPECT_EQ(ChipMemory("25080"), content);
}

}  // namespace drivers_test
