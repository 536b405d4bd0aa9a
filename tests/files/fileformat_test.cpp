// The format records as every reader of them sees them, and the one way a
// file that must be regular is opened for reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "base/regularfile.h"
#include "files/filebuf.h"
#include "files/fileformat.h"
#include "fileutil.h"

namespace fileformat_test {

using filetest::Doc;
using filetest::TempDir;
using filetest::WriteText;

TEST(FileFormats, NamesAndWordsLeadBackToTheirFormat) {
  struct Case {
    const char* text;
    int byName;       // without aliases; -1 none
    int byNameAlias;  // with them
  };
  const Case cases[] = {
      {"a.e2p", kFileE2p, kFileE2p},      {"dir/A.HEX", kFileIntel, kFileIntel},
      {"b.ihx", kFileIntel, kFileIntel},  {"c.S19", kFileMotorola, kFileMotorola},
      {"d.srec", kFileMotorola, kFileMotorola}, {"e.bin", kFileBin, kFileBin},
      {"f.csm", kFileCsm, kFileCsm},
      // Written natively, but such names are often raw dumps: the loader
      // does not take them for the native format.
      {"g.rom", -1, kFileE2p},            {"h.EEP", -1, kFileE2p},
      {"i.txt", -1, -1},                  {"no-extension", -1, -1},
      {"dotted.dir/plain", -1, -1},       {".hex/", -1, -1},
  };
  for (const Case& c : cases) {
    const FileFormatRecord* plain = FindFileFormatByName(c.text, false);
    const FileFormatRecord* alias = FindFileFormatByName(c.text, true);
    EXPECT_EQ(plain ? plain->id : -1, c.byName) << c.text;
    EXPECT_EQ(alias ? alias->id : -1, c.byNameAlias) << c.text;
  }
  for (const FileFormatRecord& f : FileFormats()) {
    SCOPED_TRACE(f.word);
    std::string lower = f.word;
    for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    ASSERT_NE(FindFileFormatByWord(lower), nullptr);
    EXPECT_EQ(FindFileFormatByWord(lower)->id, f.id);
    EXPECT_EQ(FindFileFormat(f.id), &f);
  }
  EXPECT_EQ(FindFileFormatByWord("INTEL"), nullptr) << "a prefix names no format";
  EXPECT_EQ(FindFileFormatByWord(""), nullptr);
  EXPECT_EQ(FindFileFormat(-1), nullptr);
  EXPECT_EQ(FindFileFormat(kFileFormatCount), nullptr);
}

// Each record's reader and writer is its own format's, and no word or name
// stands for two formats.
TEST(FileFormats, EachRecordMakesItsOwnReaderAndWriter) {
  std::set<std::string> words, extensions;
  // The command line reads 'm' as an immediate value and 'a' as "by the name".
  std::set<char> letters = {'m', 'a'};
  for (const FileFormatRecord& f : FileFormats()) {
    SCOPED_TRACE(f.word);
    EXPECT_TRUE(words.insert(f.word).second) << "a word names one format";
    EXPECT_TRUE(letters.insert(f.letter).second) << "a letter names one format";
    EXPECT_EQ(FindFileFormatByLetter(f.letter), &f);
    for (const char* e : f.extensions)
      if (e) EXPECT_TRUE(extensions.insert(e).second) << e << " names one format";
    for (const char* e : f.aliases)
      if (e) EXPECT_TRUE(extensions.insert(e).second) << e << " names one format";
    Doc d(0x010001);  // a 256-byte 2402
    std::unique_ptr<FileBuf> format = f.make(&d.doc);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetFileType(), f.id);
    EXPECT_EQ(CreateFileFormat(f.id, &d.doc)->GetFileType(), f.id);
  }
  // Raw binary takes any file, so it is tried last; the native file, whose
  // header cannot be mistaken, first.
  const auto order = DetectionOrder();
  EXPECT_EQ(order.front(), kFileE2p);
  EXPECT_EQ(order.back(), kFileBin);
  EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), order.size());
}

TEST(RegularFileForRead, RefusesWhatIsNoRegularFileWithoutWaiting) {
  TempDir dir;
  WriteText(dir.File("plain"), "content");
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder"));
  struct Case {
    std::string path;
    bool opened, notRegular, folder;
    int error;
  };
  const Case cases[] = {
      {dir.File("plain"), true, false, false, 0},
      {dir.File("fifo"), false, true, false, 0},  // no writer: a blocking open would hang here
      {dir.File("folder"), false, true, true, 0},
      {"/dev/null", false, true, false, 0},
      {dir.File("missing"), false, false, false, ENOENT},
      {dir.File("plain") + "/below", false, false, false, ENOTDIR},
      {"", false, false, false, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RegularFile file = OpenRegularFileForRead(c.path.c_str());
    EXPECT_EQ(file.Opened(), c.opened);
    EXPECT_EQ(file.notRegular, c.notRegular);
    EXPECT_EQ(file.folder, c.folder);
    EXPECT_EQ(file.error, c.error);
    if (file.Opened()) {
      EXPECT_EQ(file.st.st_size, 7);
      EXPECT_EQ(fcntl(file.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
      close(file.fd);
    }
  }
}

TEST(RegularFileForRead, ReadToEndStopsPastItsLimit) {
  TempDir dir;
  const std::string text(70000, 'x');  // more than one read's chunk
  WriteText(dir.File("big"), text);
  for (size_t limit : {text.size(), text.size() - 1}) {
    RegularFile file = OpenRegularFileForRead(dir.File("big").c_str());
    ASSERT_TRUE(file.Opened());
    std::string out;
    bool tooBig = true;
    EXPECT_EQ(ReadToEnd(file.fd, out, limit, tooBig), 0);
    EXPECT_EQ(tooBig, limit < text.size()) << limit;
    if (!tooBig) EXPECT_EQ(out, text);
    EXPECT_LE(out.size(), limit);
    close(file.fd);
  }
}

}  // namespace fileformat_test
