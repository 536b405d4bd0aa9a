// The native image file through a document: its checks, its versions, and
// saving one memory into an existing file.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/harness/answer.h"
#include "base/errors.h"
#include "files/e2pfilebuf.h"
#include "files/e2pformat.h"
#include "fileutil.h"

namespace e2pfile_test {

using filetest::Doc;
using filetest::ReadBytes;
using filetest::TempDir;

constexpr long kAtmega8 = 0x03001A;    // 8192 flash + 512 EEPROM, split 8192
constexpr long kAtmega16 = 0x030022;
constexpr long k2402 = 0x010001;       // 256 bytes
constexpr long kPic16f84 = 0x050001;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  filetest::WriteText(path, std::string(bytes.begin(), bytes.end()));
}

// A file of the given version, as older writers made it.
std::vector<uint8_t> HandMade(int version, uint32_t type, const std::vector<uint8_t>& data, uint8_t byte8,
                              uint8_t byte9, uint16_t fuseHigh, uint16_t lockHigh, uint32_t split) {
  std::vector<uint8_t> f(kE2pHeaderSize, 0);
  std::memcpy(f.data(), kE2pMagic, 8);
  f[8] = byte8;
  f[9] = byte9;
  for (int i = 0; i < 4; ++i) f[10 + i] = static_cast<uint8_t>(type >> (8 * i));
  for (int i = 0; i < 4; ++i) f[14 + i] = static_cast<uint8_t>(data.size() >> (8 * i));
  f[19] = static_cast<uint8_t>(fuseHigh);
  f[20] = static_cast<uint8_t>(fuseHigh >> 8);
  f[21] = static_cast<uint8_t>(lockHigh);
  f[22] = static_cast<uint8_t>(lockHigh >> 8);
  f[23] = static_cast<uint8_t>(version);
  f[24] = static_cast<uint8_t>(split);
  f[25] = static_cast<uint8_t>(split >> 8);
  f[144] = static_cast<uint8_t>(split >> 16);
  f[145] = static_cast<uint8_t>(split >> 24);
  std::strcpy(reinterpret_cast<char*>(f.data() + 26), "OLD");
  uint16_t dataCrc = Crc16Arc(data.data(), data.size());
  f[148] = static_cast<uint8_t>(dataCrc);
  f[149] = static_cast<uint8_t>(dataCrc >> 8);
  uint16_t headerCrc = Crc16Arc(f.data(), 150);
  f[150] = static_cast<uint8_t>(headerCrc);
  f[151] = static_cast<uint8_t>(headerCrc >> 8);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

class E2pFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.File("image.e2p");

  int Save(Doc& d, int type) {
    d.doc.SetImageFileName(path.c_str());
    const Counted saved = e2pFileBuf(&d.doc).Save(type, 0);
    return saved.result.Failed() ? saved.result.Value() : saved.count;
  }
  int Load(Doc& d, int type) {
    d.doc.SetImageFileName(path.c_str());
    return Answer(e2pFileBuf(&d.doc).Load(type, 0));
  }
};

TEST_F(E2pFileTest, SaveAndLoadKeepTheWholeDocument) {
  Doc a(kAtmega8);
  a.Pattern(8704);
  a.doc.SetLockBits(0xABCDEF);
  a.doc.SetFuseBits(0x123456);
  a.doc.SetDeviceName("ATmega8 on the bench");
  a.doc.SetNote("calibrated 2024");
  a.doc.SetBankRollOver(5);
  ASSERT_EQ(Save(a, 7), 8704);
  EXPECT_EQ(ReadBytes(path).size(), kE2pHeaderSize + 8704);

  Doc b(k2402);
  ASSERT_EQ(Load(b, 7), 8704);
  EXPECT_EQ(b.doc.GetDeviceType(), kAtmega8);
  EXPECT_EQ(b.doc.GetSplit(), 8192);
  EXPECT_EQ(b.doc.GetLockBits(), 0xABCDEFu);
  EXPECT_EQ(b.doc.GetFuseBits(), 0x123456u);
  EXPECT_STREQ(b.doc.GetDeviceName(), "ATmega8 on the bench");
  EXPECT_STREQ(b.doc.GetNote(), "calibrated 2024");
  EXPECT_EQ(b.doc.GetBankRollOver(), 5);
  EXPECT_EQ(b.Image(), a.Image());
  EXPECT_EQ(b.doc.GetCrc(), Crc16Arc(a.Buf(), 8704));
}

