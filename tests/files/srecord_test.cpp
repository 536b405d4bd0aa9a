// The S-record reader and writer over bytes: record types, the shifted load
// of files beyond the image, and which errors hand the file on.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/errors.h"
#include "files/srecord.h"

namespace srecord_test {

struct Loaded {
  TextLoadResult result;
  std::vector<uint8_t> image;
};

Loaded Read(const std::string& text, long capacity = 0x21000, long origin = 0) {
  Loaded l{{}, std::vector<uint8_t>(capacity, 0xFF)};
  const std::vector<uint8_t> pristine = l.image;
  MemoryLineSource src(text);
  l.result = ReadSRecord(src, {l.image.data(), capacity, origin, nullptr, nullptr, pristine.data()});
  return l;
}

TEST(SRecordWrite, SixteenZeroBytesGiveHeaderOneRecordAndEnd) {
  std::vector<uint8_t> image(32, 0xFF);
  std::fill(image.begin(), image.begin() + 16, 0x00);
  EXPECT_EQ(WriteSRecord(image.data(), 16), "S0030000FC\nS1130000" + std::string(32, '0') + "EC\nS9030000FC\n");
}

TEST(SRecordWrite, RecordTypeFollowsTheLength) {
  struct Case {
    long length;
    std::string data;
    std::string end;
  };
  const Case cases[] = {
      {0xFFFF, "S1", "S9030000FC\n"},
      {0x10000, "S2", "S804000000FB\n"},
      {0xFFFFFF, "S2", "S804000000FB\n"},
      {0x1000000, "S3", "S70500000000FA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> image(c.length, 0xFF);
    image[c.length - 1] = 0x00;
    std::string text = WriteSRecord(image.data(), c.length);
    // Header, one record for the last byte (the others are erased), end.
    size_t first = text.find('\n') + 1;
    EXPECT_EQ(text.substr(first, 2), c.data);
    EXPECT_EQ(text.substr(text.size() - c.end.size()), c.end);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  }
}

TEST(SRecordRoundTrip, WholeBufferComesBackAsS2) {
  std::vector<uint8_t> image(0x21000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + (i >> 10));
  Loaded l = Read(WriteSRecord(image.data(), static_cast<long>(image.size())));
  ASSERT_EQ(l.result.code, 0x21000);
  EXPECT_EQ(l.image, image);
}

TEST(SRecordRead, WhatToolchainsWrite) {
  struct Case {
    const char* name;
    std::string text;
    long at;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"header, count and end records", "S0060000686472BB\nS107001001AB02CD6D\nS5030001FB\nS9030000FC\n", 0x10,
       {0x01, 0xAB, 0x02, 0xCD}},
      {"crlf and lower case", "S0060000686472bb\r\nS107001001ab02cd6d\r\nS9030000fc\r\n", 0x10,
       {0x01, 0xAB, 0x02, 0xCD}},
      {"blank lines and trailing blanks", "\n\nS107001001AB02CD6D  \n   \n\r\nS9030000FC\n", 0x10,
       {0x01, 0xAB, 0x02, 0xCD}},
      {"S2 and S8", "S2060100001122C5\nS804000000FB\n", 0x10000, {0x11, 0x22}},
      {"S6 count record", "S10400204299\nS604000002F9\n", 0x20, {0x42}},
      {"no end record", "S107001001AB02CD6D\n", 0x10, {0x01, 0xAB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = Read(c.text);
    ASSERT_GT(l.result.code, 0) << l.result.errorLine;
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(l.image[c.at + i], c.bytes[i]) << i;
  }
}

TEST(SRecordRead, BrokenFilesFailAtTheirLineAndOnlyForeignOnesHandOn) {
  struct Case {
    const char* name;
    std::string text;
    int code;
    int line;
  };
  const Case cases[] = {
      {"bad checksum", "S107001001AB02CD6D\nS10400204298\n", E2ERR_FILECHECKSUM, 2},
      {"bad checksum of a count record", "S107001001AB02CD6D\nS5030001FA\n", E2ERR_FILECHECKSUM, 2},
      {"line that starts with a blank", "S107001001AB02CD6D\n S10400204299\n", E2ERR_FILECHECKSUM, 2},
      {"no type digit", "S107001001AB02CD6D\nSX0400204299\n", E2ERR_FILECHECKSUM, 2},
      {"odd digit count", "S107001001AB02CD6D\nS104002042990\n", E2ERR_FILECHECKSUM, 2},
      {"count beyond the line", "S107001001AB02CD6D\nS1050020429\n", E2ERR_FILECHECKSUM, 2},
      {"count too small for the address", "S107001001AB02CD6D\nS201FE\n", E2ERR_FILECHECKSUM, 2},
      {"junk before a real file", "hello\nS107001001AB02CD6D\n", E2ERR_BADFILEFORMAT, 1},
      {"an Intel HEX file", ":0400100001AB02CD71\n:00000001FF\n", E2ERR_BADFILEFORMAT, 1},
      {"plain text", "Some notes\nSee the manual\n", E2ERR_BADFILEFORMAT, 1},
      {"empty file", "", E2ERR_BADFILEFORMAT, 0},
      {"too wide even moved", "S306000000007782\nS30600040000886D\n", E2ERR_FILERANGE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = Read(c.text);
    EXPECT_EQ(l.result.code, c.code);
    EXPECT_EQ(l.result.errorLine, c.line);
  }
}

TEST(SRecordRead, DataBeyondTheImageIsMovedDownToItsLowestAddressAndSaysSo) {
  struct Case {
    const char* name;
    std::string text;
    long capacity, origin;
    long from, last;
    int code;
  };
  const Case cases[] = {
      // Data at 8000..8FFF in a 4096-byte image: address 8000 lands at the origin.
      {"S1 at 8000-8FFF in 4 KiB", "S1058000A1A237\nS1058FFEB1B20A\nS9030000FC\n", 4096, 0, 0x8000, 0x8FFF, 4096},
      {"S3 at FFFFFFF0", "S307FFFFFFF0334494\nS70500000000FA\n", 0x21000, 0, 0xFFFFFFF0, 0xFFFFFFF1, 2},
      {"S3 at 2^31", "S30780000000334401\nS70500000000FA\n", 0x21000, 0, 0x80000000, 0x80000001, 2},
      {"S2 at FFFFF0", "S206FFFFF0334494\nS804000000FB\n", 0x21000, 0, 0xFFFFF0, 0xFFFFF1, 2},
      {"a record that runs past the end", "S1050FFF334475\nS9030000FC\n", 4096, 0, 0xFFF, 0x1000, 2},
      {"after an origin", "S1058000A1A237\nS9030000FC\n", 4096, 0x800, 0x8000, 0x8001, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = Read(c.text, c.capacity, c.origin);
    ASSERT_EQ(l.result.code, c.code);
    ASSERT_TRUE(l.result.shift.Moved());
    EXPECT_EQ(l.result.shift.fromAddress, c.from);
    EXPECT_EQ(l.result.shift.lastAddress, c.last);
    EXPECT_EQ(l.result.shift.toOffset, c.origin);
    EXPECT_NE(l.image[c.origin], 0xFF) << "the lowest address lands at the origin";
  }
  Loaded moved = Read(cases[0].text, 4096);
  EXPECT_EQ(moved.image[0], 0xA1);
  EXPECT_EQ(moved.image[0xFFF], 0xB2);
  EXPECT_FALSE(Read("S10400204299\nS9030000FC\n").result.shift.Moved()) << "a file that fits stays put";
  // One byte more than the image holds, even moved.
  Loaded wide = Read("S1058000A1A237\nS10490004229\n", 4096);
  EXPECT_EQ(wide.result.code, E2ERR_FILERANGE);
  EXPECT_EQ(wide.result.errorLine, 2);
}

TEST(SRecordRead, MovedPassStartsFromTheImageAsItWas) {
  // 10000 fits, 30000 does not: the first pass stored 10000 before it found
  // out; the moved pass must not leave that byte behind.
  Loaded l = Read("S3060001000055A3\nS306000300006690\n");
  ASSERT_EQ(l.result.code, 0x20001);
  EXPECT_EQ(l.image[0], 0x55);
  EXPECT_EQ(l.image[0x20000], 0x66);
  EXPECT_EQ(l.image[0x10000], 0xFF);
}

// A file that changes between the two readings: the second holds a record
// below the address the first one was moved by.
class ChangingSource : public LineSource {
 public:
  ChangingSource(std::string_view first, std::string_view second) : first(first), second(second) {}
  bool Rewind() override {
    current = &second;
    lineNumber = 0;
    return true;
  }

 protected:
  bool NextRaw(std::string_view& line, bool& tooLong) override { return current->Next(line, tooLong); }

 private:
  MemoryLineSource first, second;
  MemoryLineSource* current = &first;
};

TEST(SRecordRead, RecordBelowTheMoveFailsWithItsOwnCode) {
  std::vector<uint8_t> image(0x21000, 0xFF), pristine = image;
  ChangingSource src("S3060001000055A3\nS306000300006690\n", "S306000000007782\n");
  TextLoadResult r = ReadSRecord(src, {image.data(), 0x21000, 0, nullptr, nullptr, pristine.data()});
  EXPECT_EQ(r.code, E2ERR_FILEBELOWOFFSET);
  EXPECT_EQ(r.errorLine, 1);
}

TEST(SRecordRead, AFileWithoutItsEndRecordIsMarked) {
  EXPECT_FALSE(Read("S10400204299\nS9030000FC\n").result.missingEnd);
  EXPECT_FALSE(Read("S2060100001122C5\nS804000000FB\n").result.missingEnd);
  Loaded cut = Read("S10400204299\nS10400214298\n");
  EXPECT_EQ(cut.result.code, 0x22);
  EXPECT_TRUE(cut.result.missingEnd);
  // srec_cat ends a file without a start address with its record count
  // (S5, or S6 past 0xFFFF records): a count of every data record before it
  // is the file's end.
  struct Case { const char* text; bool missingEnd; } cases[] = {
      {"S10400204299\nS10400214298\nS5030002FA\n", false},
      {"S10400204299\nS10400214298\nS604000002F9\n", false},
      {"S10400204299\nS10400214298\nS5030001FB\n", true},
      {"S10400204299\nS5030001FB\nS10400214298\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.text).result.missingEnd, c.missingEnd) << c.text;
}

TEST(SRecordRead, OriginShiftsEveryRecord) {
  Loaded l = Read("S10400204299\n", 0x100, 0x80);
  EXPECT_EQ(l.image[0xA0], 0x42);
  EXPECT_EQ(l.result.code, 0x21) << "highest stored byte from the origin, plus 1";
}

}  // namespace srecord_test
