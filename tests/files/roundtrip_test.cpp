// Every format round-trips every family through the document; a name that
// claims a format is loaded by that format or fails with its answer; data
// beyond the memory loaded is left out and counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "tests/harness/answer.h"
#include "base/errors.h"
#include "files/e2pformat.h"
#include "fileutil.h"

namespace roundtrip_test {

using filetest::Doc;
using filetest::TempDir;
using filetest::WriteText;

constexpr long kAtmega8 = 0x03001A;  // 8192 flash + 512 EEPROM
constexpr long k24256 = 0x020080;    // 32 KiB

struct Family {
  const char* name;
  long type;
  uint32_t lock;  // carried by the formats that carry it
};
const Family kFamilies[] = {
    {"I2C EEPROM 2402", 0x010001, 0},      {"I2C EEPROM 24256", k24256, 0}, {"AVR ATmega8", kAtmega8, 0},
    {"Microwire 9306", 0x040001, 0},       {"SPI 25080", 0x090004, 0},       {"PIC16F84A", 0x0B0001, 0x000E},
    {"PIC16X84", 0x050001, 0x000E},         {"PIC12C508", 0x0E0004, 0x0FF0},
};
struct Format {
  int id;
  const char* extension;
  // False for raw binary and CSM; the round trip then leaves the lock bits unchecked.
  bool carriesConfig;
};
const Format kFormats[] = {{kFileE2p, ".e2p", true},
                           {kFileIntel, ".hex", true},
                           {kFileMotorola, ".s19", true},
                           {kFileBin, ".bin", false},
                           {kFileCsm, ".csm", false}};

TEST(RoundTrip, EveryFormatGivesEveryFamilyItsImageBack) {
  TempDir dir;
  for (const Family& fam : kFamilies) {
    for (const Format& fmt : kFormats) {
      SCOPED_TRACE(std::string(fam.name) + " " + fmt.extension);
      Doc a(fam.type);
      const int size = a.doc.GetImageSize();
      a.Pattern(size);
      std::memset(a.Buf() + 32, 0xFF, 48);  // erased stretches are left out of text files
      a.Buf()[size - 1] = 0xFF;
      a.doc.SetLockBits(fam.lock);
      std::string path = dir.File(std::string("image") + fmt.extension);
      a.doc.SetImageFileName(path.c_str());
      a.doc.SelectFileFormat(fmt.id);
      ASSERT_GT(a.doc.SaveFile().count, 0);

      Doc b(fam.type);
      b.doc.SetImageFileName(path.c_str());
      ASSERT_GT(b.doc.LoadFile().count, 0);
      EXPECT_EQ(b.doc.GetFileFormat(), fmt.id);
      EXPECT_EQ(b.doc.GetLoadSpill().bytes, 0);
      EXPECT_EQ(0, std::memcmp(a.Buf(), b.Buf(), static_cast<size_t>(size)));
      if (fmt.carriesConfig) EXPECT_EQ(b.doc.GetLockBits(), fam.lock);
      EXPECT_EQ(b.doc.GetCrc(), Crc16Arc(a.Buf(), static_cast<size_t>(size)));
    }
  }
}

const std::string kHtml = "<html><body><h1>404 Not Found</h1></body></html>\n";

TEST(Detection, ANameThatClaimsAFormatIsNeverLoadedAsRawBinary) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    int result;  // > 0 loads, else the code
    int format;  // selected afterwards (native before)
  };
  const Case cases[] = {
      {"fw.hex", kHtml, E2ERR_BADFILEFORMAT, kFileE2p},
      {"FW.IHX", kHtml, E2ERR_BADFILEFORMAT, kFileE2p},
      {"colon.hex", ":", E2ERR_BADFILEFORMAT, kFileE2p},
      {"lying.s19", "S1FF00004242\n", E2ERR_BADFILEFORMAT, kFileE2p},
      {"page.srec", kHtml, E2ERR_BADFILEFORMAT, kFileE2p},
      {"page.mot", kHtml, E2ERR_BADFILEFORMAT, kFileE2p},
      {"noheader.csm", "0 42\n1 43\n", E2ERR_BADFILEFORMAT, kFileE2p},
      {"raw.e2p", kHtml, E2ERR_BADFILEFORMAT, kFileE2p},
      // The reader the name points to gives its reason and its line.
      {"bad.hex", ":0100000042BD\n:0100010043BC\n", E2ERR_FILECHECKSUM, kFileE2p},
      // The real format is still found whatever the name says.
      {"srec.hex", "S104000042B9\n", 1, kFileMotorola},
      {"hex.csm", ":0100000042BD\n", 1, kFileIntel},
      // Names that claim no text format may be anything.
      {"fw.bin", kHtml, 1, kFileBin},
      {"fw.txt", kHtml, 1, kFileBin},
      {"fw", kHtml, 1, kFileBin},
      {"dir.hex/fw", kHtml, 1, kFileBin},
  };
  std::filesystem::create_directory(dir.File("dir.hex"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(c.name);
    WriteText(path, c.text);
    Doc d(0x010001);
    d.Buf()[0] = 0x11;
    d.doc.SetImageFileName(path.c_str());
    int result = Answer(d.doc.LoadFile());
    if (c.result > 0) {
      EXPECT_GT(result, 0);
    } else {
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(d.Buf()[0], 0x11) << "a failed load leaves the image";
    }
    EXPECT_EQ(d.doc.GetFileFormat(), c.format);
  }

  // The user's choice of raw binary is honoured.
  std::string path = dir.File("fw.hex");
  WriteText(path, kHtml);
  Doc d(0x010001);
  d.doc.SetImageFileName(path.c_str());
  e2AppWinInfo::LoadOptions chosen;
  chosen.chosenFormat = kFileBin;
  EXPECT_GT(d.doc.LoadFile(chosen).count, 0);
  EXPECT_EQ(d.doc.GetFileFormat(), kFileBin);
  EXPECT_EQ(d.Buf()[0], '<');
}

