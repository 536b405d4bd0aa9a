// Each PIC driver against its chip model on the simulated JDM board: write a
// random image with its configuration word, verify it, and read it back in a
// second run of the program. The chip file must hold the image, so a driver
// and a model that agree on a wrong layout cannot pass.
#include <ostream>
#include <cstring>

#include "tests/pic/picfixture.h"

namespace roundtrip_test {

struct Entry {
  int32_t type;
  const char* part;
  int words;
  int dataBytes;
  int mask;          // program word width
  uint32_t lock;     // document lock value written and read back
};

// All at the default polarity: one setting serves every PIC family on the board.
const Entry kEntries[] = {
    {kPic16x84, "PIC16F84", 1024, 64, 0x3FFF, 0x0005},
    {kPic16x83, "PIC16F83", 512, 64, 0x3FFF, 0x0009},
    {kPic16F84A, "PIC16F84A", 1024, 64, 0x3FFF, 0x0002},
    {kPic16F627, "PIC16F627", 1024, 128, 0x3FFF, 0x0009},
    {kPic16F628, "PIC16F628", 2048, 128, 0x3FFF, 0x0009},
    {kPic16F873A, "PIC16F873A", 4096, 128, 0x3FFF, 0x0082},
    {kPic16F877A, "PIC16F877A", 8192, 256, 0x3FFF, 0x0081},
    {kPic12C508, "PIC12C508", 512, 0, 0x0FFF, 0x0004},
    {kPic12C671, "PIC12C671", 1024, 0, 0x3FFF, 0x0090},
    {kPic12C672, "PIC12C672", 2048, 0, 0x3FFF, 0x0008},
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.part; }

class PicRoundTrip : public PicFolder, public ::testing::WithParamInterface<Entry> {};

TEST_P(PicRoundTrip, WriteVerifyAndReadBackInASecondRun) {
  const Entry& e = GetParam();
  const bool pic12 = GetFamily(e.type) == kFamilyPic125xx;
  SimSetup setup;
  setup.part = e.part;
  std::vector<uint8_t> prog = RandomWords(e.words, e.mask, static_cast<unsigned>(e.type));
  std::vector<uint8_t> data = RandomBytes(static_cast<size_t>(e.dataBytes), 7);
  {
    SimRun run(folder, setup);
    run.Select(e.type);
    ASSERT_EQ(run.doc->GetSize(), 2 * e.words + e.dataBytes);
    memcpy(run.Image(), prog.data(), prog.size());
    if (!data.empty()) memcpy(run.Image() + prog.size(), data.data(), data.size());
    run.doc->SetLockBits(e.lock);
    EXPECT_GT(run.doc->WriteDevice(kAllMem).count, 0);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
  }
  std::vector<uint8_t> chipProg = ChipMemory(e.part, "program");
  ASSERT_GE(chipProg.size(), prog.size());
  // Blank words are stored as FF FF in the image, as 14 or 12 ones in the chip.
  const int mask = e.mask;
  const int compared = pic12 ? e.words - 1 : e.words;   // the PIC12 keeps its calibration word
  for (int i = 0; i < compared; ++i)
    ASSERT_EQ(WordAt(chipProg, i) & mask, WordAt(prog, i) & mask) << "word " << i;
  if (!pic12) EXPECT_EQ(ChipMemory(e.part, "data"), data);
  {
    SimRun second(folder, setup);
    second.Select(e.type);
    second.doc->ClearBuffer(kAllMem);
    second.doc->SetLockBits(0);
    ASSERT_GT(second.doc->ReadDevice(kAllMem).count, 0);
    EXPECT_EQ(memcmp(second.Image(), prog.data(), 2 * compared), 0);
    if (!data.empty()) EXPECT_EQ(memcmp(second.Image() + prog.size(), data.data(), data.size()), 0);
    EXPECT_EQ(second.doc->GetLockBits(), e.lock);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, PicRoundTrip, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry>& info) { return std::string(info.param.part); });

}  // namespace roundtrip_test
