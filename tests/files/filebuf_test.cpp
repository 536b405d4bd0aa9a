// The format classes on real files: raw binary placement, what a failed
// load or save leaves behind, files that are no files, and detection.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/harness/answer.h"
#include "base/errors.h"
#include "base/atomicfile.h"
#include "files/binfilebuf.h"
#include "files/csmfilebuf.h"
#include "files/e2pfilebuf.h"
#include "files/intelfilebuf.h"
#include "files/motorolasfilebuf.h"
#include "fileutil.h"

namespace filebuf_test {

using filetest::Doc;
using filetest::ReadText;
using filetest::TempDir;
using filetest::WriteText;

constexpr long kAtmega8 = 0x03001A;  // 8192 flash + 512 EEPROM
constexpr long k2402 = 0x010001;     // 256 bytes

std::unique_ptr<FileBuf> Format(int id, Doc& d) { return CreateFileFormat(id, &d.doc); }

TEST(BinFile, FillsFromTheStartOfItsPartAndLeavesTheRest) {
  TempDir dir;
  std::string path = dir.File("x.bin");
  std::string bytes(100, '\0');
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(i + 1);
  WriteText(path, bytes);

  Doc d(k2402);
  d.Buf()[100] = 0x42;
  d.doc.SetNote("gone");
  d.doc.SetBankRollOver(3);
  d.doc.SetImageFileName(path.c_str());
  binFileBuf bin(&d.doc);
  ASSERT_EQ(bin.Load(7, 0).count, 1);
  EXPECT_EQ(d.Buf()[0], 1);
  EXPECT_EQ(d.Buf()[99], 100);
  EXPECT_EQ(d.Buf()[100], 0x42);
  EXPECT_STREQ(d.doc.GetNote(), "");
  EXPECT_EQ(d.doc.GetBankRollOver(), 0);
  EXPECT_EQ(d.doc.GetCrc(), Crc16Arc(d.Buf(), 256));

  Doc a(kAtmega8);
  a.doc.SetImageFileName(path.c_str());
  binFileBuf abin(&a.doc);
  ASSERT_EQ(abin.Load(2, 4).count, 1);
  EXPECT_EQ(a.Buf()[8192 + 3], 0xFF);
  EXPECT_EQ(a.Buf()[8192 + 4], 1) << "first byte at split + relocation";
  EXPECT_EQ(abin.Load(1, 8192).result.Code(), E2ERR_BADPARAM);
  EXPECT_EQ(abin.Load(1, -1).result.Code(), E2ERR_BADPARAM);
  // A file longer than the part fills only the part.
  WriteText(path, std::string(9000, 'z'));
  Doc p(kAtmega8);
  p.doc.SetImageFileName(path.c_str());
  ASSERT_EQ(binFileBuf(&p.doc).Load(1, 0).count, 1);
  EXPECT_EQ(p.Buf()[8191], 'z');
  EXPECT_EQ(p.Buf()[8192], 0xFF);
  // An empty file loads nothing.
  WriteText(path, "");
  EXPECT_EQ(Answer(abin.Load(7, 0)), 0);
}

TEST(BinFile, SavesItsPartOrNothing) {
  TempDir dir;
  std::string path = dir.File("x.bin");
  Doc a(kAtmega8);
  a.Pattern(8704);
  a.doc.SetImageFileName(path.c_str());
  binFileBuf bin(&a.doc);
  ASSERT_EQ(bin.Save(2, 0).count, 1);
  EXPECT_EQ(ReadText(path), std::string(reinterpret_cast<char*>(a.Buf()) + 8192, 512));
  ASSERT_EQ(bin.Save(7, 0).count, 1);
  EXPECT_EQ(ReadText(path).size(), 8704u);
  // Program memory of a device without a split: nothing to save, the old file stays.
  a.doc.SetSplit(0);
  EXPECT_EQ(bin.Save(1, 0).count, 0);
  EXPECT_EQ(ReadText(path).size(), 8704u);
  a.doc.SetBlockCount(0);
  EXPECT_EQ(bin.Save(7, 0).result.Code(), E2ERR_EMPTYIMAGE);
}

TEST(TextFiles, DataMemoryLoadsAtTheSplit) {
  TempDir dir;
  const struct {
    int id;
    const char* text;
  } files[] = {{kFileIntel, ":02000000424379\n:00000001FF\n"},
               {kFileMotorola, "S1050000424375\nS9030000FC\n"},
               {kFileCsm, "\"\nREFERENCE\n\"\n\n0 42\n1 43\n"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.id);
    std::string path = dir.File("d.txt");
    WriteText(path, f.text);
    Doc a(kAtmega8);
    a.doc.SetImageFileName(path.c_str());
    ASSERT_GT(Format(f.id, a)->Load(2, 0).count, 0);
    EXPECT_EQ(a.Buf()[0], 0xFF);
    EXPECT_EQ(a.Buf()[8192], 0x42);
    EXPECT_EQ(a.Buf()[8193], 0x43);
  }
}

TEST(TextFiles, LoadsClearTheTextsOnlyWhereTheFormatSaysSo) {
  TempDir dir;
  std::string path = dir.File("t.txt");
  Doc a(k2402);
  a.doc.SetImageFileName(path.c_str());
  WriteText(path, ":0100000042BD\n");
  a.doc.SetNote("note");
  a.doc.SetBankRollOver(2);
  ASSERT_GT(IntelFileBuf(&a.doc).Load(7, 0).count, 0);
  EXPECT_STREQ(a.doc.GetNote(), "");
  EXPECT_EQ(a.doc.GetBankRollOver(), 0);
  WriteText(path, "\"\nREFERENCE\n\"\n\n0 42\n");
  a.doc.SetNote("note");
  ASSERT_GT(csmFileBuf(&a.doc).Load(7, 0).count, 0);
  EXPECT_STREQ(a.doc.GetNote(), "note");
}

// A broken file of each format fails with its own code and line, and the
// document keeps its image and texts.
TEST(TextFiles, FailedLoadChangesNothingAndNamesTheLine) {
  TempDir dir;
  const struct {
    int id;
    std::string text;
    int code;
    int line;
  } cases[] = {
      {kFileIntel, ":0100000042BD\n:0100010043BC\n", E2ERR_FILECHECKSUM, 2},
      {kFileIntel, ":0100000042BD\n:020000040002F8\n:01F0000042CD\n", E2ERR_FILERANGE, 3},
      {kFileMotorola, "S104000042B9\nS104000143B6\n", E2ERR_FILECHECKSUM, 2},
      {kFileCsm, "\"\nREFERENCE\n\"\n\n0 42\n1 4242\n", E2ERR_FILECHECKSUM, 6},
      {kFileE2p, std::string("E2P!Ruxo") + std::string(200, '\0'), E2ERR_FILECHECKSUM, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string path = dir.File("broken");
    WriteText(path, c.text);
    Doc a(k2402);
    a.doc.SetImageFileName(path.c_str());
    a.doc.SetNote("kept");
    a.doc.SetBankRollOver(1);
    std::unique_ptr<FileBuf> f = Format(c.id, a);
    EXPECT_EQ(Answer(f->Load(7, 0)), c.code);
    EXPECT_EQ(f->LastErrorLine(), c.line);
    EXPECT_EQ(a.Image(), std::vector<uint8_t>(a.Cap(), 0xFF));
    EXPECT_STREQ(a.doc.GetNote(), "kept");
    EXPECT_EQ(a.doc.GetBankRollOver(), 1);
  }
}

TEST(Detection, BrokenFileOfAKnownFormatStopsDetectionAndNamesItsLine) {
  TempDir dir;
  std::string path = dir.File("broken.hex");
  WriteText(path, ":0100000042BD\n:0100000042BD\n:0100010043BD\n");
  Doc a(k2402);
  a.doc.SetImageFileName(path.c_str());
  EXPECT_EQ(a.doc.LoadFile().result.Code(), E2ERR_FILECHECKSUM);  // not loaded as raw text
  EXPECT_EQ(a.doc.GetLoadErrorLine(), 3);
  EXPECT_EQ(a.Image(), std::vector<uint8_t>(a.Cap(), 0xFF));
  WriteText(path, ":0100000042BD\n:00000001FF\n");
  EXPECT_GT(a.doc.LoadFile().count, 0);
  EXPECT_EQ(a.doc.GetLoadErrorLine(), 0);
}

TEST(AllFormats, NamesThatAreNoFilesAreRefusedAtOnce) {
  TempDir dir;
  std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string names[] = {dir.Path().string(), "/dev/zero", "/dev/null", fifo, dir.File("missing")};
  for (int id = 0; id < 5; ++id) {
    for (const std::string& name : names) {
      SCOPED_TRACE(std::to_string(id) + " " + name);
      Doc a(k2402);
      a.doc.SetImageFileName(name.c_str());
      EXPECT_EQ(Format(id, a)->Load(7, 0).result.Code(), E2ERR_FILENOTFOUND);
    }
    Doc a(k2402);
    a.Pattern(256);
    a.doc.SetImageFileName(dir.Path().string().c_str());
    EXPECT_EQ(Format(id, a)->Save(7, 0).result.Code(), E2ERR_CREATEFILE) << "a directory is not replaced";
    a.doc.SetImageFileName(dir.File("no/such/folder/x").c_str());
    EXPECT_EQ(Format(id, a)->Save(7, 0).result.Code(), E2ERR_CREATEFILE);
  }
}

TEST(AllFormats, SavesReplaceTheFileWholeAndKeepItsPermissions) {
  TempDir dir;
  std::string path = dir.File("image");
  for (int id = 0; id < 5; ++id) {
    SCOPED_TRACE(id);
    WriteText(path, "old content");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // What a save killed midway left behind goes with the next save.
    const std::string abandoned = dir.File(".image.Ab12Cd");
    WriteText(abandoned, "half");
    struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, abandoned.c_str(), times, 0), 0);
    Doc a(k2402);
    a.Pattern(256);
    a.doc.SetImageFileName(path.c_str());
    ASSERT_GT(Format(id, a)->Save(7, 0).count, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    Doc b(k2402);
    b.doc.SetImageFileName(path.c_str());
    ASSERT_GT(Format(id, b)->Load(7, 0).count, 0);
    EXPECT_TRUE(std::equal(a.Buf(), a.Buf() + 256, b.Buf()));
  }
  // No temporary file is left behind, neither ours nor the abandoned ones.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AllFormats, FailedSaveLeavesTheOldFileAsItWas) {
  TempDir dir;
  std::string path = dir.File("image");
  const std::string old(64, 'o');
  // Writes past 64 bytes fail, as on a full disk.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  for (int id = 0; id < 5; ++id) {
    SCOPED_TRACE(id);
    WriteText(path, old);
    Doc a(k2402);
    a.Pattern(256);
    a.doc.SetImageFileName(path.c_str());
    rlimit small = saved;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    const Counted result = Format(id, a)->Save(7, 0);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result.result.Code(), E2ERR_FILEWRITE);
    // The system's reason comes with the code, naming the file.
    EXPECT_EQ(result.result.Reason(), path + ": " + std::strerror(EFBIG));
    EXPECT_EQ(ReadText(path), old);
  }
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AllFormats, SaveThroughALinkReplacesTheFileItNames) {
  TempDir dir;
  std::string real = dir.File("real.hex");
  std::string link = dir.File("link.hex");
  WriteText(real, "old");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  Doc a(k2402);
  a.Pattern(256);
  a.doc.SetImageFileName(link.c_str());
  ASSERT_GT(IntelFileBuf(&a.doc).Save(7, 0).count, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadText(real).substr(0, 3), ":10");
}

