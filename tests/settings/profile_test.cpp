// The generic Key=Value store: matching, rewriting, long lines, damaged
// files and the all-or-nothing rewrite.
#include "settings/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/filelock.h"

namespace fs = std::filesystem;

namespace profile_test {

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "korvane-profile-XXXXXX").string();
    path_ = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

class ProfileTest : public ::testing::Test {
 protected:
  std::string Load(const std::string& content) {
    WriteAll(file, content);
    return file;
  }
  TempDir dir;
  std::string file = dir.File("korvane.ini");
};

struct MatchCase {
  const char* content;
  const char* key;
  const char* expected;  // null: no match
};

TEST_F(ProfileTest, MatchingRules) {
  const MatchCase cases[] = {
      {"   portnumber = 2\n", "PortNumber", "2"},
      {"\tKey\t=\t v\n", "Key", "v"},
      {"PortNumberX=3\n", "PortNumber", nullptr},
      {"xPortNumber=3\n", "PortNumber", nullptr},
      {"PortNumber 3\n", "PortNumber", nullptr},
      {"LogEnabled=YES \n", "LogEnabled", "YES "},  // trailing blank is part of the value
      {"Key=\n", "Key", ""},
      {"A=1\nKey=first\nkey=second\n", "Key", "first"},
      {"Key=no newline at end", "Key", "no newline at end"},
      {"Key=dos\r\n", "Key", "dos"},  // CR LF is a line end
      {"Key=a=b\n", "Key", "a=b"},
  };
  for (const MatchCase& c : cases) {
    Profile p(Load(c.content));
    const char* v = p.GetValue(c.key);
    if (c.expected == nullptr) {
      EXPECT_EQ(v, nullptr) << c.content;
    } else {
      ASSERT_NE(v, nullptr) << c.content;
      EXPECT_STREQ(v, c.expected) << c.content;
    }
  }
}

TEST_F(ProfileTest, RewriteReplacesFirstMatchInPlaceAndTidiesLines) {
  Load("   portnumber = 2\n"
       "free text without equals\n"
       "\n"
       "    ; indented comment-like line\n"
       "PortNumber=9\n");
  Profile p(file);
  EXPECT_EQ(p.SetValue("PortNumber", "3").Value(), 0);
  EXPECT_EQ(p.SetValue("NewKey", "x").Value(), 0);
  EXPECT_EQ(ReadAll(file),
            "PortNumber=3\n"
            "free text without equals\n"
            "; indented comment-like line\n"
            "PortNumber=9\n"
            "NewKey=x\n");
  // A fresh store reads what was written.
  Profile again(file);
  EXPECT_STREQ(again.GetValue("portnumber"), "3");
}

TEST_F(ProfileTest, RunValuesAnswerFirstAndNeverReachTheFile) {
  Load("PortNumber=2\nSimChip=24C02\n");
  Profile p(file);
  ASSERT_EQ(p.SetRunValue("simchip", " 24C256 ").Value(), 0);
  EXPECT_STREQ(p.GetValue("SimChip"), "24C256");
  // A change of the key stays the run's; other keys still go to the file.
  EXPECT_EQ(p.SetValue("SimChip", "ATmega8").Value(), 0);
  EXPECT_EQ(p.SetValue("PortNumber", "3").Value(), 0);
  EXPECT_STREQ(p.GetValue("SimChip"), "ATmega8");
  EXPECT_EQ(ReadAll(file), "PortNumber=3\nSimChip=24C02\n");
  EXPECT_EQ(p.SetRunValue("Bad=Key", "1").Value(), E2ERR_BADPARAM);
  EXPECT_EQ(p.SetRunValue("Key", "two\nlines").Reason(), "Key: a value is one line (it holds a line break)");
  EXPECT_EQ(p.GetValue("Key"), nullptr);
}

