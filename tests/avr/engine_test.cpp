// The AVR engines on their own, in a bus session on the simulated AVR ISP
// board: synchronisation, completion polling and the values that cannot be
// polled, page writes with both completion methods, progress and write errors.
#include <cstring>

#include "bus/avr1200bus.h"
#include "base/errors.h"
#include "tests/avr/avrfixture.h"

namespace engine_test {

class AvrEngine : public AvrFolder {
 protected:
  // Opens a session on the engine of a slot (the session resets the bus once).
  At90sBus* Open(AvrRun& run, int slot) {
    At90sBus* bus = run.Engine(slot);
    EXPECT_NE(bus, nullptr);
    if (bus) EXPECT_EQ(run.app->OpenBusSession(bus).Value(), 0);
    return bus;
  }
};

TEST_F(AvrEngine, ResetFindsTheChipOnlyWhenItEchoes) {
  struct Case {
    const char* part;
    int slot;
    int result;
  };
  const Case cases[] = {
      {"AT90S2313", kBusAt90s, 1},
      // Seven bits out of step after each reset: found by the extra clock pulses.
      {"AT90S2313-SKEW", kBusAt90s, 1},
      {"ATmega8-SKEW", kBusAtMega, 1},
      // Nobody in an empty socket: four reset cycles, then 0.
      {"", kBusAt90s, 0},
      // Its own engine never claims success; the signature is what tells.
      {"AT90S1200", kBusAvr1200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " slot " + std::to_string(c.slot));
    AvrRun run(folder, WithPart(c.part));
    At90sBus* bus = Open(run, c.slot);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->ResetBus(), c.result);
    if (c.part[0] != '\0') {
      EXPECT_EQ(bus->ReadSignature(0), 0x1E) << "in programming mode after the reset";
    }
    run.app->CloseBusSession();
  }
}

TEST_F(AvrEngine, ResetReloadsTheDelaySettings) {
  AvrRun run(folder, WithPart("AT90S2313"));
  At90sBus* bus = run.Engine(kBusAt90s);
  EXPECT_EQ(bus->GetEraseDelay(), 30) << "until the first reset";
  EXPECT_EQ(bus->GetByteWriteDelay(), 10);
  run.app->SetAVREraseDelay(7);
  run.app->SetAVRByteWriteDelay(3);
  ASSERT_EQ(run.app->OpenBusSession(bus).Value(), 0);
  EXPECT_EQ(bus->GetEraseDelay(), 7);
  EXPECT_EQ(bus->GetByteWriteDelay(), 3);
  run.app->CloseBusSession();
}

// A byte still being written reads a busy value. Values that look like it
// cannot be polled and wait the byte write delay instead; all others are
// polled, so a chip slower than that delay is still waited for. The model
// records any instruction that reaches it while it is busy.
TEST_F(AvrEngine, CompletionPolledExceptForUnpollableValues) {
  struct Case {
    const char* what;
    int memory;
    std::vector<uint8_t> data;
    int busyUs;
  };
  std::vector<uint8_t> pollable = RandomBytes(64, 9);
  for (uint8_t& b : pollable)
    if (b == 0x7F || b == 0xFF || b == 0x80 || b == 0x00) b = 0x42;
  const Case cases[] = {
      {"flash 7F", 0, std::vector<uint8_t>(16, 0x7F), 300},
      {"EEPROM 80 7F 00", 1, {0x80, 0x7F, 0x00, 0x80, 0x7F, 0x00, 0x00, 0x80}, 300},
      // Slower than the 1 ms byte write delay: only polling keeps up.
      {"flash, slow chip", 0, pollable, 3000},
      {"EEPROM, slow chip", 1, pollable, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder + "/chips.txt");
    ClearAvrModelRecords();
    AvrSetup setup = WithPart("AT90S2313");
    setup.busyUs = c.busyUs;
    AvrRun run(folder, setup);
    At90sBus* bus = Open(run, kBusAt90s);
    const int n = static_cast<int>(c.data.size());
    EXPECT_EQ(bus->WriteBlock(c.memory, c.data.data(), n), n);
    std::vector<uint8_t> back(c.data.size());
    EXPECT_EQ(bus->ReadBlock(c.memory, back.data(), n), n);
    EXPECT_EQ(back, c.data);
    EXPECT_TRUE(AvrModelViolations().empty()) << AvrModelViolations().front();
    run.app->CloseBusSession();
  }
  SetAvrBusyOverrideUs(kTestBusyUs);
}