TEST_F(E2pFileTest, AnyDamageAfterTheMagicFailsTheCrcAndChangesNothing) {
  Doc a(kAtmega8);
  a.Pattern(8704);
  ASSERT_GT(Save(a, 7), 0);
  const std::vector<uint8_t> good = ReadBytes(path);
  struct Case {
    const char* name;
    size_t at;  // byte to flip; npos appends one
  };
  const Case cases[] = {{"fuse byte", 8},       {"device name", 30}, {"header CRC", 151},
                        {"first data byte", 152}, {"last data byte", good.size() - 1},
                        {"appended byte", std::string::npos}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    if (c.at == std::string::npos)
      bad.push_back(0x00);
    else
      bad[c.at] ^= 0x01;
    WriteBytes(path, bad);
    Doc b(k2402);
    b.doc.SetNote("untouched");
    EXPECT_EQ(Load(b, 7), E2ERR_FILECHECKSUM);
    EXPECT_EQ(b.doc.GetDeviceType(), k2402);
    EXPECT_STREQ(b.doc.GetNote(), "untouched");
    EXPECT_EQ(b.Image(), std::vector<uint8_t>(b.Cap(), 0xFF));
  }
  // Cut short: inside the header (the magic is there) and inside the data.
  WriteBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + 100));
  Doc b(k2402);
  EXPECT_EQ(Load(b, 7), E2ERR_FILECHECKSUM);
  WriteBytes(path, std::vector<uint8_t>(good.begin(), good.end() - 1));
  EXPECT_EQ(Load(b, 7), E2ERR_FILECHECKSUM);
  // Not a native file at all: another format may be tried.
  filetest::WriteText(path, "E2P!Rux");
  EXPECT_EQ(Load(b, 7), E2ERR_BADFILEFORMAT);
  filetest::WriteText(path, ":00000001FF\n");
  EXPECT_EQ(Load(b, 7), E2ERR_BADFILEFORMAT);
}

TEST_F(E2pFileTest, VersionsReadBitsAndSplitTheirOwnWay) {
  struct Case {
    const char* name;
    int version;
    uint32_t type;
    uint32_t lock;
    uint32_t fuse;  // expected; fuse 0xEEEE means left as it was
    int split;
    size_t size;    // the device's
  };
  // Stored: byte8 0x12, byte9 0x34, fuse high 0x5678, lock high 0x9ABC, split 0x00012000.
  const Case cases[] = {
      {"version 0", 0, kAtmega8, 0x34, 0x12, 0x2000, 8704},
      {"version 0 of a PIC16x8x", 0, kPic16f84, 0x3412, 0xEEEE, 0x2000, 2112},
      {"version 1", 1, kAtmega8, 0x9ABC34, 0x567812, 0x2000, 8704},
      {"version 2", 2, kAtmega8, 0x9ABC34, 0x567812, 0x12000, 8704},
      {"a later version reads as 2", 3, kAtmega8, 0x9ABC34, 0x567812, 0x12000, 8704},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, HandMade(c.version, c.type, std::vector<uint8_t>(c.size, 0x5A), 0x12, 0x34, 0x5678, 0x9ABC, 0x12000));
    Doc b(k2402);
    b.doc.SetFuseBits(0xEEEE);
    ASSERT_GT(Load(b, 7), 0);
    EXPECT_EQ(b.doc.GetDeviceType(), c.type);
    EXPECT_EQ(b.doc.GetLockBits(), c.lock);
    EXPECT_EQ(b.doc.GetFuseBits(), c.fuse);
    EXPECT_EQ(b.doc.GetSplit(), c.split);
    EXPECT_STREQ(b.doc.GetDeviceName(), "OLD");
  }
}

TEST_F(E2pFileTest, SavingOneMemoryKeepsTheOtherOfTheExistingFile) {
  Doc a(kAtmega8);
  std::memset(a.Buf(), 0x11, 8192);
  std::memset(a.Buf() + 8192, 0x22, 512);
  ASSERT_GT(Save(a, 7), 0);

  Doc b(kAtmega8);
  std::memset(b.Buf(), 0x33, 8192);
  std::memset(b.Buf() + 8192, 0x44, 512);
  ASSERT_GT(Save(b, 1), 0);  // program memory only

  Doc c(k2402);
  ASSERT_GT(Load(c, 7), 0);
  EXPECT_EQ(c.Buf()[0], 0x33);
  EXPECT_EQ(c.Buf()[8191], 0x33);
  EXPECT_EQ(c.Buf()[8192], 0x22) << "data memory of the old file";
  EXPECT_EQ(c.Buf()[8703], 0x22);

  ASSERT_GT(Save(b, 2), 0);  // now data memory only
  Doc d(k2402);
  ASSERT_GT(Load(d, 7), 0);
  EXPECT_EQ(d.Buf()[0], 0x33);
  EXPECT_EQ(d.Buf()[8192], 0x44);

  // Into a new file (or over a file of another format) the other memory is 0xFF.
  std::remove(path.c_str());
  ASSERT_GT(Save(b, 1), 0);
  Doc e(k2402);
  ASSERT_GT(Load(e, 7), 0);
  EXPECT_EQ(e.Buf()[0], 0x33);
  EXPECT_EQ(e.Buf()[8192], 0xFF);
  filetest::WriteText(path, std::string(20000, 'x'));
  ASSERT_GT(Save(b, 1), 0);
  ASSERT_GT(Load(e, 7), 0);
  EXPECT_EQ(e.Buf()[8192], 0xFF);
}

