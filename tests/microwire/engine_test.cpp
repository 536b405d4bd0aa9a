// The Microwire engines' own contract: address widths, organisation, speed
// words, word order and lengths, the ready poll, erase-all, and the X2444
// command stream as a listening chip on the bus sees it.
#include <cstring>

#include "base/errors.h"
#include "tests/harness/pulledboard.h"
#include "sim/simchipregistry.h"
#include "tests/microwire/mwfixture.h"

namespace engine_test {

TEST(MicrowireAddressBits, CountToBits) {
  struct Case {
    int count, bits;
  };
  const Case cases[] = {{0, -1}, {-4, -1}, {1, 1},    {2, 1},     {3, 2},       {64, 6},  {65, 7},
                        {128, 7}, {256, 8}, {2048, 11}, {65536, 16}, {1 << 20, 16}};
  At93cBus bus;
  for (const Case& c : cases) EXPECT_EQ(bus.AddressBitsFor(c.count), c.bits) << c.count;
}

TEST(MicrowireOrganisation, OnlyEightOrSixteen) {
  At93cBus e93;
  X2444Bus x;
  EXPECT_EQ(X2444Bus(8).GetOrganization(), 8);
  EXPECT_EQ(X2444Bus(12).GetOrganization(), 16);
  for (int bits : {12, 0, -8}) {
    e93.SetOrganization(bits);
    x.SetOrganization(bits);
    EXPECT_EQ(e93.GetOrganization(), 16) << bits;
    EXPECT_EQ(x.GetOrganization(), 16) << bits;
  }
  e93.SetOrganization(8);
  x.SetOrganization(8);
  EXPECT_EQ(e93.GetOrganization(), 8);
  EXPECT_EQ(x.GetOrganization(), 8);
}

TEST(MicrowireCommandByte, AddressIsMaskedToFourBits) {
  EXPECT_EQ(X2444Bus::CommandByte(X2444Bus::kRead, 5), 0xAE);
  EXPECT_EQ(X2444Bus::CommandByte(X2444Bus::kStore, X2444Bus::kNoAddress), 0xF9);
  // 8-bit organisation: byte 9 is address 18, of which four bits remain.
  EXPECT_EQ(X2444Bus::CommandByte(X2444Bus::kWrite, 18), 0x93);
}

// A data line that cannot be read is the board's error on an immediate
// board too: never a 0 bit in the data, never ready.
TEST(MicrowireLostBoard, ReadsAndReadyPollsGiveTheBoardsError) {
  uint8_t buffer[64];
  for (int reads : {0, 5, 100}) {
    SCOPED_TRACE(reads);
    PulledBoard board;
    At93cBus e93;
    e93.SetInterface(&board);
    board.reads = reads;
    EXPECT_EQ(e93.ReadBlock(6, buffer, sizeof buffer), E2ERR_BOARDNOTFOUND);
    X2444Bus x;
    x.SetInterface(&board);
    board.reads = reads;
    EXPECT_EQ(x.ReadBlock(0, buffer, 32), E2ERR_BOARDNOTFOUND);
    board.reads = reads;
    EXPECT_EQ(e93.WaitWriteReady(10000), reads ? 0 : E2ERR_BOARDNOTFOUND);
  }
  PulledBoard board;
  At93cBus e93;
  e93.SetInterface(&board);
  EXPECT_EQ(e93.WriteBlock(6, buffer, sizeof buffer), E2ERR_BOARDNOTFOUND);
}

using MicrowireEngine = SimFolder;

TEST_F(MicrowireEngine, SpeedWordGivesTheBitDelayAtEveryReset) {
  SimSetup setup;
  SimRun run(folder, setup);
  const int expected[] = {80, 10, 5, 1, 0};  // VERYSLOW .. TURBO
  for (int slot : {kBusAt93c, kBusX2444, kBusX2444Org8}) {
    BusIO* bus = run.app->GetBus(slot);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->GetBitDelay(), 0) << "before the first reset";
    for (int speed = 0; speed < 5; ++speed) {
      run.app->SetMicroWireBusSpeed(speed);
      run.app->ReadBusSettings();   // a new bus session
      bus->ResetBus();
      EXPECT_EQ(bus->GetBitDelay(), expected[speed]) << slot << " " << speed;
    }
  }
  EXPECT_EQ(run.BusX(kBusX2444Org8)->GetOrganization(), 8);
  EXPECT_EQ(run.BusX(kBusX2444)->GetOrganization(), 16);
}

