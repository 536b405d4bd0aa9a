// The Intel HEX reader and writer over bytes: record types, addresses past
// 64 KiB, and which errors hand the file on to the next format.
#include <gtest/gtest.h>

#include <vector>

#include "base/errors.h"
#include "files/intelhex.h"

namespace intelhex_test {

struct Loaded {
  TextLoadResult result;
  std::vector<uint8_t> image;
};

Loaded Read(const std::string& text, long capacity = 0x21000, long origin = 0) {
  Loaded l{{}, std::vector<uint8_t>(capacity, 0xFF)};
  MemoryLineSource src(text);
  l.result = ReadIntelHex(src, {l.image.data(), capacity, origin});
  return l;
}

TEST(IntelHexWrite, ThirtyTwoZeroBytesGiveTwoRecordsAndEnd) {
  std::vector<uint8_t> image(64, 0xFF);
  std::fill(image.begin(), image.begin() + 32, 0x00);
  const std::string zeros(32, '0');
  EXPECT_EQ(WriteIntelHex(image.data(), 32),
            ":10000000" + zeros + "F0\n:10001000" + zeros + "E0\n:00000001FF\n");
}

TEST(IntelHexWrite, ErasedRecordsAreLeftOutAndSegmentsMarkEach64K) {
  std::vector<uint8_t> image(0x10010, 0xFF);
  image[0x20] = 0x12;
  image[0x1000F] = 0x34;
  std::string text = WriteIntelHex(image.data(), 0x10010);
  EXPECT_EQ(text,
            ":10002000" "12FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF" "CD\n"
            ":020000021000EC\n"
            ":10000000" "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF34" "CB\n"
            ":00000001FF\n");
}

TEST(IntelHexRoundTrip, WholeBufferComesBackAcrossSegments) {
  std::vector<uint8_t> image(0x21000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  Loaded l = Read(WriteIntelHex(image.data(), static_cast<long>(image.size())));
  ASSERT_EQ(l.result.code, 0x21000);
  EXPECT_EQ(l.image, image);
}

TEST(IntelHexRead, WhatToolchainsWrite) {
  struct Case {
    const char* name;
    std::string text;
    long at;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"crlf and lower case", ":0400100001ab02cd71\r\n:00000001ff\r\n", 0x10, {0x01, 0xAB, 0x02, 0xCD}},
      {"leading blank, trailing blanks", "  :0400100001AB02CD71  \n", 0x10, {0x01, 0xAB, 0x02, 0xCD}},
      {"no end-of-file record", ":0400100001AB02CD71\n", 0x10, {0x01, 0xAB, 0x02, 0xCD}},
      {"segment record adds", ":020000021800E4\n:0100100042AD\n", 0x18010, {0x42}},
      {"linear record replaces the upper half", ":020000040001F9\n:0100100042AD\n", 0x10010, {0x42}},
      {"segment, linear, segment", ":020000021000EC\n:0100200011CE\n:020000040000FA\n:0100200022BD\n", 0x10020,
       {0x11}},
      {"start address records carry no data", ":0400000300000100F8\n:0400000500000100F6\n:010000007788\n", 0,
       {0x77, 0xFF}},
      {"lines after the end record are not read", ":010000007788\n:00000001FF\nnot hex at all\n", 0, {0x77}},
      {"a byte order mark first", "\xEF\xBB\xBF:010000007788\n:00000001FF\n", 0, {0x77}},
      {"blank lines between records", "\n:010000007788\n  \r\n\n:0100010055A9\n", 0, {0x77, 0x55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = Read(c.text);
    ASSERT_GT(l.result.code, 0);
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(l.image[c.at + i], c.bytes[i]) << i;
  }
  Loaded l = Read(":020000021000EC\n:0100200011CE\n:020000040000FA\n:0100200022BD\n");
  EXPECT_EQ(l.image[0x20], 0x22);
  EXPECT_EQ(l.result.code, 0x21) << "the end of the last data record";
}

TEST(IntelHexRead, BrokenFilesFailAtTheirLineAndOnlyForeignOnesHandOn) {
  struct Case {
    const char* name;
    std::string text;
    int code;
    int line;
  };
  const Case cases[] = {
      {"bad checksum", ":010000007788\n:0100010055AA\n", E2ERR_FILECHECKSUM, 2},
      {"odd digit count", ":010000007788\n:0100010055A9A\n", E2ERR_FILECHECKSUM, 2},
      {"non-hex digit", ":010000007788\n:01000100G5A9\n", E2ERR_FILECHECKSUM, 2},
      {"count longer than the record", ":010000007788\n:0200010055A9\n", E2ERR_FILECHECKSUM, 2},
      {"truncated last line", ":010000007788\n:100010000102", E2ERR_FILECHECKSUM, 2},
      {"junk after the checksum", ":010000007788\n:0100010055A9 x\n", E2ERR_FILECHECKSUM, 2},
      {"a lone bad checksum is still Intel HEX", ":0100010055AA\n", E2ERR_FILECHECKSUM, 1},
      {"bad first line of a real file", ":01000000GG88\n:0100010055A9\n", E2ERR_BADFILEFORMAT, 1},
      // A line that is no record is a record lost, never text to pass over.
      {"record without its colon", ":010000007788\n0100010055A9\n", E2ERR_FILECHECKSUM, 2},
      {"a comment line", ":010000007788\n; comment\n:00000001FF\n", E2ERR_FILECHECKSUM, 2},
      {"a line of NULs", ":010000007788\n" + std::string(8, '\0') + "\n:00000001FF\n", E2ERR_FILECHECKSUM, 2},
      {"text before the records", "; comment\n:010000007788\n", E2ERR_BADFILEFORMAT, 1},
      {"segment record of wrong length", ":03000002100000EB\n", E2ERR_FILECHECKSUM, 1},
      {"record past the buffer", ":020000021000EC\n:0100FF007789\n", E2ERR_FILERANGE, 2},
      {"empty file", "", E2ERR_BADFILEFORMAT, 0},
      {"an S-record file", "S1130000000102030405060708090A0B0C0D0E0F74\n", E2ERR_BADFILEFORMAT, 1},
      {"colons in plain text", "time: 12:30\nratio 4:3\n", E2ERR_BADFILEFORMAT, 1},
      {"binary junk", std::string("\x00\x01:\xff\xfe\n:\n\x80::::", 13), E2ERR_BADFILEFORMAT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = Read(c.text, 0x10000);
    EXPECT_EQ(l.result.code, c.code);
    EXPECT_EQ(l.result.errorLine, c.line);
  }
}

TEST(IntelHexRead, OriginShiftsEveryRecordAndBoundsTheEnd) {
  Loaded l = Read(":010000007788\n", 0x100, 0x80);
  EXPECT_EQ(l.image[0x80], 0x77);
  EXPECT_EQ(l.result.code, 0x81);
  l = Read(":0100FF007789\n", 0x100, 0x80);
  EXPECT_EQ(l.result.code, E2ERR_FILERANGE);
  EXPECT_EQ(l.result.errorLine, 1);
}

TEST(IntelHexRead, LinesOfMegabytesCostNoMemoryAndFailCleanly) {
  std::string huge = ":10000000" + std::string(4 << 20, '0') + "\n";
  Loaded l = Read(huge);
  EXPECT_EQ(l.result.code, E2ERR_BADFILEFORMAT);
  l = Read(":010000007788\n" + huge);
  EXPECT_EQ(l.result.code, E2ERR_FILECHECKSUM);
  EXPECT_EQ(l.result.errorLine, 2);
  l = Read(std::string(3 << 20, 'x') + "\n:010000007788\n");
  EXPECT_EQ(l.result.code, E2ERR_BADFILEFORMAT);
  EXPECT_EQ(l.result.errorLine, 1);
}

TEST(IntelHexRead, AFileWithoutItsEndRecordIsMarked) {
  EXPECT_FALSE(Read(":010000007788\n:00000001FF\n").result.missingEnd);
  Loaded cut = Read(":010000007788\n:0100010055A9\n");
  EXPECT_EQ(cut.result.code, 2);
  EXPECT_TRUE(cut.result.missingEnd);
}

}  // namespace intelhex_test
