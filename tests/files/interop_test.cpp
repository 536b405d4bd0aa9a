// Files of real toolchains load into the image srec_cat says they hold; the
// files we save read back in srec_cat without a warning; format detection
// stops at a broken file of a known format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tests/harness/answer.h"
#include "base/errors.h"
#include "files/intelfilebuf.h"
#include "files/motorolasfilebuf.h"
#include "fileutil.h"

namespace interop_test {

using filetest::Doc;
using filetest::Fixture;
using filetest::ReadBytes;
using filetest::ReadText;
using filetest::TempDir;
using filetest::WriteText;

constexpr long k2402 = 0x010001;
constexpr long kAuto24xx = 0x010000;
constexpr long kAtmega8 = 0x03001A;
constexpr long kPic16f84a = 0x0B0001;  // 1024 words, 64 bytes of data EEPROM

struct ToolFile {
  const char* name;
  int format;
};
const ToolFile kToolFiles[] = {
    {"objcopy.hex", kFileIntel},       {"objcopy.srec", kFileMotorola},    {"srec_cat.hex", kFileIntel},
    {"srec_cat_segment.hex", kFileIntel}, {"srec_cat.srec", kFileMotorola}, {"srec_cat_s3.srec", kFileMotorola},
    {"avr_blink.hex", kFileIntel},     {"avr_blink.eep", kFileIntel},      {"mcs51_count.ihx", kFileIntel},
};

// The same file with CRLF line ends and lower-case hex digits.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
std::string LowerDigits(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i)
    if (!(out[i] == 'S' && (i == 0 || out[i - 1] == '\n'))) out[i] = static_cast<char>(std::tolower(out[i]));
  return out;
}

std::vector<uint8_t> ExpectedImage(const std::string& name, long capacity) {
  std::vector<uint8_t> image = ReadBytes(Fixture("expected/" + name + ".bin"));
  EXPECT_FALSE(image.empty()) << name;
  image.resize(capacity, 0xFF);
  return image;
}

TEST(ToolFiles, LoadIntoTheImageSrecCatSaysTheyHold) {
  TempDir dir;
  for (const ToolFile& f : kToolFiles) {
    const std::string text = ReadText(Fixture(f.name));
    ASSERT_FALSE(text.empty()) << f.name;
    const struct {
      const char* variant;
      std::string text;
    } variants[] = {{"as written", text}, {"crlf", Crlf(text)}, {"lower case", LowerDigits(text)}};
    for (const auto& v : variants) {
      SCOPED_TRACE(std::string(f.name) + ", " + v.variant);
      std::string path = dir.File(f.name);
      WriteText(path, v.text);
      Doc d(kAuto24xx);  // size not known yet: the whole buffer takes the file
      d.doc.SetImageFileName(path.c_str());
      ASSERT_GT(d.doc.LoadFile().count, 0);
      EXPECT_EQ(d.doc.GetFileFormat(), f.format);
      EXPECT_EQ(d.doc.GetLoadSpill().bytes, 0);
      EXPECT_TRUE(d.Image() == ExpectedImage(f.name, d.Cap()));
    }
  }
}

TEST(ToolFiles, AvrEepromFileLoadsIntoDataMemory) {
  Doc d(kAtmega8);
  std::string path = Fixture("avr_blink.eep");
  d.doc.SetImageFileName(path.c_str());
  ASSERT_EQ(d.doc.SetLoadType(2), 0);
  ASSERT_GT(d.doc.LoadFile().count, 0);
  std::vector<uint8_t> eep = ReadBytes(Fixture("expected/avr_blink.eep.bin"));
  EXPECT_TRUE(std::equal(eep.begin(), eep.end(), d.Buf() + 8192));
  EXPECT_EQ(d.Buf()[0], 0xFF);
}

