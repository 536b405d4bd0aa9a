// CSM text files over bytes: header recognition, where the data start, and
// that what we write loads back whole.
#include <gtest/gtest.h>

#include <vector>

#include "base/errors.h"
#include "files/csmtext.h"

namespace csm_test {

struct Loaded {
  TextLoadResult result;
  std::vector<uint8_t> image;
};

Loaded Read(const std::string& text, int loadType = 7, long split = 0, long capacity = 256) {
  Loaded l{{}, std::vector<uint8_t>(capacity, 0xFF)};
  MemoryLineSource src(text);
  l.result = ReadCsm(src, {l.image.data(), capacity, 0}, split, loadType);
  return l;
}

const char kOtherToolHeader[] =
    "\"\nREFERENCE\t=\t=\nCHASSIS\t=\t=\nMODEL\t=\t=\n\"\nOFFSET VALUE\n";

TEST(CsmWrite, HeaderThenOnePairPerByteTheFirstJoinedToTheQuote) {
  const uint8_t bytes[] = {0x00, 0x11, 0x22, 0x33};
  std::string text = WriteCsm(bytes, 4);
  EXPECT_EQ(text,
            "\"\nREFERENCE\t=\t=\nCHASSIS\t=\t=\nMODEL\t=\t=\nSERIAL\t=\t=\nCUSTOMER\tNAME\t=\t=\nDATE\t=\t=\n"
            "STREET\t=\t=\nCITY\t=\t=\nSTATE\t=\t=\nZIP\t=\t=\nPHONE\tNUMBER\t=\t=\nCUSTOMER\tCOMPLAINT\t=\t=\n"
            "\"0 0\n1 11\n2 22\n3 33\n");
}

TEST(CsmRoundTrip, WhatWeWriteLoadsBackWhole) {
  std::vector<uint8_t> bytes(256);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
  Loaded l = Read(WriteCsm(bytes.data(), 256));
  EXPECT_EQ(l.result.code, 255);
  EXPECT_EQ(l.image, bytes);
}

TEST(CsmRead, HeaderFormsAndWhereTheDataStart) {
  struct Case {
    const char* name;
    std::string text;
    long at;
    int value;
  };
  const Case cases[] = {
      {"other tools: one line between header and data", std::string(kOtherToolHeader) + "1f a5\n", 0x1F, 0xA5},
      {"upper-case digits", std::string(kOtherToolHeader) + "1F A5\n", 0x1F, 0xA5},
      {"crlf lines", "\"\r\nREFERENCE\r\n\"\r\nskipped\r\n1f a5\r\n", 0x1F, 0xA5},
      {"quote, REFERENCE and quote on one line", "\"REFERENCE\t=\t=\"\nskipped\n1f a5\n", 0x1F, 0xA5},
      {"REFERENCE after the opening quote's line", "junk\n\"\nREFERENCE \"\nskipped\n10 01\n", 0x10, 0x01},
      {"blank lines between pairs", std::string(kOtherToolHeader) + "1 2\n\n  \n1f a5\n", 0x1F, 0xA5},
      {"the first line that is no pair ends the data", std::string(kOtherToolHeader) + "1f a5\nend\n20 77\n",
       0x20, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = Read(c.text);
    ASSERT_GT(l.result.code, 0);
    EXPECT_EQ(l.image[c.at], c.value);
  }
  // The line after the header's closing line is never data in other tools' files.
  Loaded l = Read(std::string(kOtherToolHeader) + "1f a5\n");
  EXPECT_EQ(l.image[0], 0xFF);
}

TEST(CsmRead, LoadTypesPlaceAndLimitThePairs) {
  const std::string text = WriteCsm(std::vector<uint8_t>(200, 0x00).data(), 200);
  Loaded prog = Read(text, 1, 100);
  EXPECT_EQ(prog.image[99], 0x00);
  EXPECT_EQ(prog.image[100], 0xFF) << "pairs past the split are left out";
  Loaded data = Read(text, 2, 100);
  EXPECT_EQ(data.image[99], 0xFF);
  EXPECT_EQ(data.image[100], 0x00) << "offset 0 goes to the split";
  EXPECT_EQ(data.image[255], 0x00);
  EXPECT_GT(data.result.code, 0);
  Loaded none = Read(text, 4, 100);
  EXPECT_EQ(none.image, std::vector<uint8_t>(256, 0xFF));
}

TEST(CsmRead, BrokenAndForeignFiles) {
  struct Case {
    const char* name;
    std::string text;
    int code;
    int line;
  };
  const Case cases[] = {
      {"no header", "0 12\n1 34\n", E2ERR_BADFILEFORMAT, 0},
      {"quote but no REFERENCE", "\"\nSOMETHING\n\"\n0 12\n", E2ERR_BADFILEFORMAT, 0},
      {"an Intel HEX file", ":0400100001AB02CD71\n", E2ERR_BADFILEFORMAT, 0},
      {"header without data", std::string(kOtherToolHeader), E2ERR_FILECHECKSUM, 6},
      {"value that is no byte", std::string(kOtherToolHeader) + "0 12\n1 123\n", E2ERR_FILECHECKSUM, 8},
      // The search gives up early instead of reading a foreign file to its end.
      {"header after 128 lines", std::string(128, '\n') + kOtherToolHeader + "0 12\n", E2ERR_BADFILEFORMAT, 0},
      {"NUL bytes before the header", std::string("\0\n", 2) + kOtherToolHeader + "0 12\n", E2ERR_BADFILEFORMAT, 0},
      {"a long line before the header", std::string(2000, 'x') + "\n" + kOtherToolHeader + "0 12\n",
       E2ERR_BADFILEFORMAT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = Read(c.text);
    EXPECT_EQ(l.result.code, c.code);
    EXPECT_EQ(l.result.errorLine, c.line);
  }
}

}  // namespace csm_test
