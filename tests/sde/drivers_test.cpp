// The Sde2506 and Nvm3060 drivers through the simulated programmer: where
// the image sits in each chip, how the IM-bus engine is set up for each
// size, the write delay settings, verify, erase, abort and bad geometry.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "devices/drivers.h"
#include "base/errors.h"
#include "tests/sde/sdefixture.h"

namespace drivers_test {

struct Chip {
  int32_t type;
  const char* part;
  int size;
};

const Chip kChips[] = {
    {kSde2506Type, "SDE2506", 128},
    {kMda2062Type, "MDA2062", 128},
    {kNvm3060Type, "NVM3060", 512},
};

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The chip file holds the array in address order from the chip's first
// byte (IM-bus address 128 on the MDA2062), so a read that starts anywhere
// else shows up here.
TEST_F(SimFolder, ReadPutsTheArrayInAddressOrderAndSetsUpTheIMBus) {
  struct Case {
    int32_t type;
    const char* part;
    int size;
    int width;
    int status;
  };
  const Case kCases[] = {
      {kMda2062Type, "MDA2062", 128, 8, 14},
      {kNvm3060Type, "NVM3060", 512, 16, 526},
  };
  for (const Case& c : kCases) {
    const std::vector<uint8_t> content = RandomBytes(static_cast<size_t>(c.size), 11);
    PutChipMemory(c.part, content);
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(c.type);
    // Reads and verifies keep the engine's write delay.
    run.IM()->SetWriteDelay(7);
    run.IM()->SetDataWidth(c.width == 8 ? 16 : 8);
    ASSERT_EQ(run.doc->ReadDevice(kAllMem).count, c.size) << c.part;
    EXPECT_EQ(memcmp(run.Image(), content.data(), content.size()), 0) << c.part;
    EXPECT_EQ(run.IM()->GetDataWidth(), c.width) << c.part;
    EXPECT_EQ(run.IM()->GetStatusLocation(), c.status) << c.part;
    EXPECT_EQ(run.IM()->GetIdentMode(), 0) << c.part;
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK) << c.part;
    EXPECT_EQ(run.IM()->GetWriteDelay(), 7) << c.part;
  }
}

TEST_F(SimFolder, ReadOfTheSde2506StartsAtChipAddressZero) {
  const std::vector<uint8_t> content = RandomBytes(128, 12);
  PutChipMemory("SDE2506", content);
  SimSetup setup;
  setup.part = "SDE2506";
  SimRun run(folder, setup);
  run.Select(kSde2506Type);
  ASSERT_EQ(run.doc->ReadDevice(kAllMem).count, 128);
  EXPECT_EQ(memcmp(run.Image(), content.data(), content.size()), 0);
}

TEST_F(SimFolder, VerifyFindsOneChangedByte) {
  for (const Chip& c : kChips) {
    std::vector<uint8_t> content = RandomBytes(static_cast<size_t>(c.size), 13);
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(c.type);
    memcpy(run.Image(), content.data(), content.size());
    content[static_cast<size_t>(c.size) - 1] ^= 0x10;
    PutChipMemory(c.part, content);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_VERIFYFAILED) << c.part;
    EXPECT_EQ(run.doc->VerifyDevice(kDataMem).Code(), E2ERR_OK) << c.part << ": nothing of program memory to compare";
  }
}

TEST_F(SimFolder, EraseIsNotSupported) {
  for (const Chip& c : kChips) {
    const std::vector<uint8_t> content = RandomBytes(static_cast<size_t>(c.size), 14);
    PutChipMemory(c.part, content);
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(c.type);
    EXPECT_EQ(run.doc->EraseDevice(kAllMem).result.Code(), E2ERR_NOTSUPPORTED) << c.part;
    EXPECT_EQ(ChipMemory(c.part), content) << c.part;
  }
}