TEST(ToolFiles, GpasmPicFileLoadsIntoTheImageLayout) {
  Doc d(kPic16f84a);
  const int size = d.doc.GetImageSize();
  const int split = d.doc.GetSplit();
  ASSERT_EQ(size, 2112);
  ASSERT_EQ(split, 2048);
  std::string path = Fixture("pic16f84a.hex");
  d.doc.SetImageFileName(path.c_str());
  ASSERT_GT(d.doc.LoadFile().count, 0);
  EXPECT_EQ(d.doc.GetFileFormat(), kFileIntel);

  // The file layout as srec_cat reads it: words at twice their address,
  // configuration at word 0x2000, data EEPROM at word 0x2100, one byte a word.
  std::vector<uint8_t> file = ExpectedImage("pic16f84a.hex", 0x4400);
  for (int i = 0; i < split; ++i) ASSERT_EQ(d.Buf()[i], file[i]) << "program byte " << i;
  for (int i = 0; i < size - split; ++i) ASSERT_EQ(d.Buf()[split + i], file[0x4200 + 2 * i]) << "data byte " << i;
  for (int i = 0; i < 16; ++i) ASSERT_EQ(d.Buf()[size + i], file[0x4000 + i]) << "configuration byte " << i;
  // What the source says: goto 5 first, retlw 0xA5 last, the data bytes, config 0x3FF1.
  EXPECT_EQ(d.Buf()[0], 0x05);
  EXPECT_EQ(d.Buf()[1], 0x28);
  EXPECT_EQ(d.Buf()[2046], 0xA5);
  EXPECT_EQ(d.Buf()[2047], 0x34);
  EXPECT_EQ(d.Buf()[split], 0xDE);
  EXPECT_EQ(d.Buf()[size - 1], 0x42);
  EXPECT_EQ(d.doc.GetLockBits(), static_cast<uint32_t>(~0x3FF1 & 0x3FFF));
}

TEST(PicImages, IntelHexRoundTripKeepsProgramDataAndConfiguration) {
  TempDir dir;
  std::string path = dir.File("pic.hex");
  for (uint32_t lock : {0x000Eu, 0x001Eu}) {
    SCOPED_TRACE(lock);
    Doc a(kPic16f84a);
    for (int i = 0; i < 2048; i += 2) {
      a.Buf()[i] = static_cast<uint8_t>(i * 3);
      a.Buf()[i + 1] = static_cast<uint8_t>((i >> 3) & 0x3F);
    }
    for (int i = 0; i < 64; ++i) a.Buf()[2048 + i] = static_cast<uint8_t>(0xC0 + i);
    a.doc.SetLockBits(lock);
    a.doc.SetImageFileName(path.c_str());
    a.doc.SelectFileFormat(kFileIntel);
    const std::vector<uint8_t> before = a.Image();
    ASSERT_GT(a.doc.SaveFile().count, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 2112, a.Buf())) << "the image is unchanged";

    Doc b(kPic16f84a);
    b.doc.SetImageFileName(path.c_str());
    ASSERT_GT(b.doc.LoadFile().count, 0);
    EXPECT_TRUE(std::equal(a.Buf(), a.Buf() + 2112, b.Buf()));
    // Bit 4 stands for every code-protect bit of this chip.
    EXPECT_EQ(b.doc.GetLockBits(), lock & 0x10 ? 0x3FFEu : lock);
  }
}

// Runs srec_cat on a file we saved: its warnings and the bytes it reads.
struct SrecCatReading {
  bool ran = false;
  std::string warnings;
  std::vector<uint8_t> bytes;
};

SrecCatReading ReadWithSrecCat(const TempDir& dir, const std::string& file, const char* format, long length) {
  SrecCatReading r;
  std::string bin = dir.File("srec_cat.bin");
  std::string err = dir.File("srec_cat.err");
  char range[64];
  std::snprintf(range, sizeof range, "-fill 0xFF 0 0x%lX", length);
  std::string cmd = "srec_cat '" + file + "' " + format + " " + range + " -o '" + bin + "' -binary 2>'" + err + "'";
  r.ran = std::system(cmd.c_str()) == 0;
  r.warnings = ReadText(err);
  r.bytes = ReadBytes(bin);
  return r;
}