// Builds one data record (type 00) with the checksum that makes all its bytes add up to 0 modulo
// 256. IntelRecord(0, {0x42}) sums 01 and 42 to 0x43 and gives ":0100000042BD". The address field
// has four digits and no extended address record is written, so addresses must stay below 0x10000.
std::string IntelRecord(unsigned address, std::initializer_list<unsigned> bytes) {
  unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF);
  char buf[16];
  std::snprintf(buf, sizeof buf, ":%02X%04X00", static_cast<unsigned>(bytes.size()), address & 0xFFFF);
  std::string line = buf;
  for (unsigned b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    line += buf;
    sum += b;
  }
  std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + buf;
}

// Builds one S1 record. Its count covers two address bytes, the data and the checksum, hence the +
// 3, and the checksum is the one's complement of the sum. SRecord(0, {0x42}) has count 4 and sum
// 0x46, giving "S104000042B9". The address must fit 16 bits: %04X is only a minimum width, and a
// fifth digit would shift the fields behind it.
std::string SRecord(unsigned address, std::initializer_list<unsigned> bytes) {
  unsigned count = static_cast<unsigned>(bytes.size()) + 3;
  unsigned sum = count + (address >> 8) + (address & 0xFF);
  char buf[16];
  std::snprintf(buf, sizeof buf, "S1%02X%04X", count, address);
  std::string line = buf;
  for (unsigned b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    line += buf;
    sum += b;
  }
  std::snprintf(buf, sizeof buf, "%02X\n", ~sum & 0xFF);
  return line + buf;
}