TEST_F(MicrowireEngine, WordsHighByteFirstAndTheLengthIsKept) {
  const std::vector<uint8_t> content = RandomBytes(128, 3);
  PutChipMemory("93C46", content);
  SimSetup setup;
  setup.part = "93C46";
  SimRun run(folder, setup);
  At93cBus* bus = run.Bus93();
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  std::vector<uint8_t> buf(130, 0x5A);
  EXPECT_EQ(bus->ReadBlock(6, buf.data(), 128), 128);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 128), content);
  EXPECT_EQ(buf[128], 0x5A);
  // An odd length takes the high byte of the last word and nothing beyond.
  buf.assign(8, 0x5A);
  EXPECT_EQ(bus->ReadBlock(0, buf.data(), 3), 3) << "0 keeps the address width";
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 3), std::vector<uint8_t>(content.begin(), content.begin() + 3));
  EXPECT_EQ(buf[3], 0x5A);
  EXPECT_EQ(bus->ReadBlock(17, buf.data(), 2), E2ERR_BADPARAM);
  EXPECT_EQ(bus->ReadBlock(6, nullptr, 2), E2ERR_BADPARAM);
  EXPECT_EQ(bus->WriteBlock(6, buf.data(), -1), E2ERR_BADPARAM);
  EXPECT_EQ(bus->GetAddressBits(), 6);
  run.app->CloseBusSession();
}

// The chip decodes fewer address bits than the field carries: word 128 + n is word n.
TEST_F(MicrowireEngine, UndecodedAddressBitsWrapOnTheChip) {
  const std::vector<uint8_t> content = RandomBytes(256, 5);
  PutChipMemory("93C56", content);
  SimSetup setup;
  setup.part = "93C56";
  SimRun run(folder, setup);
  At93cBus* bus = run.Bus93();
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  bus->Reselect();
  bus->SendInstruction(At93cBus::kRead);
  bus->ShiftOutWord(128 + 5, 8, 0);
  EXPECT_EQ(bus->ShiftInWord(16, 0), content[10] << 8 | content[11]);
  // The clock goes on: the next word follows without a dummy bit.
  EXPECT_EQ(bus->ShiftInWord(16, 0), content[12] << 8 | content[13]);
  run.app->CloseBusSession();
}

// Without EWEN, and after every power-up, the chip takes no write.
TEST_F(MicrowireEngine, ChipIsWriteDisabledUntilEwen) {
  const std::vector<uint8_t> content = RandomBytes(128, 6);
  PutChipMemory("93C46-X8", content);
  SimSetup setup;
  setup.part = "93C46-X8";
  const uint8_t zeros[4] = {};
  {
    SimRun run(folder, setup);
    At93cBus* bus = run.Bus93();
    bus->SetOrganization(8);
    ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
    // A WRITE on its own: the chip ignores it, so DO shows no busy state.
    bus->Reselect();
    bus->SendInstruction(At93cBus::kWrite);
    bus->ShiftOutWord(0, 7, 0);
    bus->ShiftOutWord(0x00, 8, 0);
    EXPECT_EQ(bus->WaitWriteReady(At93cBus::kReadyLimitMs), 0);
    auto* chip = dynamic_cast<Eeprom93CxxChip*>(run.Chip());
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->WriteEnabled());
    // EWEN (1 00 11...) then the write starts a cycle, EWDS closes it again.
    bus->Reselect();
    bus->SendInstruction(At93cBus::kPrefix00);
    bus->ShiftOutWord(0x7F, 7, 0);
    EXPECT_TRUE(chip->WriteEnabled());
    run.app->CloseBusSession();
  }
  EXPECT_EQ(ChipMemory("93C46-X8"), content);
  {
    SimRun run(folder, setup);
    At93cBus* bus = run.Bus93();
    bus->SetOrganization(8);
    ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
    auto* chip = dynamic_cast<Eeprom93CxxChip*>(run.Chip());
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->WriteEnabled()) << "power-up disables writes";
    EXPECT_EQ(bus->WriteBlock(7, zeros, 4), 4);
    EXPECT_FALSE(chip->WriteEnabled()) << "the engine disables writes after a block";
    run.app->CloseBusSession();
  }
  std::vector<uint8_t> expected = content;
  memset(expected.data(), 0, 4);
  EXPECT_EQ(ChipMemory("93C46-X8"), expected);
}

