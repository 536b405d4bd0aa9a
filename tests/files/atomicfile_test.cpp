// The whole-file replacement shared by image, settings and chip-file saves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "base/errors.h"
#include "base/atomicfile.h"
#include "base/filelock.h"
#include "fileutil.h"

using filetest::ReadText;
using filetest::TempDir;
using filetest::WriteText;

namespace atomicfile_test {

size_t Entries(const TempDir& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.Path()), {}));
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode;
}


TEST(AtomicFile, NoRegularFileIsEverReplaced) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.File("folder");
  std::filesystem::create_directory(folder);
  std::vector<std::string> targets = {fifo, folder};
  // A device node of our own (the null device's numbers) stands for /dev/null.
  const std::string device = dir.File("null");
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) targets.push_back(device);
  const std::string link = dir.File("link-to-fifo");
  ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
  targets.push_back(link);

  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    std::string why;
    EXPECT_EQ(WriteFileAtomically(target.c_str(), "x", true, &why).Code(), E2ERR_CREATEFILE);
    EXPECT_EQ(why, "not a regular file");
  }
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
  EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
  if (targets.size() == 4) {
    EXPECT_TRUE(S_ISCHR(ModeOf(device)));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Entries(dir), targets.size());  // no temporary left
}

TEST(AtomicFile, LinksAreFollowedToTheFileTheyName) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  const std::string real = dir.File("sub/real");
  const std::string chain = dir.File("chain");
  const std::string link = dir.File("link");
  WriteText(real, "old");
  ASSERT_EQ(symlink("sub/real", link.c_str()), 0);  // relative to the link's folder
  ASSERT_EQ(symlink("link", chain.c_str()), 0);
  ASSERT_EQ(WriteFileAtomically(chain.c_str(), "new").Code(), E2ERR_OK);
  EXPECT_EQ(ReadText(real), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(chain));
  EXPECT_TRUE(std::filesystem::is_symlink(link));

  // A dangling link gets its target created; the link stays a link.
  const std::string dangling = dir.File("dangling");
  ASSERT_EQ(symlink("sub/later", dangling.c_str()), 0);
  ASSERT_EQ(WriteFileAtomically(dangling.c_str(), "made").Code(), E2ERR_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(ReadText(dir.File("sub/later")), "made");

  // A loop of links is no file to write.
  ASSERT_EQ(symlink("loop-b", dir.File("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", dir.File("loop-b").c_str()), 0);
  EXPECT_EQ(WriteFileAtomically(dir.File("loop-a").c_str(), "x").Code(), E2ERR_CREATEFILE);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("loop-a")));
}

TEST(AtomicFile, ReadOnlyFileIsReplacedOnlyWhenAskedTo) {
  TempDir dir;
  const std::string path = dir.File("ro");
  const std::string link = dir.File("ro-link");
  WriteText(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  // The mode decides, also for root, whom access() lets write anything.
  EXPECT_TRUE(FileIsReadOnly(path.c_str()));
  EXPECT_TRUE(FileIsReadOnly(link.c_str()));
  for (const std::string& name : {path, link}) {
    std::string why;
    EXPECT_EQ(WriteFileAtomically(name.c_str(), "new", false, &why).Code(), E2ERR_CREATEFILE);
    EXPECT_EQ(why, "the file is read-only");
    EXPECT_EQ(ReadText(path), "old");
  }
  ASSERT_EQ(WriteFileAtomically(link.c_str(), "new", true).Code(), E2ERR_OK);
  EXPECT_EQ(ReadText(path), "new");
  EXPECT_EQ(ModeOf(path) & 07777, 0444u);

  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_FALSE(FileIsReadOnly(path.c_str()));
  EXPECT_FALSE(FileIsReadOnly(dir.File("missing").c_str()));
  EXPECT_EQ(Entries(dir), 2u);
}

TEST(AtomicFile, StaleTemporariesOfThatFileAloneAreRemoved) {
  TempDir dir;
  const std::string path = dir.File("korvane.ini");
  WriteText(path, "A=1\n");
  const char* stale[] = {".korvane.ini.Ab12Cd", ".korvane.ini.zzzzzz"};
  const char* kept[] = {".korvane.ini.short", ".other.ini.Ab12Cd", "korvane.ini.Ab12Cd", ".korvane.ini.Ab-2Cd"};
  for (const char* name : stale) WriteText(dir.File(name), "half");
  for (const char* name : kept) WriteText(dir.File(name), "keep");
  RemoveStaleTemporaries(path);
  for (const char* name : stale) EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
  for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
  EXPECT_EQ(ReadText(path), "A=1\n");
}

// What a save killed midway leaves, against what must stay: a temporary
// still being written (locked, or recently changed), a file of two names,
// anything that is no regular file.
TEST(AtomicFile, AbandonedTemporariesAloneAreRemoved) {
  TempDir dir;
  const std::string path = dir.File("image.hex");
  WriteText(path, "old");
  auto make = [&](const char* name, bool old) {
    std::string full = dir.File(name);
    WriteText(full, "half");
    if (old) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - kAbandonedTemporaryAgeS - 5, 0}};
      EXPECT_EQ(utimensat(AT_FDCWD, full.c_str(), times, 0), 0);
    }
    return full;
  };
  const std::string abandoned = make(".image.hex.Ab12Cd", true);
  const std::string young = make(".image.hex.Yo12Ng", false);
  const std::string locked = make(".image.hex.Lo12Ck", true);
  const std::string linked = make(".image.hex.Li12Nk", true);
  const std::string other = make(".other.hex.Ab12Cd", true);
  ASSERT_EQ(link(linked.c_str(), dir.File("second-name").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.File(".image.hex.Fi12Fo").c_str(), 0600), 0);
  int holder = open(locked.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  RemoveAbandonedTemporaries(path);
  EXPECT_FALSE(std::filesystem::exists(abandoned));
  for (const std::string& kept : {young, locked, linked, other, dir.File(".image.hex.Fi12Fo"), path})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;

  // Once its writer is gone, the locked one goes too.
  close(holder);
  RemoveAbandonedTemporaries(path);
  EXPECT_FALSE(std::filesystem::exists(locked));
}

TEST(FileLock, ExcludesASecondHolderUntilReleased) {
  TempDir dir;
  const std::string path = dir.File("settings.ini");
  FileLock first, second;
  ASSERT_EQ(first.Acquire(path, 100), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("settings.ini.lock")));
  EXPECT_EQ(second.Acquire(path, 20), -ETIMEDOUT);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.Acquire(path, 20), 0);

  // The lock file of a link's target is shared by every name of that file.
  WriteText(path, "");
  ASSERT_EQ(symlink(path.c_str(), dir.File("alias.ini").c_str()), 0);
  FileLock third;
  EXPECT_EQ(third.Acquire(dir.File("alias.ini"), 20), -ETIMEDOUT);

  // A FIFO in the lock file's place is refused at once.
  const std::string fifoTarget = dir.File("other.ini");
  ASSERT_EQ(mkfifo((fifoTarget + ".lock").c_str(), 0600), 0);
  EXPECT_EQ(third.Acquire(fifoTarget, 20), -EINVAL);
}

}  // namespace atomicfile_test
