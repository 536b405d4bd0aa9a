// The three small engines on their own: speed words, the IM-bus settings,
// the Sx placeholder, and IM-bus faults with nothing or a worn chip in the
// socket.
#include <cstring>

#include "bus/sxbus.h"
#include "base/errors.h"
#include "tests/sde/sdefixture.h"

namespace engine_test {

TEST_F(SimFolder, SpeedWordsGiveEachEngineItsBitDelay) {
  struct Case {
    int speed;
    int sdeUs;
    int imUs;
  };
  const Case kCases[] = {{0, 100, 80}, {1, 30, 18}, {2, 10, 5}, {3, 5, 3}, {4, 1, 1}};
  SimRun run(folder, SimSetup{});
  for (const Case& c : kCases) {
    run.app->SetSDEBusSpeed(c.speed);
    run.app->SetIMBusSpeed(c.speed);
    run.app->ReadBusSettings();   // a new bus session
    run.Sde()->ApplySpeedSetting();
    run.IM()->ApplySpeedSetting();
    EXPECT_EQ(run.Sde()->GetBitDelay(), c.sdeUs) << "speed " << c.speed;
    EXPECT_EQ(run.IM()->GetBitDelay(), c.imUs) << "speed " << c.speed;
  }
  // The Sx engine has no speed key of its own.
  run.app->GetBus(kBusSx)->ApplySpeedSetting();
  EXPECT_EQ(run.app->GetBus(kBusSx)->GetBitDelay(), 5);
}

TEST(IMBusSettings, DefaultsAndRefusedValues) {
  IMBus im;
  EXPECT_EQ(im.GetStatusLocation(), 526);
  EXPECT_EQ(im.GetIdentMode(), 0);
  EXPECT_EQ(im.GetDataWidth(), 16);
  EXPECT_EQ(im.GetWriteDelay(), 30);
  im.SetDataWidth(8);
  im.SetDataWidth(12);
  EXPECT_EQ(im.GetDataWidth(), 8) << "a width other than 8 or 16 changes nothing";
  im.SetStatusLocation(14);
  im.SetStatusLocation(-1);
  EXPECT_EQ(im.GetStatusLocation(), 14);
  im.SetWriteDelay(-5);
  EXPECT_EQ(im.GetWriteDelay(), -5) << "any delay is kept; 0 or less polls";
}

TEST(SxBusPlaceholder, ReadsZeroPairsAndWritesPairs) {
  SxBus sx;
  EXPECT_EQ(sx.ResetBus(), 0);
  uint8_t buffer[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(sx.ReadBlock(0, buffer, 5), 5);
  const uint8_t expected[5] = {0, 0, 0, 0, 5};
  EXPECT_EQ(memcmp(buffer, expected, 5), 0) << "only whole pairs are filled";
  EXPECT_EQ(sx.WriteBlock(0, buffer, 5), 2);
  EXPECT_EQ(sx.ReadBlock(0, nullptr, -1), E2ERR_BADPARAM);
}

// Nothing answers in an empty socket: the data line reads all ones, so the
// busy bit never clears and no byte reads back.
TEST_F(SimFolder, IMBusWithoutAChip) {
  struct Case {
    int writeDelay;
    int expected;
  };
  const Case kCases[] = {{0, E2ERR_WRITETIMEOUT}, {1, E2ERR_WRITEERROR}};
  for (const Case& c : kCases) {
    SimSetup setup;
    setup.mdaWriteDelay = c.writeDelay;
    SimRun run(folder, setup);
    run.Select(kMda2062Type);
    memset(run.Image(), 0x5A, 128);
    EXPECT_EQ(Answer(run.doc->WriteDevice(kAllMem)), c.expected) << "MDAWriteDelay " << c.writeDelay;
    // A read has nothing to notice: the chip cannot be identified.
    EXPECT_EQ(run.doc->ReadDevice(kAllMem).count, 128);
    EXPECT_EQ(run.Image()[0], 0xFF);
  }
}

// A cell that takes several attempts: the tenth is still in time, after
// that the write fails.
TEST_F(SimFolder, IMBusRetriesAByteUpToTenTimes) {
  struct Case {
    int failingWrites;
    int expected;
  };
  const Case kCases[] = {{0, 128}, {9, 128}, {10, E2ERR_WRITEERROR}};
  for (const Case& c : kCases) {
    SimSetup setup;
    setup.part = "MDA2062";
    SimRun run(folder, setup);
    run.Select(kMda2062Type);
    const std::vector<uint8_t> image = RandomBytes(128, 3);
    memcpy(run.Image(), image.data(), image.size());
    run.Image()[0] = 0x00;
    SetIMBusFailingWrites(c.failingWrites);
    EXPECT_EQ(Answer(run.doc->WriteDevice(kAllMem)), c.expected) << c.failingWrites << " failing writes";
    SetIMBusFailingWrites(0);
  }
}

// The write cycles of the chip run much longer than the bus needs for a
// status poll: with a write delay of 0 the engine must poll them out.
TEST_F(SimFolder, IMBusPollsTheStatusLocationWhenTheDelayIsZero) {
  SimSetup setup;
  setup.part = "NVM3060";
  setup.chipCycleUs = 2000;
  setup.nvmWriteDelay = 0;
  SimRun run(folder, setup);
  run.Select(kNvm3060Type);
  PutChipMemory("NVM3060", RandomBytes(512, 1));
  const std::vector<uint8_t> image = RandomBytes(512, 2);
  memcpy(run.Image(), image.data(), image.size());
  // Every byte runs through two cycles: keep the run short with an abort.
  run.gui.OnPendingEvents([&] {
    if (run.IM()->GetLastPercent() >= 5) run.app->RequestAbort();
  });
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_USERABORT);
  EXPECT_EQ(run.IM()->GetWriteDelay(), 0);
  const std::vector<uint8_t> chip = ChipMemory("NVM3060");
  ASSERT_EQ(chip.size(), 512u);
  int written = 0;
  while (written < 512 && chip[written] == image[written]) ++written;
  EXPECT_GE(written, 512 * 5 / 100) << "bytes before the abort are stored";
  EXPECT_LT(written, 512);
}

// The second identifier set (0x84, 0x85, 0x87) belongs to another chip
// address: the MDA2062 in the socket does not answer it.
TEST_F(SimFolder, IMBusIdentifierSets) {
  PutChipMemory("MDA2062", RandomBytes(128, 21));
  SimSetup setup;
  setup.part = "MDA2062";
  SimRun run(folder, setup);
  run.Select(kMda2062Type);
  ASSERT_EQ(run.doc->OpenDeviceBusSession().Value(), 0);
  IMBus* im = run.IM();
  im->SetDataWidth(8);
  uint8_t buffer[4] = {};
  im->SetIdentMode(1);
  EXPECT_EQ(im->ReadBlock(128, buffer, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), std::vector<uint8_t>(4, 0xFF));
  im->SetIdentMode(0);
  EXPECT_EQ(im->ReadBlock(128, buffer, 4), 4);
  const std::vector<uint8_t> chip = ChipMemory("MDA2062");
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), std::vector<uint8_t>(chip.begin(), chip.begin() + 4));
  run.doc->CloseDeviceBusSession();
}

}  // namespace engine_test