TEST(TextFiles, ErasedImagesSaveAsFilesWithoutDataAndEmptyOnesSaveNothing) {
  TempDir dir;
  std::string path = dir.File("x");
  const struct {
    int id;
    const char* text;
  } cases[] = {{kFileIntel, ":00000001FF\n"}, {kFileMotorola, "S0030000FC\nS9030000FC\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    WriteText(path, "old");
    Doc a(0x020100);  // 24512, all 0xFF as a fresh chip reads
    a.doc.SetImageFileName(path.c_str());
    EXPECT_GT(Format(c.id, a)->Save(7, 0).count, 0);
    EXPECT_EQ(ReadText(path), c.text);
    Doc b(0x020100);
    b.doc.SetImageFileName(path.c_str());
    EXPECT_GT(b.doc.LoadFile().count, 0);
    EXPECT_EQ(b.doc.GetFileFormat(), c.id);
    EXPECT_EQ(b.Image(), a.Image());

    // Program memory of a device without it: nothing to save, the old file stays.
    WriteText(path, "old");
    a.doc.SetSplit(0);
    EXPECT_EQ(Format(c.id, a)->Save(1, 0).count, 0);
    EXPECT_EQ(ReadText(path), "old");
  }
  // An image of size 0 is no image: no file is made.
  std::remove(path.c_str());
  Doc a(k2402);
  a.doc.SetBlockCount(0);
  a.doc.SetImageFileName(path.c_str());
  EXPECT_EQ(IntelFileBuf(&a.doc).Save(7, 0).result.Code(), E2ERR_EMPTYIMAGE);
  EXPECT_EQ(MotorolaSFileBuf(&a.doc).Save(7, 0).result.Code(), E2ERR_EMPTYIMAGE);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TextFiles, DataMemorySavesWithAddressesFromZero) {
  TempDir dir;
  std::string path = dir.File("d.hex");
  Doc a(kAtmega8);
  a.Buf()[8192] = 0x42;
  a.doc.SetImageFileName(path.c_str());
  EXPECT_EQ(IntelFileBuf(&a.doc).Save(2, 0).count, 512);
  EXPECT_EQ(ReadText(path).substr(0, 12), ":1000000042F");
  EXPECT_EQ(csmFileBuf(&a.doc).Save(2, 0).count, 512);
  EXPECT_NE(ReadText(path).find("\"0 42\n1 ff\n"), std::string::npos);
}

}  // namespace filebuf_test
