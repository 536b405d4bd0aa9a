// gpasm-built images that fill a part's whole program memory, with its
// configuration word, through the document onto the chip model on the JDM
// board: the load keeps every word, the write verifies, and a second run
// reads back the same image and configuration.
#include <ostream>
#include <algorithm>

#include "tests/pic/picfixture.h"

namespace hexfiles_test {

struct HexCase {
  int32_t type;
  const char* part;
  const char* file;
  int words;       // program memory in words
  int lastWord;    // what the source puts in the last word
  int configWord;  // the source's __config
};

const HexCase kHexCases[] = {
    {kPic16F627, "PIC16F627", "pic16f627.hex", 1024, 0x34A5, 0x3F70},
    {kPic16F628, "PIC16F628", "pic16f628.hex", 2048, 0x34A5, 0x3F70},
    {kPic16F877A, "PIC16F877A", "pic16f877a.hex", 8192, 0x345A, 0x3F32},
    // The last word is the chip's factory calibration, which a write keeps.
    {kPic12C671, "PIC12C671", "pic12c671.hex", 1024, 0x3480, 0x3F64},
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << c.part << " from " << c.file; }

class PicHexFiles : public PicFolder, public ::testing::WithParamInterface<HexCase> {};

TEST_P(PicHexFiles, WholeProgramMemoryWritesVerifiesAndReadsBack) {
  const HexCase& c = GetParam();
  SimSetup setup;
  setup.part = c.part;
  std::vector<uint8_t> loaded;
  uint32_t lock = 0;
  {
    SimRun run(folder, setup);
    run.Select(c.type);
    ASSERT_EQ(run.doc->GetSplit(), 2 * c.words);
    const std::string path = std::string(KORVANE_SOURCE_DIR) + "/tests/pic/fixtures/" + c.file;
    run.doc->SetImageFileName(path.c_str());
    ASSERT_GT(run.doc->LoadFile().count, 0);
    loaded.assign(run.Image(), run.Image() + run.doc->GetSize());
    // Every word is there, up to the last one of the part.
    for (int i = 0; i < c.words; ++i) ASSERT_NE(WordAt(loaded, i), 0xFFFF) << "word " << i;
    EXPECT_EQ(WordAt(loaded, c.words - 1), c.lastWord);
    lock = run.doc->GetLockBits();
    EXPECT_EQ(lock, static_cast<uint32_t>(~c.configWord & 0x3FFF));
    EXPECT_GT(run.doc->WriteDevice(kAllMem).count, 0);
    EXPECT_EQ(run.doc->VerifyDevice(kAllMem).Code(), E2ERR_OK);
  }
  const std::vector<uint8_t> chip = ChipMemory(c.part, "program");
  ASSERT_EQ(chip.size(), static_cast<size_t>(2 * c.words));
  for (int i = 0; i < c.words; ++i) ASSERT_EQ(WordAt(chip, i) & 0x3FFF, WordAt(loaded, i)) << "word " << i;
  SimRun second(folder, setup);
  second.Select(c.type);
  second.doc->ClearBuffer(kAllMem);
  second.doc->SetLockBits(0);
  ASSERT_GT(second.doc->ReadDevice(kAllMem).count, 0);
  // A word of fourteen ones is read back as FF FF, as blank memory is.
  const std::vector<uint8_t> read(second.Image(), second.Image() + loaded.size());
  for (int i = 0; i < c.words; ++i) ASSERT_EQ(WordAt(read, i) & 0x3FFF, WordAt(loaded, i) & 0x3FFF) << "word " << i;
  EXPECT_TRUE(std::equal(loaded.begin() + 2 * c.words, loaded.end(), read.begin() + 2 * c.words)) << "data memory";
  EXPECT_EQ(second.doc->GetLockBits(), lock);
}

INSTANTIATE_TEST_SUITE_P(Parts, PicHexFiles, ::testing::ValuesIn(kHexCases),
                         [](const ::testing::TestParamInfo<HexCase>& info) { return std::string(info.param.part); });

}  // namespace hexfiles_test