TEST_F(E2pFileTest, SmallerDeviceOverALargerFileGivesAnExactFile) {
  Doc big(kAtmega16);
  big.Pattern(big.doc.GetImageSize());
  ASSERT_GT(Save(big, 7), 0);
  ASSERT_GT(ReadBytes(path).size(), kE2pHeaderSize + 256);
  Doc small(k2402);
  small.Pattern(256, 9);
  ASSERT_EQ(Save(small, 7), 1);
  EXPECT_EQ(ReadBytes(path).size(), kE2pHeaderSize + 256);
  Doc back(kAtmega8);
  ASSERT_EQ(Load(back, 7), 1);
  EXPECT_EQ(back.doc.GetDeviceType(), k2402);
  EXPECT_TRUE(std::equal(back.Buf(), back.Buf() + 256, small.Buf()));
}

TEST_F(E2pFileTest, LoadTypesCopyTheirPartAndAlwaysApplyTheHeader) {
  std::vector<uint8_t> data(8704);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  struct Case {
    const char* name;
    int loadType;
    uint32_t split;
    long firstCopied, endCopied;
  };
  const Case cases[] = {
      {"program memory", 1, 8192, 0, 8192},
      {"data memory", 2, 8192, 8192, 8704},
      {"data memory with split 0 is everything", 2, 0, 0, 8704},
      {"data memory with split at the size is nothing", 2, 8704, 0, 0},
      {"configuration only copies nothing", 4, 8192, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, HandMade(2, kAtmega8, data, 0, 0x77, 0, 0, c.split));
    Doc b(k2402);
    ASSERT_GT(Load(b, c.loadType), 0);
    EXPECT_EQ(b.doc.GetLockBits(), 0x77u);
    EXPECT_EQ(b.doc.GetSplit(), static_cast<int>(c.split));
    for (long i = 0; i < 8704; ++i)
      ASSERT_EQ(b.Buf()[i], i >= c.firstCopied && i < c.endCopied ? data[i] : 0xFF) << i;
  }
}

TEST_F(E2pFileTest, AutoTypeKeepsTheSizeItWasSavedWith) {
  Doc a(0x010000);  // 24xx auto
  a.doc.SetBlockCount(8);
  a.Pattern(a.doc.GetImageSize());
  int size = a.doc.GetImageSize();
  ASSERT_GT(Save(a, 7), 0);
  Doc b(kAtmega8);
  ASSERT_EQ(Load(b, 7), 8);
  EXPECT_EQ(b.doc.GetImageSize(), size);
  EXPECT_EQ(b.doc.GetDeviceType(), 0x010000);
}

TEST_F(E2pFileTest, NoDeviceSavesNothing) {
  Doc a(k2402);
  a.doc.SetBlockCount(0);
  EXPECT_EQ(Save(a, 7), E2ERR_EMPTYIMAGE);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace e2pfile_test

namespace e2pfile_test {

// Native files that pass their checks but cannot be placed: an unknown
// device, more data than the device it names or the image buffer holds, or
// no data at all. Each fails whatever the name, and the document keeps its
// type and image.
TEST_F(E2pFileTest, FilesThatCannotBePlacedFailAndChangeNothing) {
  struct Case {
    const char* what;
    uint32_t type;
    size_t size;
    int code;
  };
  const Case cases[] = {
      {"unknown family", 0x7F0001, 256, E2ERR_DEVICENOTFOUND},
      {"unknown subtype", 0x017FFF, 256, E2ERR_DEVICENOTFOUND},
      {"larger than the buffer", 0x010001, kImageBufferSize + 1, E2ERR_FILERANGE},
      {"larger than its device", 0x020080, 65536, E2ERR_FILERANGE},   // a 24C256
      {"no image data", 0x010001, 0, E2ERR_FILECHECKSUM},
  };
  for (const Case& c : cases) {
    for (const char* name : {"image.e2p", "image.bin"}) {
      SCOPED_TRACE(std::string(c.what) + " " + name);
      std::string file = dir.File(name);
      WriteBytes(file, HandMade(2, c.type, std::vector<uint8_t>(c.size, 0x5A), 0, 0, 0, 0, 0));
      Doc d(kAtmega8);
      d.Buf()[0] = 0x11;
      d.doc.SetImageFileName(file.c_str());
      EXPECT_EQ(Answer(d.doc.LoadFile()), c.code);
      EXPECT_EQ(d.doc.GetDeviceType(), kAtmega8);
      EXPECT_EQ(d.Buf()[0], 0x11);
      EXPECT_FALSE(d.doc.IsBufferValid());
    }
  }
}

}  // namespace e2pfile_test