TEST_F(AvrEngine, BlankProgramImageWritesNothingAndStillReportsProgress) {
  for (int slot : {kBusAt90s, kBusAtMega}) {
    SCOPED_TRACE(slot);
    AvrRun run(folder, WithPart("ATmega8"));
    At90sBus* bus = Open(run, slot);
    if (auto* paged = dynamic_cast<AtMegaBus*>(bus)) paged->ConfigureFor(*FindDeviceEntry(avr::kAtMega8));
    const std::vector<uint8_t> blank(1024, 0xFF);
    EXPECT_EQ(bus->WriteBlock(0, blank.data(), 1024), 1024);
    EXPECT_EQ(bus->GetLastPercent(), 100);
    EXPECT_EQ(run.app->GetProgrammedAddress(), 0);
    run.app->CloseBusSession();
  }
  EXPECT_TRUE(AvrModelEvents().empty());
}

// Pages of 256 bytes on the ATmega128, completed by polling the first byte
// that is not blank, or by the fixed page write delay.
TEST_F(AvrEngine, PageWritesWithBothCompletionMethods) {
  for (int poll : {1, 0}) {
    SCOPED_TRACE(poll);
    std::filesystem::remove(folder + "/chips.txt");
    ClearAvrModelRecords();
    AvrRun run(folder, WithPart("ATmega128"));
    auto* bus = dynamic_cast<AtMegaBus*>(Open(run, kBusAtMega));
    ASSERT_NE(bus, nullptr);
    bus->SetPageSize(256);
    bus->SetPollPage(poll);
    std::vector<uint8_t> image(1024, 0xFF);
    const std::vector<uint8_t> code = RandomBytes(600, 128);
    std::copy(code.begin(), code.begin() + 200, image.begin() + 20);    // page 0 starts blank
    std::copy(code.begin() + 200, code.end(), image.begin() + 512);     // pages 2 and 3; page 1 blank
    EXPECT_EQ(bus->WriteBlock(0, image.data(), 1024), 1024);
    EXPECT_EQ(AvrModelEvents(), (std::vector<std::string>{"page 00000", "page 00200", "page 00300"}));
    EXPECT_EQ(run.app->GetProgrammedAddress(), 911);
    std::vector<uint8_t> back(1024);
    EXPECT_EQ(bus->ReadBlock(0, back.data(), 1024), 1024);
    EXPECT_EQ(back, image);
    run.app->CloseBusSession();
  }
}

TEST_F(AvrEngine, PageLoadedWithAShortCountIsPaddedBlank) {
  AvrRun run(folder, WithPart("ATmega8"));
  auto* bus = dynamic_cast<AtMegaBus*>(Open(run, kBusAtMega));
  ASSERT_NE(bus, nullptr);
  bus->ConfigureFor(*FindDeviceEntry(avr::kAtMega8));
  // The engine reads only the 70 bytes it was given: the rest of the second page is blank.
  std::vector<uint8_t> data(128, 0x00);
  EXPECT_EQ(bus->WriteBlock(0, data.data(), 70), 128) << "whole pages";
  std::vector<uint8_t> back(128);
  EXPECT_EQ(bus->ReadBlock(0, back.data(), 128), 128);
  EXPECT_TRUE(std::all_of(back.begin(), back.begin() + 70, [](uint8_t b) { return b == 0x00; }));
  EXPECT_TRUE(std::all_of(back.begin() + 70, back.end(), [](uint8_t b) { return b == 0xFF; }));
  run.app->CloseBusSession();
}

// Flash only clears bits: a byte over a programmed one never reads back.
TEST_F(AvrEngine, ByteThatDoesNotProgramIsAWriteError) {
  AvrRun run(folder, WithPart("AT90S2313"));
  At90sBus* bus = Open(run, kBusAt90s);
  const uint8_t first[] = {0x12, 0x34};
  const uint8_t second[] = {0x12, 0x35};
  EXPECT_EQ(bus->WriteBlock(0, first, 2), 2);
  EXPECT_EQ(bus->WriteBlock(0, second, 2), E2ERR_WRITEERROR);
  run.app->CloseBusSession();
}

}  // namespace engine_test