TEST(Spill, DataBeyondTheMemoryLoadedIsLeftOutAndCounted) {
  TempDir dir;
  struct Case {
    const char* what;
    const char* name;
    std::string text;
    long type;
    int loadType;
    long bytes, first;  // what is left out
    long kept;          // image offset of a byte that loads (0x42)
    long untouched;     // image offset that keeps 0x11
  };
  const Case cases[] = {
      {"program memory file with bytes past the flash", "p.hex",
       IntelRecord(0x1FFF, {0x42}) + IntelRecord(0x2000, {0xAA, 0xBB}) + ":00000001FF\n", kAtmega8, kProgMem, 2,
       0x2000, 0x1FFF, 0x2000},
      {"a record past a 32 KiB part", "w.hex", IntelRecord(0, {0x42}) + IntelRecord(0x8000, {1, 2, 3}), k24256,
       kAllMem, 3, 0x8000, 0, 0x8000},
      {"an S-record past a 32 KiB part", "w.s19", SRecord(0, {0x42}) + SRecord(0x8001, {1}), k24256, kAllMem, 1,
       0x8001, 0, 0x8001},
      {"data memory past the EEPROM", "d.hex", IntelRecord(0x1FF, {0x42, 7}), kAtmega8, kDataMem, 1, 0x200,
       0x2000 + 0x1FF, 0},
      {"CSM offsets past the device", "c.csm", "\"\nREFERENCE\n\"\n\n0 42\n8000 1\n9000 2\n", k24256, kAllMem, 2,
       0x8000, 0, 0x8000},
      {"CSM program memory", "c.csm", "\"\nREFERENCE\n\"\n\n0 42\n2000 1\n", kAtmega8, kProgMem, 1, 0x2000, 0,
       0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.File(c.name);
    WriteText(path, c.text);
    Doc d(c.type);
    std::memset(d.Buf(), 0x11, static_cast<size_t>(d.Cap()));
    d.doc.SetImageFileName(path.c_str());
    ASSERT_EQ(d.doc.SetLoadType(c.loadType), 0);
    ASSERT_GT(d.doc.LoadFile().count, 0);
    EXPECT_EQ(d.doc.GetLoadSpill().bytes, c.bytes);
    EXPECT_EQ(d.doc.GetLoadSpill().firstAddress, c.first);
    EXPECT_EQ(d.Buf()[c.kept], 0x42);
    EXPECT_EQ(d.Buf()[c.untouched], 0x11);

    // Where it must not be left out, the load fails and changes nothing.
    Doc strict(c.type);
    strict.doc.SetImageFileName(path.c_str());
    ASSERT_EQ(strict.doc.SetLoadType(c.loadType), 0);
    e2AppWinInfo::LoadOptions options;
    options.spillFails = true;
    EXPECT_EQ(strict.doc.LoadFile(options).result.Code(), E2ERR_FILERANGE);
    EXPECT_EQ(strict.Image(), std::vector<uint8_t>(strict.Cap(), 0xFF));
    EXPECT_EQ(strict.doc.GetLoadSpill().bytes, c.bytes);
  }
}

TEST(Spill, RawBinaryFillsTheDeviceAndCountsTheRest) {
  TempDir dir;
  std::string path = dir.File("big.bin");
  WriteText(path, std::string(1 << 20, 'b'));
  Doc d(k24256);
  d.doc.SetImageFileName(path.c_str());
  ASSERT_GT(d.doc.LoadFile().count, 0);
  EXPECT_EQ(d.doc.GetLoadSpill().bytes, (1 << 20) - 0x8000);
  EXPECT_EQ(d.doc.GetLoadSpill().firstAddress, 0x8000);
  EXPECT_EQ(d.Buf()[0x7FFF], 'b');
  EXPECT_EQ(d.Buf()[0x8000], 0xFF);

  // Erased padding past the device is no data.
  WriteText(path, std::string(0x8000, 'b') + std::string(0x8000, '\xFF'));
  ASSERT_GT(d.doc.LoadFile().count, 0);
  EXPECT_EQ(d.doc.GetLoadSpill().bytes, 0);
  WriteText(path, IntelRecord(0x7FFF, {0x42, 0xFF, 0xFF}));
  ASSERT_GT(d.doc.LoadFile().count, 0);
  EXPECT_EQ(d.doc.GetFileFormat(), kFileIntel);
  EXPECT_EQ(d.doc.GetLoadSpill().bytes, 0);

  // Data memory of a part without it takes nothing.
  WriteText(path, "abc");
  Doc p(0x0E0004);  // PIC12C508: program memory only
  p.doc.SetImageFileName(path.c_str());
  ASSERT_EQ(p.doc.SetLoadType(kDataMem), 0);
  EXPECT_LE(Answer(p.doc.LoadFile()), 0);
  EXPECT_EQ(p.Image(), std::vector<uint8_t>(p.Cap(), 0xFF));
}

// Bytes this process has read from files so far.
long BytesRead() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  long rchar = -1;
  if (f) {
    if (std::fscanf(f, "rchar: %ld", &rchar) != 1) rchar = -1;
    std::fclose(f);
  }
  return rchar;
}

