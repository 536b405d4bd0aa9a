// Every Microwire entry of the catalogue against its chip model on the
// simulated Serix board: write a random image, verify it, and read it back in
// a second run over the same chip file. The chip file itself must hold the
// image (16-bit words high byte first), so a driver and a model that agree on
// a wrong mapping cannot pass.
#include <ostream>
#include <cstring>

#include "tests/microwire/mwfixture.h"

namespace roundtrip_test {

struct Entry {
  int32_t type;
  const char* part;
};

const Entry kEntries[] = {
    {0x040001, "93C06"},    {0x040004, "93C46"},    {0x040008, "93C56"},    {0x040009, "93C57"},
    {0x040010, "93C66"},    {0x040020, "93C76"},    {0x040040, "93C86"},    {0x0D0001, "93C06-X8"},
    {0x0D0004, "93C46-X8"}, {0x0D0008, "93C56-X8"}, {0x0D0009, "93C57-X8"}, {0x0D0010, "93C66-X8"},
    {0x0D0020, "93C76-X8"}, {0x0D0040, "93C86-X8"}, {0x100001, "S2430"},    {0x100002, "X2444"},
    {0x100003, "X2445"},
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.part; }

class RoundTrip : public SimFolder, public ::testing::WithParamInterface<Entry> {};

TEST_P(RoundTrip, WriteVerifyAndReadBackInASecondRun) {
  const Entry& e = GetParam();
  const MicrowireChipFacts* facts = FindMicrowireChip(e.part);
  ASSERT_NE(facts, nullptr);
  const int bytes = facts->words * facts->wordBits / 8;
  SimSetup setup;
  setup.part = e.part;
  std::vector<uint8_t> image;
  {
    SimRun run(folder, setup);
    run.Select(e.type);
    ASSERT_EQ(run.doc->GetSize(), bytes) << GetTypeNameById(e.type);
    image = RandomBytes(static_cast<size_t>(bytes), static_cast<unsigned>(e.type));
    memcpy(run.Image(), image.data(), image.size());
    EXPECT_EQ(run.doc->WriteDevice(kAllMem).count, bytes);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
  }
  EXPECT_EQ(ChipMemory(e.part), image) << "the chip does not hold the image";
  {
    SimRun second(folder, setup);
    second.Select(e.type);
    second.doc->ClearBuffer(kAllMem);
    ASSERT_EQ(second.doc->ReadDevice(kAllMem).count, bytes);
    EXPECT_EQ(memcmp(second.Image(), image.data(), image.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, RoundTrip, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                           std::string name = info.param.part;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace roundtrip_test