TEST_F(SimFolder, WithoutProgramMemoryNothingMoves) {
  for (const Chip& c : kChips) {
    PutChipMemory(c.part, std::vector<uint8_t>(static_cast<size_t>(c.size), 0x00));
    SimSetup setup;
    setup.part = c.part;
    SimRun run(folder, setup);
    run.Select(c.type);
    memset(run.Image(), 0xA5, static_cast<size_t>(c.size));
    EXPECT_EQ(run.doc->ReadDevice(kDataMem).count, c.size) << c.part;
    EXPECT_EQ(run.Image()[0], 0xA5) << c.part;
    EXPECT_EQ(run.doc->WriteDevice(kDataMem).count, c.size) << c.part;
    EXPECT_EQ(ChipMemory(c.part), std::vector<uint8_t>(static_cast<size_t>(c.size), 0x00)) << c.part;
  }
}

TEST_F(SimFolder, VerifyWithoutASizeIsABadParameter) {
  const struct {
    int32_t type;
    int driver;
  } kCases[] = {{kSde2506Type, kDrvSde2506}, {kNvm3060Type, kDrvNvm3060}};
  for (const auto& c : kCases) {
    SimRun run(folder, SimSetup{});
    run.Select(c.type);
    run.doc->SetBlockCount(0);
    EXPECT_EQ(run.doc->GetDriver(c.driver)->Verify(kAllMem), E2ERR_BADPARAM);
  }
}

// An abort seen in a progress report ends the transfer short: -26.
TEST_F(SimFolder, AbortEndsAReadOrWriteWithUserAbort) {
  for (const Chip& c : kChips) {
    for (bool write : {false, true}) {
      const std::vector<uint8_t> old = RandomBytes(static_cast<size_t>(c.size), 15);
      PutChipMemory(c.part, old);
      SimSetup setup;
      setup.part = c.part;
      SimRun run(folder, setup);
      run.Select(c.type);
      memset(run.Image(), 0x00, static_cast<size_t>(c.size));
      BusIO* bus = run.app->GetBus(c.type == kSde2506Type ? kBusSde2506 : kBusIM);
      run.gui.OnPendingEvents([&] {
        if (bus->GetLastPercent() >= 20) run.app->RequestAbort();
      });
      const Counted r = write ? run.doc->WriteDevice(kAllMem) : run.doc->ReadDevice(kAllMem);
      EXPECT_EQ(r.result.Code(), E2ERR_USERABORT) << c.part << (write ? " write" : " read");
      if (!write) continue;
      const std::vector<uint8_t> chip = ChipMemory(c.part);
      ASSERT_EQ(chip.size(), old.size());
      const size_t cleared = static_cast<size_t>(std::count(chip.begin(), chip.end(), 0x00));
      EXPECT_GT(cleared, 0u) << c.part;
      EXPECT_LT(cleared, old.size() / 2) << c.part << ": the write went on after the abort";
    }
  }
}

// The write reads the delay setting and writes it back, so that a first
// write creates the key; the other chip's key stays untouched.
TEST_F(SimFolder, WriteStoresTheWriteDelaySettingItUses) {
  struct Case {
    int32_t type;
    const char* part;
    const char* key;
    const char* otherKey;
  };
  const Case kCases[] = {
      {kMda2062Type, "MDA2062", "MDAWriteDelay=", "NVMWriteDelay="},
      {kNvm3060Type, "NVM3060", "NVMWriteDelay=", "MDAWriteDelay="},
  };
  for (const Case& c : kCases) {
    std::filesystem::remove(folder + "/korvane.ini");
    SimSetup setup;
    setup.part = c.part;
    setup.mdaWriteDelay = setup.nvmWriteDelay = SimSetup::kKeep;
    SimRun run(folder, setup);
    run.Select(c.type);
    ASSERT_EQ(FileText(folder + "/korvane.ini").find(c.key), std::string::npos);
    // Two 30 ms waits a byte: stop at the first progress report.
    run.app->RequestAbort();
    EXPECT_EQ(run.doc->WriteDevice(kAllMem).result.Code(), E2ERR_USERABORT) << c.part;
    const std::string text = FileText(folder + "/korvane.ini");
    EXPECT_NE(text.find(std::string(c.key) + "30"), std::string::npos) << c.part;
    EXPECT_EQ(text.find(c.otherKey), std::string::npos) << c.part;
    EXPECT_EQ(run.IM()->GetWriteDelay(), 30) << c.part;
  }
}

}  // namespace drivers_test
