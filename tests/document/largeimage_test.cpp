// Images larger than the shared buffer: a document sized by its chip, the
// file formats and the hex lines on SPI flash images of megabytes.
#include <fstream>
#include <iterator>
#include <random>

#include "tests/harness/answer.h"
#include "catalogue/catalogue.h"
#include "docfixture.h"
#include "base/errors.h"

namespace largeimage_test {

constexpr int kMiB = 1 << 20;

class LargeImageTest : public DocFixture {
 protected:
  // Selects a flash type by name and puts a few marked bytes into its image.
  void SelectFlash(const char* name) {
    const int32_t type = GetTypeFromName(name);
    ASSERT_GE(type, 0) << name;
    doc->SetDeviceType(GetFamily(type), GetSubtype(type));
  }
  void Mark(std::initializer_list<int> offsets) {
    for (int at : offsets) doc->GetBufPtr()[at] = static_cast<uint8_t>(at * 7 + 1);
    marks = offsets;
  }
  void ExpectMarks() {
    const uint8_t* b = doc->GetBufPtr();
    for (int at : marks) EXPECT_EQ(b[at], static_cast<uint8_t>(at * 7 + 1)) << std::hex << at;
    int others = 0;
    for (int i = 0; i < doc->GetBufSize(); ++i)
      if (b[i] != 0xFF && std::find(marks.begin(), marks.end(), i) == marks.end()) ++others;
    EXPECT_EQ(others, 0);
  }
  std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  int SaveAs(const std::string& path, int format) {
    doc->SetImageFileNameOnly(path.c_str());
    doc->SelectFileFormat(format);
    const Counted saved = doc->SaveFile();
    return saved.result.Failed() ? saved.result.Value() : saved.count;
  }
  int LoadFrom(const std::string& path) {
    doc->ClearBuffer(kAllMem);
    doc->SetImageFileNameOnly(path.c_str());
    return Answer(doc->LoadFile());
  }
  std::vector<int> marks;
};

TEST_F(LargeImageTest, TheBufferIsSizedByTheChipAndKeepsDataAChipChangeWouldDrop) {
  EXPECT_EQ(doc->GetBufSize(), kImageBufferSize);
  SelectFlash("W25Q128");
  EXPECT_EQ(doc->GetBufSize(), 16 * kMiB);
  EXPECT_EQ(doc->GetSize(), 16 * kMiB);
  // Grown bytes are erased, like the rest of a fresh image.
  EXPECT_EQ(doc->GetBufPtr()[16 * kMiB - 1], 0xFF);

  // A small chip with erased bytes beyond its buffer gives the memory back.
  doc->SetDeviceType(kFamilyE24xx2, 0x10);
  EXPECT_EQ(doc->GetBufSize(), kImageBufferSize);

  // Data beyond the small chip stays until it is cleared.
  SelectFlash("W25Q64");
  doc->GetBufPtr()[5 * kMiB] = 0x42;
  doc->SetDeviceType(kFamilyE24xx2, 0x10);
  EXPECT_EQ(doc->GetBufSize(), 8 * kMiB);
  EXPECT_EQ(doc->GetSize(), 4096);
  SelectFlash("W25Q64");
  EXPECT_EQ(doc->GetBufPtr()[5 * kMiB], 0x42);
}

TEST_F(LargeImageTest, TextAndRawFormatsCarryTheWholeFlashImage) {
  struct Case {
    const char* chip;
    int format;
    const char* path;
  };
  // Past 1 MiB a HEX file needs linear address records; past 16 MiB an
  // S-record needs four address bytes.
  const Case cases[] = {
      {"W25Q32", kFileIntel, "/flash.hex"},
      {"W25Q256", kFileMotorola, "/flash.s37"},
      {"W25Q32", kFileBin, "/flash.bin"},
      {"W25Q64", kFileE2p, "/flash.e2p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SelectFlash(c.chip);
    doc->ClearBuffer(kAllMem);
    const int size = doc->GetSize();
    Mark({0, 0x10000, 0x100000, 0x123456, size / 2 + 3, size - 1});
    doc->SetBufferValid(true);
    const std::string path = dir + c.path;
    ASSERT_GT(SaveAs(path, c.format), 0);
    // Loaded by a document of a small chip where the file says which chip it
    // is, by one of the right chip otherwise.
    if (c.format == kFileE2p) {
      doc->SetDeviceType(kFamilyE24xx, 1);
      doc->ClearBuffer(kAllMem);
      EXPECT_EQ(doc->GetBufSize(), kImageBufferSize);
    }
    ASSERT_GT(LoadFrom(path), 0);
    EXPECT_EQ(doc->GetDeviceName(), std::string(c.chip));
    EXPECT_EQ(doc->GetLoadSpill().bytes, 0);
    ExpectMarks();
  }
}

TEST_F(LargeImageTest, HexFilePastOneMegabyteUsesLinearAddressRecords) {
  SelectFlash("W25Q32");
  Mark({0x0FFFF0, 0x100000, 0x3FFFFF});
  doc->SetBufferValid(true);
  ASSERT_GT(SaveAs(dir + "/lin.hex", kFileIntel), 0);
  const std::string text = Slurp(dir + "/lin.hex");
  EXPECT_EQ(text.find(":02000002"), std::string::npos);
  EXPECT_NE(text.find(":020000040010EA"), std::string::npos);
  EXPECT_NE(text.find(":02000004003FBB"), std::string::npos);

  // A small image keeps its segment records, as every file before.
  doc->SetDeviceType(kFamilyAt25xxx, 0x80);
  doc->ClearBuffer(kAllMem);
  Mark({0x10000});
  ASSERT_GT(SaveAs(dir + "/seg.hex", kFileIntel), 0);
  EXPECT_NE(Slurp(dir + "/seg.hex").find(":020000021000EC"), std::string::npos);
}

TEST_F(LargeImageTest, FileLargerThanTheChipLoadsItsChipPartAndReportsTheRest) {
  SelectFlash("W25Q16");
  {
    std::ofstream out(dir + "/big.bin", std::ios::binary);
    std::vector<char> bytes(4 * kMiB, '\x5A');
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  doc->SetImageFileNameOnly((dir + "/big.bin").c_str());
  doc->SelectFileFormat(kFileBin);
  ASSERT_GT(doc->LoadFileCurrentFormat().count, 0);
  EXPECT_EQ(doc->GetBufPtr()[2 * kMiB - 1], 0x5A);
  EXPECT_EQ(doc->GetLoadSpill().bytes, 2 * kMiB);
}

TEST_F(LargeImageTest, HexLinesPastTwentyFourBitsKeepTheirColumns) {
  SelectFlash("W25Q256");
  const std::string low = doc->GetHexLine(0xFFFFF, 1);
  const std::string high = doc->GetHexLine(0x100000, 1);
  EXPECT_EQ(low, "  FFFFF0)");
  EXPECT_EQ(high, " 1000000)");
  const std::string whole = doc->GetHexLine(0x1FFFFF, 0);
  EXPECT_EQ(whole.substr(0, 9), " 1FFFFF0)");
  EXPECT_EQ(whole.size(), std::string(doc->GetHexLine(0, 0)).size());
}

TEST(Crc16ArcLongTest, EightBytesAStepMatchesTheBitwiseDefinition) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(1000 + 5);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  auto bitwise = [](const uint8_t* p, size_t n, uint16_t crc) {
    for (size_t i = 0; i < n; ++i) {
      crc ^= p[i];
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
  };
  for (size_t n : {size_t{0}, size_t{7}, size_t{8}, size_t{9}, size_t{1003}})
    EXPECT_EQ(Crc16Arc(data.data(), n, 0x1234), bitwise(data.data(), n, 0x1234)) << n;
}

}  // namespace largeimage_test
