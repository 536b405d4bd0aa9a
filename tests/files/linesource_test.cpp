// Lines from a file read as from memory, and a long line that is not read
// past until the next line is asked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/linesource.h"
#include "fileutil.h"

namespace linesource_test {

struct Line {
  std::string text;
  bool tooLong;
  bool operator==(const Line&) const = default;
};

std::vector<Line> AllLines(LineSource& src) {
  std::vector<Line> lines;
  std::string_view line;
  bool tooLong = false;
  while (src.Next(line, tooLong)) lines.push_back({std::string(line), tooLong});
  return lines;
}

TEST(LineSource, FileGivesTheLinesMemoryGives) {
  filetest::TempDir dir;
  const std::string text = "\xEF\xBB\xBF" "a\n" + std::string(200000, 'x') + "\nb\r\n\n" + std::string(3000, 'y') + "\nc";
  const std::string path = dir.File("lines.txt");
  filetest::WriteText(path, text);
  int fd = OpenRegularFile(path.c_str());
  ASSERT_GE(fd, 0);
  FdCloser closer(fd);
  FdLineSource file(fd);
  MemoryLineSource memory(text);
  const std::vector<Line> expected = {{"a", false},
                                      {std::string(LineSource::kMaxLineLength, 'x'), true},
                                      {"b", false},
                                      {"", false},
                                      {std::string(LineSource::kMaxLineLength, 'y'), true},
                                      {"c", false}};
  EXPECT_EQ(AllLines(memory), expected);
  EXPECT_EQ(AllLines(file), expected);
  ASSERT_TRUE(file.Rewind());
  EXPECT_EQ(AllLines(file), expected);
}

TEST(LineSource, ALongLineIsReadOnlyToItsHeadUntilTheNextLineIsAsked) {
  filetest::TempDir dir;
  const std::string path = dir.File("long.txt");
  filetest::WriteText(path, std::string(8 << 20, 'x') + "\nnext\n");
  int fd = OpenRegularFile(path.c_str());
  ASSERT_GE(fd, 0);
  FdCloser closer(fd);
  FdLineSource src(fd);
  std::string_view line;
  bool tooLong = false;
  ASSERT_TRUE(src.Next(line, tooLong));
  EXPECT_TRUE(tooLong);
  EXPECT_LE(lseek(fd, 0, SEEK_CUR), 1 << 20);
  ASSERT_TRUE(src.Next(line, tooLong));
  EXPECT_EQ(line, "next");
  EXPECT_FALSE(tooLong);
  EXPECT_EQ(src.LineNumber(), 2);
}

}  // namespace linesource_test