TEST_F(ProfileTest, BadKeysAndValuesAreRefusedWithoutTouchingTheFile) {
  const std::string before = Load("A=1\n");
  const std::string content = ReadAll(file);
  ino_t inode = Inode(file);
  Profile p(file);
  const std::string longValue(600, 'v');
  // Each refusal is a bad parameter whose reason names the key.
  struct {
    const char* key;
    const char* value;
    const char* reason;
  } cases[] = {
      {nullptr, "1", "a setting needs a key"},
      {"", "1", "a setting needs a key"},
      {"A", nullptr, "A: no value"},
      {"A=B", "1", "\"A=B\" is not a setting key (no '=', no control character, no blank at either end)"},
      {" A", "1", "\" A\" is not a setting key (no '=', no control character, no blank at either end)"},
      {"A\nB", "1", "\"A\nB\" is not a setting key (no '=', no control character, no blank at either end)"},
      {"A", "1\nB=2", "A: a value is one line (it holds a line break)"},
      {"A", "1\r", "A: a value is one line (it holds a line break)"},
      {"A", longValue.c_str(), "A: the setting is longer than 511 characters"},
  };
  for (const auto& c : cases) {
    const Result r = p.SetValue(c.key, c.value);
    EXPECT_EQ(r.Code(), E2ERR_BADPARAM) << c.reason;
    EXPECT_EQ(r.Reason(), c.reason);
  }
  EXPECT_EQ(ReadAll(file), content);
  EXPECT_EQ(Inode(file), inode);
  EXPECT_EQ(p.GetValue(nullptr), nullptr);
  EXPECT_EQ(p.GetValue(""), nullptr);
}

TEST_F(ProfileTest, LongestLineThatFitsIsStored) {
  Profile p(file);
  std::string value(Profile::kMaxLineChars - 2, 'x');  // "K=" + value = 511
  EXPECT_EQ(p.SetValue("K", value.c_str()).Value(), 0);
  Profile again(file);
  EXPECT_STREQ(again.GetValue("K"), value.c_str());
}

TEST_F(ProfileTest, LongLinesReadAsPiecesAndSurviveRewrite) {
  const std::string longForeign = "Comment " + std::string(700, 'c') + "PortNumber=4";
  const std::string longKeyLine = "LastFile=" + std::string(600, 'p');
  Load(longForeign + "\n" + longKeyLine + "\nOther=1\n");
  Profile p(file);
  // Only the first 511 characters of a physical line take part in matching.
  const char* v = p.GetValue("LastFile");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(v), std::string(Profile::kMaxLineChars - 9, 'p'));
  // A key in the middle of a long line is no entry.
  EXPECT_EQ(p.GetValue("PortNumber"), nullptr);

  // Changing another key writes the long lines back whole.
  EXPECT_EQ(p.SetValue("Other", "2").Value(), 0);
  EXPECT_EQ(ReadAll(file), longForeign + "\n" + longKeyLine + "\nOther=2\n");

  // Replacing the long entry drops the rest of its old line.
  EXPECT_EQ(p.SetValue("LastFile", "/short").Value(), 0);
  EXPECT_EQ(ReadAll(file), longForeign + "\nLastFile=/short\nOther=2\n");
}

TEST_F(ProfileTest, FullTableRefusesNewKeysButKeepsEveryLine) {
  std::string content;
  for (int i = 0; i < 1100; ++i) content += "K" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  Load(content);
  Profile p(file);
  EXPECT_STREQ(p.GetValue("K1023"), "1023");
  EXPECT_EQ(p.GetValue("K1024"), nullptr);  // past the table
  const Result full = p.SetValue("New", "1");
  EXPECT_EQ(full.Code(), E2ERR_OUTOFMEMORY);
  EXPECT_EQ(full.Reason(), "New: the settings table is full (1024 entries)");
  EXPECT_EQ(ReadAll(file), content);
  EXPECT_EQ(p.SetValue("K5", "five").Value(), 0);
  std::string expected = content;
  expected.replace(expected.find("K5=5\n"), 5, "K5=five\n");
  EXPECT_EQ(ReadAll(file), expected);  // lines past the table are kept
}

TEST_F(ProfileTest, BinaryFileReadsAsDefaultsWithoutCrashing) {
  std::string binary;
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 37 + i / 7) & 0xFF);
  binary += std::string("\0Key=1\0", 7);
  Load(binary);
  Profile p(file);
  EXPECT_EQ(p.GetValue("PortNumber"), nullptr);
  EXPECT_EQ(p.SetValue("PortNumber", "2").Value(), 0);
  Profile again(file);
  EXPECT_STREQ(again.GetValue("PortNumber"), "2");
}