TEST_F(MicrowireEngine, ReadyPollWaitsForTheWriteCycleAndGivesUp) {
  SimSetup setup;
  setup.part = "93C46";
  setup.tickingClock = true;
  setup.busyUs = 2000;
  const uint8_t word[2] = {0x12, 0x34};
  {
    SimRun run(folder, setup);
    At93cBus* bus = run.Bus93();
    ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
    auto* chip = dynamic_cast<Eeprom93CxxChip*>(run.Chip());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(bus->WriteBlock(6, word, 2), 2);
    EXPECT_FALSE(chip->Busy(run.ticking.Now()));
    // Erase all answers once the chip is ready again, so that the end of the
    // session cannot cut the erase short.
    EXPECT_EQ(bus->EraseChip(0), 1);
    EXPECT_FALSE(chip->Busy(run.ticking.Now()));
    run.app->CloseBusSession();
  }
  EXPECT_EQ(ChipMemory("93C46"), std::vector<uint8_t>(128, 0xFF));
  // A cycle longer than the poll: the write answers 0, the erase -10.
  setup.busyUs = 1000000;
  SimRun run(folder, setup);
  At93cBus* bus = run.Bus93();
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  EXPECT_EQ(bus->WriteBlock(6, word, 2), 0);
  run.app->CloseBusSession();
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  EXPECT_EQ(bus->EraseChip(0), E2ERR_WRITETIMEOUT);
  run.app->CloseBusSession();
}

// A chip that only listens: the command byte after each select, as the
// X2444 family reads it (start bit, four address bits, three opcode bits).
class CommandListener : public SimChip {
 public:
  explicit CommandListener(const SimChipContext& c) : SimChip(c) {}
  static std::vector<int>& Log() {
    static std::vector<int> log;
    return log;
  }
  void OnLines(const SimLines& in, const SimLines& before, SimTime) override {
    if (in.reset && !before.reset) bits = -1;
    if (!in.reset || !in.clock || before.clock || bits >= 8) return;
    if (bits < 0) {
      if (!in.data) return;
      bits = 0;
      value = 0;
    }
    value = value << 1 | (in.data ? 1 : 0);
    if (++bits == 8) Log().push_back(value);
  }

 private:
  int bits = 8;
  int value = 0;
};

TEST_F(MicrowireEngine, X2444CommandsAndAddresses) {
  SimChipRegistry::Instance().Add("MW-LISTENER", [](const SimChipContext& c) {
    return std::make_unique<CommandListener>(c);
  });
  SimSetup setup;
  setup.part = "MW-LISTENER";
  SimRun run(folder, setup);
  const uint8_t data[32] = {};
  struct Case {
    int slot, length, writes;
    int lastAddress;
  };
  for (const Case& c : {Case{kBusX2444, 32, 16, 15}, Case{kBusX2444Org8, 8, 8, 14}}) {
    SCOPED_TRACE(c.slot);
    X2444Bus* bus = run.BusX(c.slot);
    ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
    CommandListener::Log().clear();
    EXPECT_EQ(bus->WriteBlock(0, data, c.length), c.length);
    std::vector<int> expected = {X2444Bus::CommandByte(X2444Bus::kRecall, 0xFF),
                                 X2444Bus::CommandByte(X2444Bus::kWren, 0xFF)};
    for (int i = 0; i < c.writes; ++i)
      expected.push_back(X2444Bus::CommandByte(X2444Bus::kWrite, i * c.lastAddress / (c.writes - 1)));
    expected.push_back(X2444Bus::CommandByte(X2444Bus::kStore, 0xFF));
    EXPECT_EQ(CommandListener::Log(), expected);
    run.app->CloseBusSession();
  }
}

}  // namespace engine_test
