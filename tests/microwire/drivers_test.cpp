// The three Microwire drivers through the document on the simulated Serix
// board: size and address width per catalogue type, the organisation each
// driver gives its engine, wrong and missing chips, data-memory-only reads,
// erase, abort, and the X2444 block sizes.
#include <cstring>

#include "devices/at93cxx.h"
#include "devices/drivers.h"
#include "devices/x2444.h"
#include "base/errors.h"
#include "tests/microwire/mwfixture.h"

namespace drivers_test {

using MicrowireDrivers = SimFolder;

TEST_F(MicrowireDrivers, SizeAndAddressWidthOfEveryType) {
  struct Case {
    int32_t type;
    int bytes, addressBits, organization;
  };
  const Case cases[] = {
      {0x040001, 32, 6, 16},   {0x040004, 128, 6, 16},  {0x040008, 256, 8, 16},  {0x040009, 256, 7, 16},
      {0x040010, 512, 8, 16},  {0x040020, 1024, 10, 16}, {0x040040, 2048, 10, 16}, {0x0D0001, 32, 7, 8},
      {0x0D0004, 128, 7, 8},   {0x0D0008, 256, 9, 8},   {0x0D0009, 256, 8, 8},   {0x0D0010, 512, 9, 8},
      {0x0D0020, 1024, 11, 8}, {0x0D0040, 2048, 11, 8},
  };
  // An empty socket: the drivers cannot tell and read whatever DO delivers.
  SimSetup setup;
  SimRun run(folder, setup);
  for (const Case& c : cases) {
    SCOPED_TRACE(GetTypeNameById(c.type));
    run.Select(c.type);
    EXPECT_EQ(run.doc->GetSize(), c.bytes);
    EXPECT_EQ(run.doc->ReadDevice(kAllMem).count, c.bytes);
    EXPECT_EQ(run.Bus93()->GetAddressBits(), c.addressBits);
    EXPECT_EQ(run.Bus93()->GetOrganization(), c.organization) << "set before every operation";
  }
}

TEST_F(MicrowireDrivers, DataMemoryOnlyAnswersTheSizeWithoutATransfer) {
  SimSetup setup;
  setup.part = "93C46";
  SimRun run(folder, setup);
  run.app->SetClearBufferBeforeRead(false);
  run.Select(0x040004);
  memset(run.Image(), 0x5A, 128);
  ASSERT_EQ(run.app->OpenBusSession(run.Bus93()).Value(), 0);
  Device* driver = run.doc->GetCurrentDevice();
  EXPECT_EQ(driver->Read(0, kDataMem), 128);
  EXPECT_EQ(driver->Write(0, kDataMem), 128);
  EXPECT_EQ(driver->Verify(kDataMem), 1);
  run.app->CloseBusSession();
  EXPECT_EQ(std::vector<uint8_t>(run.Image(), run.Image() + 128), std::vector<uint8_t>(128, 0x5A));
  EXPECT_TRUE(ChipMemory("93C46").empty() || ChipMemory("93C46") == std::vector<uint8_t>(128, 0xFF));
}

TEST_F(MicrowireDrivers, VerifyWithoutASizeIsABadParameter) {
  SimSetup setup;
  SimRun run(folder, setup);
  for (int32_t type : {0x040004, 0x0D0004, 0x100002, 0x100001}) {
    SCOPED_TRACE(type);
    run.Select(type);
    run.doc->SetBlockCount(0);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_BADPARAM);
  }
}

// The chip in the other organisation takes the bits differently: what was
// written is not what the driver reads back.
TEST_F(MicrowireDrivers, ChipInTheOtherOrganisationFailsTheVerify) {
  struct Case {
    const char* part;
    int32_t type;
  };
  for (const Case& c : {Case{"93C46", 0x0D0004}, Case{"93C46-X8", 0x040004}, Case{"93C56", 0x040009}}) {
    SCOPED_TRACE(c.part);
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(c.type);
    const std::vector<uint8_t> image = RandomBytes(static_cast<size_t>(run.doc->GetSize()), 11);
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_EQ(run.doc->WriteDevice(kAllMem).count, run.doc->GetSize());
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_VERIFYFAILED);
  }
}