TEST_F(ProfileTest, FilesThatCannotBeReadAreNeverReplaced) {
  // A folder, a FIFO (must not hang) and a file too large to be settings.
  const std::string folder = dir.File("folder.ini");
  fs::create_directory(folder);
  const std::string fifo = dir.File("fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string huge = dir.File("huge.ini");
  WriteAll(huge, "PortNumber=2\n" + std::string(Profile::kMaxFileBytes, 'z'));
  const auto hugeSize = fs::file_size(huge);

  for (const std::string& path : {folder, fifo, huge}) {
    Profile p(path);
    EXPECT_EQ(p.GetValue("PortNumber"), nullptr) << path;
    // The setter succeeds and the value lives in memory.
    EXPECT_EQ(p.SetValue("PortNumber", "3").Value(), 0) << path;
    EXPECT_STREQ(p.GetValue("PortNumber"), "3") << path;
  }
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(fs::file_size(huge), hugeSize);
}

TEST_F(ProfileTest, FileWithoutReadPermissionIsNeverReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
  Load("PortNumber=2\nMany=other settings\n");
  chmod(file.c_str(), 0200);
  Profile p(file);
  EXPECT_EQ(p.GetValue("PortNumber"), nullptr);
  EXPECT_EQ(p.SetValue("PortNumber", "3").Value(), 0);
  chmod(file.c_str(), 0600);
  EXPECT_EQ(ReadAll(file), "PortNumber=2\nMany=other settings\n");
}

TEST_F(ProfileTest, UnwritableLocationKeepsValuesInMemory) {
  Profile p(dir.File("no-such-folder/korvane.ini"));
  EXPECT_EQ(p.SetValue("PortNumber", "3").Value(), 0);
  EXPECT_STREQ(p.GetValue("PortNumber"), "3");
  const Result written = p.WriteFile();
  EXPECT_EQ(written.Code(), E2ERR_CREATEFILE);
  EXPECT_EQ(written.Reason(), dir.File("no-such-folder") + ": " + std::strerror(ENOENT));
  EXPECT_FALSE(fs::exists(dir.File("no-such-folder")));
}

TEST_F(ProfileTest, MissingFileIsEmptyAndReadOnceItAppears) {
  Profile p(file);
  EXPECT_EQ(p.GetValue("PortNumber"), nullptr);
  EXPECT_FALSE(fs::exists(file));  // reading creates nothing
  WriteAll(file, "PortNumber=4\n");
  EXPECT_STREQ(p.GetValue("PortNumber"), "4");
}

TEST_F(ProfileTest, RewriteIsAtomicKeepsModeAndFollowsLinks) {
  Load("A=1\n");
  chmod(file.c_str(), 0640);
  Profile p(file);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.SetValue("B", std::to_string(i).c_str()).Value(), 0);
  EXPECT_EQ(ReadAll(file), "A=1\nB=4\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing but the settings file and its lock file is left in its folder.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"korvane.ini", "korvane.ini.lock"}));

  // Through a symbolic link the target is rewritten and the link stays.
  const std::string link = dir.File("link.ini");
  fs::create_symlink(file, link);
  Profile viaLink(link);
  EXPECT_EQ(viaLink.SetValue("C", "1").Value(), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(file), "A=1\nB=4\nC=1\n");
}

TEST_F(ProfileTest, FailedRewriteLeavesTheOldFileWhole) {
  const std::string content = "A=" + std::string(400, 'a') + "\n";
  Load(content);
  Profile p(file);
  // Let the file system refuse any file larger than 100 bytes.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int setResult = p.SetValue("B", "1").Value();
  const Result written = p.WriteFile();
  int writeResult = written.Value();
  std::string during = ReadAll(file);
  int entries = 0;
  for (auto it = fs::directory_iterator(dir.Path()); it != fs::directory_iterator(); ++it) ++entries;
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(setResult, 0);  // the value lives in memory
  EXPECT_EQ(writeResult, E2ERR_FILEWRITE);
  EXPECT_EQ(written.Reason(), file + ": " + std::strerror(EFBIG));
  EXPECT_EQ(during, content);
  EXPECT_EQ(entries, 2);  // the file and its lock file, no temporary left behind
  EXPECT_STREQ(p.GetValue("B"), "1");
  EXPECT_EQ(p.WriteFile().Value(), 0);
  EXPECT_EQ(ReadAll(file), content + "B=1\n");
}

TEST_F(ProfileTest, NewFileGetsModeFromUmask) {
  mode_t old = umask(027);
  Profile p(file);
  EXPECT_EQ(p.SetValue("A", "1").Value(), 0);
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ProfileTest, NewFileNameDropsTheOldTable) {
  Load("A=1\n");
  const std::string other = dir.File("other.ini");
  WriteAll(other, "B=2\n");
  Profile p(file);
  EXPECT_STREQ(p.GetValue("A"), "1");
  p.SetFileName(other);
  EXPECT_EQ(p.GetFileName(), other);
  EXPECT_EQ(p.GetValue("A"), nullptr);
  EXPECT_EQ(p.SetValue("C", "3").Value(), 0);
  EXPECT_EQ(ReadAll(other), "B=2\nC=3\n");
  EXPECT_EQ(ReadAll(file), "A=1\n");
  p.SetFileName("");  // ignored
  EXPECT_EQ(p.GetFileName(), other);
}

TEST(ProfileStripValue, TrimsBothEndsAndLimitsLength) {
  EXPECT_EQ(Profile::StripValue("  \t24C02 \t "), "24C02");
  EXPECT_EQ(Profile::StripValue(nullptr), "");
  EXPECT_EQ(Profile::StripValue(std::string(600, 'a').c_str()).size(),
            static_cast<size_t>(Profile::kMaxLineChars));
}


// Two programs on one settings file: each change goes into what the file
// holds at that moment, so neither undoes the other's.
TEST_F(ProfileTest, ChangesOfAnotherProgramAreNotUndone) {
  Load("A=1\nSerialNumberVal=0x10\n");
  Profile first(file), second(file);
  EXPECT_STREQ(first.GetValue("A"), "1");
  EXPECT_STREQ(second.GetValue("A"), "1");
  EXPECT_EQ(second.SetValue("SerialNumberVal", "0x11").Value(), 0);
  EXPECT_EQ(first.SetValue("B", "2").Value(), 0);
  EXPECT_EQ(ReadAll(file), "A=1\nSerialNumberVal=0x11\nB=2\n");
  // Rewriting a value the file already holds is no rewrite at all.
  const ino_t before = Inode(file);
  EXPECT_EQ(first.SetValue("B", "2").Value(), 0);
  EXPECT_EQ(Inode(file), before);
}

class ReportingProfile : public Profile {
 public:
  using Profile::Profile;
  std::vector<std::string> reports;

 protected:
  void SettingsNotStored(const std::string& reason) override { reports.push_back(reason); }
};

TEST_F(ProfileTest, RewriteThatCannotBeStoredIsReportedOnceWithItsReason) {
  Load("A=1\n");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  ReportingProfile p(file);
  for (const char* v : {"2", "3", "4"}) EXPECT_EQ(p.SetValue("A", v).Value(), 0);
  EXPECT_STREQ(p.GetValue("A"), "4");  // kept in memory
  EXPECT_EQ(p.reports, (std::vector<std::string>{"the file is read-only"}));
  EXPECT_EQ(ReadAll(file), "A=1\n");
  // Stored again once allowed; a later failure is told again.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(p.SetValue("B", "1").Value(), 0);
  EXPECT_EQ(ReadAll(file), "A=4\nB=1\n");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_EQ(p.SetValue("B", "2").Value(), 0);
  EXPECT_EQ(p.reports.size(), 2u);

  ReportingProfile nowhere(dir.File("no-such-folder/korvane.ini"));
  EXPECT_EQ(nowhere.SetValue("A", "1").Value(), 0);
  EXPECT_EQ(nowhere.SetValue("A", "2").Value(), 0);
  ASSERT_EQ(nowhere.reports.size(), 1u);
  EXPECT_NE(nowhere.reports[0].find(strerror(ENOENT)), std::string::npos) << nowhere.reports[0];
}

TEST_F(ProfileTest, ExclusiveUpdateFailsWhenTheFileCannotTakeIt) {
  Load("N=1\n");
  Profile p(file);
  auto bump = [&p] {
    int n = std::atoi(p.GetValue("N"));
    return p.SetValue("N", std::to_string(n + 1).c_str());
  };
  Result r = p.UpdateExclusively(bump);
  ASSERT_TRUE(r.Ok()) << r.Reason();
  // Changed behind our back: the update starts from the file, not the table.
  WriteAll(file, "N=10\n");
  r = p.UpdateExclusively(bump);
  ASSERT_TRUE(r.Ok()) << r.Reason();
  EXPECT_EQ(ReadAll(file), "N=11\n");

  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  r = p.UpdateExclusively(bump);
  EXPECT_EQ(r.Code(), E2ERR_FILEWRITE);
  EXPECT_EQ(r.Reason(), "settings file " + file + ": it cannot be written (the file is read-only)");
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
}

// A change set reaches the file in one rewrite when the outermost set ends;
// until then the file is untouched and the table answers with the new values.
TEST_F(ProfileTest, ChangeSetWritesOnceWhenTheOutermostSetEnds) {
  Load("A=1\nB=1\n");
  Profile p(file);
  const ino_t before = Inode(file);
  {
    Profile::ChangeSet outer(p);
    EXPECT_EQ(p.SetValue("A", "2").Value(), 0);
    {
      Profile::ChangeSet inner(p);
      EXPECT_EQ(p.SetValue("C", "3").Value(), 0);
      EXPECT_EQ(p.SetValue("a", "4").Value(), 0);  // the same key, spelled otherwise
    }
    EXPECT_EQ(p.SetValue("D", "5").Value(), 0);
    EXPECT_STREQ(p.GetValue("A"), "4");
    // Refusals are told at once, as outside a set.
    EXPECT_EQ(p.SetValue("E", "x\ny").Value(), -2);
    EXPECT_EQ(Inode(file), before);
    EXPECT_EQ(ReadAll(file), "A=1\nB=1\n");
  }
  EXPECT_NE(Inode(file), before);
  EXPECT_EQ(ReadAll(file), "a=4\nB=1\nC=3\nD=5\n");

  // Values the file already holds, also after a change and back: no rewrite.
  const ino_t written = Inode(file);
  {
    Profile::ChangeSet same(p);
    p.SetValue("B", "1");
    p.SetValue("C", "9");
    p.SetValue("C", "3");
  }
  EXPECT_EQ(Inode(file), written);
}

// What another program wrote while the set was open stays; only the keys
// changed in the set are written over it. Also when the file was missing.
TEST_F(ProfileTest, ChangeSetMergesIntoWhatAnotherProgramWrote) {
  struct Case {
    const char* start;   // null: no file
    const char* result;
  };
  const Case cases[] = {
      {"A=1\nB=1\nK=1\n", "A=2\nB=7\nK=1\nX=9\nN=1\n"},
      {nullptr, "B=7\nX=9\nA=2\nN=1\n"},
  };
  for (const Case& c : cases) {
    fs::remove(file);
    if (c.start) Load(c.start);
    Profile mine(file);
    mine.GetValue("A");
    {
      Profile::ChangeSet set(mine);
      mine.SetValue("A", "2");
      mine.SetValue("N", "1");
      Profile other(file);
      other.SetValue("B", "7");
      other.SetValue("X", "9");
      other.SetValue("A", "0");  // ours wins: it is in our set
    }
    EXPECT_EQ(ReadAll(file), c.result) << (c.start ? c.start : "no file");
  }
}

// A postponed set goes with the next rewrite, or when written explicitly.
TEST_F(ProfileTest, PostponedChangesGoWithTheNextRewrite) {
  Load("A=1\n");
  Profile p(file);
  p.BeginChanges();
  p.SetValue("B", "2");
  p.PostponeChanges();
  EXPECT_FALSE(p.InChangeSet());
  EXPECT_TRUE(p.ChangesPending());
  EXPECT_EQ(ReadAll(file), "A=1\n");
  // A value the file holds is no rewrite of its own, but the postponed one is written.
  p.SetValue("A", "1");
  EXPECT_EQ(ReadAll(file), "A=1\nB=2\n");
  EXPECT_FALSE(p.ChangesPending());

  p.BeginChanges();
  p.SetValue("C", "3");
  p.PostponeChanges();
  EXPECT_EQ(p.WriteChanges().Value(), 0);
  EXPECT_EQ(ReadAll(file), "A=1\nB=2\nC=3\n");
  const ino_t written = Inode(file);
  EXPECT_EQ(p.WriteChanges().Value(), 0);  // nothing left
  EXPECT_EQ(Inode(file), written);

  // A postponed value another program has written meanwhile: no rewrite, and nothing left pending.
  p.BeginChanges();
  p.SetValue("D", "4");
  p.PostponeChanges();
  Load("A=1\nB=2\nC=3\nD=4\n");
  const ino_t theirs = Inode(file);
  p.SetValue("A", "1");
  EXPECT_EQ(Inode(file), theirs);
  EXPECT_FALSE(p.ChangesPending());
}

// An exclusive update inside a set is written at once, with the set's
// values; the set's end then finds nothing left to write.
TEST_F(ProfileTest, ExclusiveUpdateInsideAChangeSetIsWrittenAtOnce) {
  Load("N=1\n");
  Profile p(file);
  {
    Profile::ChangeSet set(p);
    p.SetValue("A", "1");
    const Result r = p.UpdateExclusively([&p] { return p.SetValue("N", "2"); });
    ASSERT_TRUE(r.Ok()) << r.Reason();
    EXPECT_EQ(ReadAll(file), "N=2\nA=1\n");
    EXPECT_STREQ(p.GetValue("A"), "1");
    p.SetValue("B", "1");
    EXPECT_EQ(ReadAll(file), "N=2\nA=1\n");
  }
  EXPECT_EQ(ReadAll(file), "N=2\nA=1\nB=1\n");
}

TEST_F(ProfileTest, ChangeSetThatCannotBeStoredIsReportedOnceWithItsReason) {
  Load("A=1\n");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  ReportingProfile p(file);
  p.BeginChanges();
  for (const char* key : {"A", "B", "C"}) EXPECT_EQ(p.SetValue(key, "2").Value(), 0);
  EXPECT_TRUE(p.reports.empty());
  EXPECT_NE(p.EndChanges().Value(), 0);
  EXPECT_EQ(p.reports, (std::vector<std::string>{"the file is read-only"}));
  EXPECT_EQ(ReadAll(file), "A=1\n");
  EXPECT_STREQ(p.GetValue("C"), "2");  // kept in memory
  // The next rewrite that can be stored takes them all.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(p.SetValue("D", "2").Value(), 0);
  EXPECT_EQ(ReadAll(file), "A=2\nB=2\nC=2\nD=2\n");
  EXPECT_EQ(p.reports.size(), 1u);
}

// Another program holding the lock: a change waits for the next rewrite that
// gets it, and the file is never replaced without the lock.
TEST_F(ProfileTest, ChangeWhileAnotherProgramHoldsTheLockWaitsForTheLock) {
  Load("A=1\n");
  ReportingProfile p(file);
  p.SetLockWaitMs(20);
  FileLock other;
  ASSERT_EQ(other.Acquire(file, 100), 0);
  const ino_t before = Inode(file);
  EXPECT_EQ(p.SetValue("A", "2").Value(), 0);
  EXPECT_STREQ(p.GetValue("A"), "2");
  EXPECT_EQ(ReadAll(file), "A=1\n");
  EXPECT_EQ(Inode(file), before);
  ASSERT_EQ(p.reports.size(), 1u);
  EXPECT_EQ(p.reports[0], "another program has held " + file + ".lock for 20 ms; the change waits for the next save");
  // The other program's change meanwhile is kept, ours joins it.
  WriteAll(file, "A=1\nC=3\n");
  other.Release();
  EXPECT_EQ(p.SetValue("B", "1").Value(), 0);
  EXPECT_EQ(ReadAll(file), "A=2\nC=3\nB=1\n");
}

// A folder we may not write: the lock file cannot be made, and that is the
// reason given, not the "not found" of the read-only retry.
TEST_F(ProfileTest, LockInAReadOnlyFolderNamesTheFirstRefusal) {
  Load("A=1\n");
  ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
  // Root writes anywhere: the refusal is seen by an ordinary user.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (getuid() == 0 && setuid(65534) != 0) _exit(2);
    FileLock lock;
    _exit(lock.Acquire(file, 20) == -EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(dir.Path().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// One file under two names: every rewrite would split the names, and the
// lock beside one name does not hold the other, so the file is refused.
TEST_F(ProfileTest, FileWithTwoHardLinksIsNeverRewrittenNorNumbered) {
  Load("N=1\n");
  const std::string alias = dir.File("alias.ini");
  ASSERT_EQ(link(file.c_str(), alias.c_str()), 0);
  ReportingProfile p(file);
  EXPECT_EQ(p.FileProblem(), "it has 2 names (hard links); keep one, or use a symbolic link");
  EXPECT_EQ(p.SetValue("N", "2").Value(), 0);
  ASSERT_EQ(p.reports.size(), 1u);
  EXPECT_EQ(p.reports[0], "it has 2 names (hard links); keep one, or use a symbolic link, so it is left as it is");
  const Result r = p.UpdateExclusively([] { return Result(); });
  EXPECT_EQ(r.Code(), E2ERR_FILEWRITE);
  EXPECT_EQ(r.Reason(), "settings file " + file + ": it has 2 names (hard links); keep one, or use a symbolic link");
  EXPECT_EQ(ReadAll(file), "N=1\n");
  EXPECT_EQ(Inode(file), Inode(alias));
}

}  // namespace profile_test
