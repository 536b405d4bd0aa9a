// The I2C engine's own contract on the simulated Serix board: speed words,
// the bus test, addresses nobody answers, and reads of one byte.
#include "base/errors.h"
#include "tests/i2c/i2cfixture.h"

namespace engine_test {

using I2CEngine = SimFolder;

TEST_F(I2CEngine, SpeedWordGivesTheBitDelayAtEveryReset) {
  SimSetup setup;
  SimRun run(folder, setup);
  I2CBus* bus = run.Bus();
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->GetBitDelay(), 0) << "before the first reset";
  const int expected[] = {100, 20, 5, 2, 0};  // VERYSLOW .. TURBO
  for (int speed = 0; speed < 5; ++speed) {
    run.app->SetI2CBusSpeed(speed);
    run.app->ReadBusSettings();   // a new bus session
    bus->ResetBus();
    EXPECT_EQ(bus->GetBitDelay(), expected[speed]) << speed;
  }
}

TEST_F(I2CEngine, TestBusAcceptsABusWithoutDevice) {
  for (const char* part : {"", "24C02"}) {
    SCOPED_TRACE(part);
    SimSetup setup;
    setup.part = part;
    SimRun run(folder, setup);
    EXPECT_EQ(run.Bus()->TestBus(1), 0);
    EXPECT_FALSE(run.app->GetCurrentInterface()->IsOpen()) << "the port test closes what it opened";
  }
  // No board on the port at all: the interface's own error.
  SimSetup setup;
  setup.device = "/nonexistent/tty";
  SimRun run(folder, setup);
  EXPECT_EQ(run.Bus()->TestBus(1), E2ERR_PORTNOTAVAILABLE);
}

TEST_F(I2CEngine, AddressesAndCounts) {
  std::vector<uint8_t> content = RandomBytes(256, 4);
  PutChipMemory("24C02", content);
  SimSetup setup;
  setup.part = "24C02";
  SimRun run(folder, setup);
  I2CBus* bus = run.Bus();
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  bus->TakeError();
  uint8_t buf[4] = {};
  // Nobody at 0xA2: no count, missing device.
  EXPECT_EQ(bus->ReadBlock(0xA2, buf, 1), 0);
  EXPECT_EQ(bus->TakeError(), E2ERR_DEVICEMISSING);
  const uint8_t word = 0x20;
  EXPECT_EQ(bus->WriteBlock(0xA2, &word, 1), 0);
  EXPECT_EQ(bus->TakeError(), E2ERR_DEVICEMISSING);
  // A random read of one byte, then of four: the address sets the counter.
  EXPECT_EQ(bus->WriteBytes(0xA0, &word, 1), 1);
  EXPECT_EQ(bus->ReadBlock(0xA0, buf, 1), 1);
  EXPECT_EQ(buf[0], content[0x20]);
  EXPECT_EQ(bus->ReadBlock(0xA0, buf, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), std::vector<uint8_t>(content.begin() + 0x21, content.begin() + 0x25));
  EXPECT_EQ(bus->TakeError(), 0);
  // The address byte goes out as given: a read address on a write is cleared.
  EXPECT_EQ(bus->WriteBytes(0xA1, &word, 1), 1);
  EXPECT_EQ(bus->FinishTransfer(), 0);
  run.app->CloseBusSession();
}

TEST_F(I2CEngine, SequentialReadRollsOverAtTheEndOfTheArray) {
  std::vector<uint8_t> content = RandomBytes(8192, 8);
  PutChipMemory("24C64", content);
  SimSetup setup;
  setup.part = "24C64";
  SimRun run(folder, setup);
  I2CBus* bus = run.Bus();
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  const uint8_t word[2] = {0x1F, 0xFE};
  ASSERT_EQ(bus->WriteBytes(0xA0, word, 2), 2);
  uint8_t buf[4] = {};
  ASSERT_EQ(bus->ReadBlock(0xA0, buf, 4), 4);
  EXPECT_EQ(buf[0], content[8190]);
  EXPECT_EQ(buf[1], content[8191]);
  EXPECT_EQ(buf[2], content[0]);
  EXPECT_EQ(buf[3], content[1]);
  run.app->CloseBusSession();
}

TEST_F(I2CEngine, PageWriteWrapsInsideThePageAndPollingWaitsForTheWriteCycle) {
  SimSetup setup;
  setup.part = "24C02";
  setup.writeCycleUs = 3000;
  setup.tickingClock = true;
  SimRun run(folder, setup);
  I2CBus* bus = run.Bus();
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  // Ten bytes from address 6 of an 8-byte page: 6, 7, then 0..7 of the same page.
  uint8_t page[11] = {0x06};
  for (int i = 1; i <= 10; ++i) page[i] = static_cast<uint8_t>(0x10 + i);
  ASSERT_EQ(bus->WriteBlock(0xA0, page, 11), 11);
  uint8_t byte = 0;
  int unanswered = 0;
  while (bus->ReadBlock(0xA0, &byte, 1) != 1 && unanswered < 1000) {
    EXPECT_EQ(bus->TakeError(), E2ERR_DEVICEMISSING);
    ++unanswered;
  }
  EXPECT_GT(unanswered, 0) << "the chip answered during its write cycle";
  EXPECT_LT(unanswered, 1000);
  run.app->CloseBusSession();
  const std::vector<uint8_t> chip = ChipMemory("24C02");
  const uint8_t expected[8] = {0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A};
  EXPECT_EQ(std::vector<uint8_t>(chip.begin(), chip.begin() + 8), std::vector<uint8_t>(expected, expected + 8));
  EXPECT_EQ(chip[8], 0xFF) << "the write left its page";
}

}  // namespace engine_test