TEST_F(MicrowireDrivers, EraseBlanksA93CxxAndIsNotOfferedByTheNovram) {
  PutChipMemory("93C57-X8", RandomBytes(256, 12));
  SimSetup setup;
  setup.part = "93C57-X8";
  {
    SimRun run(folder, setup);
    run.Select(0x0D0009);
    EXPECT_EQ(run.doc->EraseDevice(kAllMem).count, 1);
  }
  EXPECT_EQ(ChipMemory("93C57-X8"), std::vector<uint8_t>(256, 0xFF));
  const std::vector<uint8_t> content = RandomBytes(32, 13);
  PutChipMemory("X2444", content);
  setup.part = "X2444";
  SimRun run(folder, setup);
  run.Select(0x100002);
  EXPECT_EQ(run.doc->EraseDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(ChipMemory("X2444"), content);
}

// A board that switches the supply off at the end of the session: the erase
// must have finished by then, at the datasheet's erase-all time.
TEST_F(MicrowireDrivers, EraseIsCompleteBeforeTheSupplyGoesOff) {
  PutChipMemory("93C46", RandomBytes(128, 15));
  SimSetup setup;
  setup.part = "93C46";
  setup.interfaceType = kAvrIspApi;
  setup.busyUs = -1;
  {
    SimRun run(folder, setup);
    run.Select(0x040004);
    EXPECT_EQ(run.doc->EraseDevice(kAllMem).count, 1);
  }
  EXPECT_EQ(ChipMemory("93C46"), std::vector<uint8_t>(128, 0xFF));
}

TEST_F(MicrowireDrivers, AbortStopsTheTransferWithUserAbort) {
  PutChipMemory("93C66", std::vector<uint8_t>(512, 0xFF));
  SimSetup setup;
  setup.part = "93C66";
  SimRun run(folder, setup);
  run.Select(0x040010);
  memset(run.Image(), 0x00, 512);
  int pumps = 0;
  run.gui.OnPendingEvents([&] {
    if (++pumps == 20) run.app->RequestAbort();
  });
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_USERABORT);
  run.doc.reset();
  std::vector<uint8_t> chip = ChipMemory("93C66");
  ASSERT_EQ(chip.size(), 512u);
  size_t written = 0;
  while (written < chip.size() && chip[written] == 0x00) ++written;
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, 512u);
  EXPECT_EQ(std::count(chip.begin() + static_cast<long>(written), chip.end(), 0xFF), 512 - static_cast<long>(written))
      << "only a run of words from address 0";
  // A read aborted at its first report still answers the abort.
  SimRun again(folder, setup);
  again.Select(0x040010);
  again.gui.OnPendingEvents([&] { again.app->RequestAbort(); });
  EXPECT_EQ(again.doc->ReadDevice(kAllMem).result.Code(), E2ERR_USERABORT);
  again.gui.OnPendingEvents([] {});
  again.Select(0x100002);
  again.gui.OnPendingEvents([&] { again.app->RequestAbort(); });
  EXPECT_EQ(again.doc->ReadDevice(kAllMem).result.Code(), E2ERR_USERABORT);
}

TEST_F(MicrowireDrivers, WriteThatNeverCompletesAnswersZero) {
  SimSetup setup;
  setup.part = "93C46";
  setup.tickingClock = true;
  setup.busyUs = 1000000;
  SimRun run(folder, setup);
  run.Select(0x040004);
  memset(run.Image(), 0x00, 128);
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_NORESPONSE);
}

TEST_F(MicrowireDrivers, NovramBlockSizeFollowsItsEngine) {
  SimSetup setup;
  SimRun run(folder, setup);
  run.Select(0x100001);
  EXPECT_EQ(run.doc->GetCurrentDevice()->GetBlockSize(), 1);
  EXPECT_EQ(run.doc->GetSize(), 8);
  run.Select(0x100002);
  EXPECT_EQ(run.doc->GetCurrentDevice()->GetBlockSize(), 2);
  EXPECT_EQ(run.doc->GetSize(), 32);
  run.Select(0x100003);
  EXPECT_EQ(run.doc->GetSize(), 32);
  X2444 alone(nullptr, nullptr);
  alone.SetBlockSize(1);
  alone.DefaultBlockSize();
  EXPECT_EQ(alone.GetBlockSize(), 2) << "without an engine";
  X2444Bus org8(8);
  X2444 onOrg8(nullptr, &org8);
  onOrg8.DefaultBlockSize();
  EXPECT_EQ(onOrg8.GetBlockSize(), 1);
}

// The RAM is volatile: words written without STO are gone after a power
// cycle, and a read recalls the EEPROM over what the RAM held.
TEST_F(MicrowireDrivers, NovramKeepsOnlyWhatWasStored) {
  const std::vector<uint8_t> content = RandomBytes(32, 14);
  PutChipMemory("X2444", content);
  SimSetup setup;
  setup.part = "X2444";
  {
    SimRun run(folder, setup);
    X2444Bus* bus = run.BusX();
    ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
    BusInterface* lines = bus->GetInterface();
    lines->SetResetLine(0);
    lines->SetResetLine(1);
    bus->SendCommandByte(X2444Bus::kWren, X2444Bus::kNoAddress);
    lines->SetResetLine(0);
    lines->SetResetLine(1);
    bus->SendCommandByte(X2444Bus::kWrite, 0);
    bus->ShiftOutWord(0x0000, 16, 1);
    lines->SetResetLine(0);
    auto* chip = dynamic_cast<NovramChip*>(run.Chip());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->Ram()[0], 0);
    EXPECT_EQ(chip->Ram()[1], 0);
    uint8_t back[32] = {};
    EXPECT_EQ(bus->ReadBlock(0, back, 32), 32);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 32), content) << "the read recalls first";
    run.app->CloseBusSession();
  }
  EXPECT_EQ(ChipMemory("X2444"), content);
}

}  // namespace drivers_test
