// Every catalogue entry of the two families against its chip model on the
// simulated Serix board: write a random image, verify it, and read it back in
// a second run of the program. The chip file must hold the image byte for
// byte, so a driver and a model that agree on a wrong mapping cannot pass.
#include <chrono>
#include <cstring>

#include "tests/sde/sdefixture.h"

namespace roundtrip_test {

struct Entry {
  int32_t type;
  const char* part;
  int size;
  int interfaceType;
};

const Entry kEntries[] = {
    {kSde2506Type, "SDE2506", 128, kSerixApi},
    {kMda2062Type, "MDA2062", 128, kSerixApi},
    {kNvm3060Type, "NVM3060", 512, kSerixApi},
    // A board with its own supply switch: CE low no longer runs on a held-up supply.
    {kSde2506Type, "SDE2506", 128, kAvrIspApi},
    {kMda2062Type, "MDA2062", 128, kAvrIspApi},
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.part << " on interface " << e.interfaceType; }

class RoundTrip : public SimFolder, public ::testing::WithParamInterface<Entry> {};

TEST_P(RoundTrip, WriteVerifyAndReadBackInASecondRun) {
  const Entry& e = GetParam();
  SimSetup setup;
  setup.part = e.part;
  setup.interfaceType = e.interfaceType;
  // An old content in every cell: a byte that is not erased first keeps bits of it.
  PutChipMemory(e.part, RandomBytes(static_cast<size_t>(e.size), 99));
  std::vector<uint8_t> image;
  {
    SimRun run(folder, setup);
    run.Select(e.type);
    ASSERT_EQ(run.doc->GetSize(), e.size);
    image = RandomBytes(static_cast<size_t>(e.size), static_cast<unsigned>(e.type));
    image[0] = 0x00;   // every bit of one byte programmed
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_EQ(run.doc->WriteDevice(kAllMem).count, e.size);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
  }
  EXPECT_EQ(ChipMemory(e.part), image) << "the chip does not hold the image";
  {
    SimRun second(folder, setup);
    second.Select(e.type);
    second.doc->ClearBuffer(kAllMem);
    ASSERT_EQ(second.doc->ReadDevice(kAllMem).count, e.size);
    EXPECT_EQ(memcmp(second.Image(), image.data(), image.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, RoundTrip, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                           return std::string(info.param.part) +
                                  (info.param.interfaceType == kSerixApi ? "_Serix" : "_AvrIsp");
                         });

// The engine's own 15 ms waits against the chip's datasheet cycles: two
// cycles per byte, so the whole chip cannot take less than 128 x 30 ms.
TEST_F(SimFolder, Sde2506AtDatasheetTimesTakesTwoFullCyclesPerByte) {
  SimSetup setup;
  setup.part = "SDE2506";
  setup.chipCycleUs = -1;
  setup.sdeCycleWaitUs = -1;
  PutChipMemory("SDE2506", RandomBytes(128, 99));
  SimRun run(folder, setup);
  run.Select(kSde2506Type);
  const std::vector<uint8_t> image = RandomBytes(128, 7);
  memcpy(run.Image(), image.data(), image.size());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run.doc->WriteDevice(kAllMem).count, 128);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(128 * 30));
  EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
  EXPECT_EQ(ChipMemory("SDE2506"), image);
}

}  // namespace roundtrip_test