TEST(SavedFiles, ReadBackInSrecCatWithoutWarningAsTheSameBytes) {
  if (std::system("command -v srec_cat >/dev/null 2>&1") != 0) GTEST_SKIP() << "srec_cat is not installed";
  TempDir dir;
  std::mt19937 rng(5);
  struct Case {
    const char* name;
    long type;
    int saveType;
    long from, length;  // image part expected at address 0
  };
  const Case cases[] = {
      {"whole 132 KiB buffer", k2402, 7, 0, 0x21000},
      {"program memory", kAtmega8, 1, 0, 8192},
      {"data memory", kAtmega8, 2, 8192, 512},
  };
  const struct {
    int id;
    const char* srecFormat;
  } formats[] = {{kFileIntel, "-intel"}, {kFileMotorola, "-motorola"}};
  for (const auto& f : formats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + f.srecFormat);
      Doc a(c.type);
      for (int i = 0; i < a.Cap(); ++i) a.Buf()[i] = static_cast<uint8_t>(rng());
      std::memset(a.Buf() + 0x100, 0xFF, 0x40);  // some left-out records
      std::string path = dir.File("saved");
      a.doc.SetImageFileName(path.c_str());
      ASSERT_EQ(CreateFileFormat(f.id, &a.doc)->Save(c.saveType, 0).count, c.length);
      SrecCatReading r = ReadWithSrecCat(dir, path, f.srecFormat, c.length);
      ASSERT_TRUE(r.ran) << r.warnings;
      EXPECT_EQ(r.warnings, "");
      ASSERT_EQ(r.bytes.size(), static_cast<size_t>(c.length));
      EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), a.Buf() + c.from));
    }
  }
  // A PIC image in its file layout, as the document saves it.
  Doc p(kPic16f84a);
  p.Pattern(2112);
  std::string path = dir.File("pic.hex");
  p.doc.SetImageFileName(path.c_str());
  p.doc.SelectFileFormat(kFileIntel);
  ASSERT_GT(p.doc.SaveFile().count, 0);
  SrecCatReading r = ReadWithSrecCat(dir, path, "-intel", 0x4280);
  EXPECT_EQ(r.warnings, "");
  ASSERT_EQ(r.bytes.size(), 0x4280u);
  EXPECT_TRUE(std::equal(p.Buf(), p.Buf() + 2048, r.bytes.begin()));
  EXPECT_EQ(r.bytes[0x4200 + 2 * 63], p.Buf()[2111]);
}

TEST(Detection, EachFormatIsFoundAndABrokenKnownFileStopsTheSearch) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    int result;     // > 0 success, else the code
    int format;     // selected afterwards
  };
  const Case cases[] = {
      {"Intel HEX", ":0100000042BD\n", 1, kFileIntel},
      {"S-record", "S104000042B9\n", 1, kFileMotorola},
      {"CSM", "\"\nREFERENCE\n\"\n\n0 42\n", 1, kFileCsm},
      {"anything else is raw", "just some text\n", 1, kFileBin},
      {"Intel HEX with one bad checksum", ":0100000042BD\n:0100010043BC\n", E2ERR_FILECHECKSUM, kFileE2p},
      {"Intel HEX past the image", ":020000040003F7\n:0100000042BD\n", E2ERR_FILERANGE, kFileE2p},
      {"S-record with one bad line", "S104000042B9\nS104000143\n", E2ERR_FILECHECKSUM, kFileE2p},
      {"CSM header without data", "\"\nREFERENCE\n\"\n\n", E2ERR_FILECHECKSUM, kFileE2p},
      {"native file with a bad CRC", std::string("E2P!Ruxo") + std::string(150, '\1'), E2ERR_FILECHECKSUM,
       kFileE2p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("file");
    WriteText(path, c.text);
    Doc d(k2402);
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
}

}  // namespace interop_test