// A 4 GiB file of NULs (sparse, so it costs no disk): a format that is no
// match gives up at its first line, and raw binary stops at the first byte
// beyond the device, so neither reads the file to its end.
TEST(Spill, HugeFilesAreNotReadToTheirEnd) {
  TempDir dir;
  constexpr long kHuge = 4L << 30;
  struct Case {
    const char* name;
    int result;
    int line;
  };
  const Case cases[] = {
      {"nul.hex", E2ERR_BADFILEFORMAT, 1},
      {"nul.s19", E2ERR_BADFILEFORMAT, 1},
      {"nul.bin", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(c.name);
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), kHuge), 0);
    std::fclose(f);
    Doc d(k24256);
    d.doc.SetImageFileName(path.c_str());
    long before = BytesRead();
    ASSERT_GE(before, 0);
    EXPECT_EQ(Answer(d.doc.LoadFile()), c.result);
    EXPECT_EQ(d.doc.GetLoadErrorLine(), c.line);
    EXPECT_LT(BytesRead() - before, 1L << 20);
    if (c.result > 0) {
      EXPECT_EQ(d.doc.GetLoadSpill().firstAddress, 0x8000);
      EXPECT_EQ(d.doc.GetLoadSpill().bytes, kHuge - 0x8000);
    }
  }
}

TEST(Spill, RawBinaryPaddingBeforeTheFirstDataBeyondIsNotCounted) {
  TempDir dir;
  std::string path = dir.File("padded.bin");
  WriteText(path, std::string(0x8000, 'b') + std::string(0x1000, '\xFF') + "x" + std::string(0x10, '\xFF'));
  Doc d(k24256);
  d.doc.SetImageFileName(path.c_str());
  ASSERT_GT(d.doc.LoadFile().count, 0);
  EXPECT_EQ(d.doc.GetLoadSpill().firstAddress, 0x9000);
  EXPECT_EQ(d.doc.GetLoadSpill().bytes, 0x11);
}

TEST(Spill, PicFileLoadedAsProgramMemoryPassesOverItsOtherAreas) {
  // Program, configuration word and data EEPROM in the PIC16 file layout.
  std::string text = IntelRecord(0, {0x05, 0x28}) + ":02400E00F13F80\n" + IntelRecord(0x4200, {0xDE, 0x00}) +
                     ":00000001FF\n";
  TempDir dir;
  std::string path = dir.File("pic.hex");
  WriteText(path, text);
  Doc d(0x0B0001);
  d.doc.SetImageFileName(path.c_str());
  ASSERT_EQ(d.doc.SetLoadType(kProgMem), 0);
  ASSERT_GT(d.doc.LoadFile().count, 0);
  EXPECT_EQ(d.doc.GetLoadSpill().bytes, 0);
  EXPECT_EQ(d.Buf()[0], 0x05);
  EXPECT_EQ(d.Buf()[2048], 0xFF) << "data memory is not loaded with the program";
  EXPECT_EQ(d.doc.GetLockBits(), 0u);

  // As a whole image the same file fills all three.
  ASSERT_EQ(d.doc.SetLoadType(kAllMem), 0);
  ASSERT_GT(d.doc.LoadFile().count, 0);
  EXPECT_EQ(d.Buf()[2048], 0xDE);
  EXPECT_EQ(d.doc.GetLockBits(), static_cast<uint32_t>(~0x3FF1 & 0x3FFF));
}

}  // namespace roundtrip_test
