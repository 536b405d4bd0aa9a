// The printed page layout: header, information rows on page 1, 66 rows per page.
#include "ui/printlayout.h"

#include <gtest/gtest.h>

#include <memory>

#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"

namespace printlayout_test {

class PrintLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr); }

  void Image(int size) {
    doc->SetDeviceType(kFamilyAt90sxx, 0);
    doc->SetBlockCount(size / doc->GetBlockSize());
    doc->SetBufferValid(true);
    for (int i = 0; i < size; ++i) doc->GetBufPtr()[i] = static_cast<uint8_t>(i);
    doc->UpdateCrc();
  }
  std::unique_ptr<e2AppWinInfo> doc;
};

TEST_F(PrintLayoutTest, SmallImageFitsOnePageWithInformationRows) {
  Image(128);
  doc->SetImageFileName("/tmp/x.e2p");
  doc->SetDeviceName("AT90S8515");
  doc->SetNote("board 7");
  PrintJob job = BuildPrintJob(*doc);
  ASSERT_EQ(job.pages.size(), 1u);
  const auto& rows = job.pages[0];
  ASSERT_EQ(rows.size(), 7u + 8u);
  EXPECT_EQ(rows[0], "Page 1 of 1   ---   Korvane by Ruxo");
  EXPECT_EQ(job.title, "x.e2p");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], "File  : /tmp/x.e2p");
  EXPECT_EQ(rows[3], "Device: AT90S8515");
  EXPECT_EQ(rows[4], "Note  : board 7");
  char sizeRow[64];
  snprintf(sizeRow, sizeof sizeRow, "Size  : 128 Bytes    CRC: %04X", doc->GetCrc());
  EXPECT_EQ(rows[5], sizeRow);
  EXPECT_EQ(rows[6], "");
  EXPECT_EQ(rows[7],
            "  000000) 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F    ................");
  EXPECT_EQ(rows[14].substr(0, 9), "  000070)");
  EXPECT_EQ(rows[11].substr(rows[11].size() - 16), "@ABCDEFGHIJKLMNO");
}

TEST_F(PrintLayoutTest, LaterPagesStartTheDumpAtRowTwo) {
  // Page 1 holds 59 lines, each later page 64: 200 lines take 4 pages.
  Image(200 * 16);
  PrintJob job = BuildPrintJob(*doc);
  ASSERT_EQ(job.pages.size(), 4u);
  EXPECT_EQ(job.pages[0].size(), 66u);
  EXPECT_EQ(job.pages[0][65].substr(0, 9), "  0003A0)");  // line 58
  EXPECT_EQ(job.pages[1][0], "Page 2 of 4   ---   Korvane by Ruxo");
  EXPECT_EQ(job.pages[1][1], "");
  EXPECT_EQ(job.pages[1][2].substr(0, 9), "  0003B0)");  // line 59
  EXPECT_EQ(job.pages[1].size(), 66u);
  EXPECT_EQ(job.pages[3][0], "Page 4 of 4   ---   Korvane by Ruxo");
  EXPECT_EQ(job.pages[3].size(), 2u + (200 - 59 - 64 - 64));
  EXPECT_EQ(job.pages[3].back().substr(0, 9), "  000C70)");
}

// Where data memory begins after the program memory a row says so; the
// pages and their count make room for it.
TEST_F(PrintLayoutTest, DataMemoryBoundaryIsMarkedAndCounted) {
  Image(59 * 16);   // exactly the first page's dump rows
  doc->SetSplit(32 * 16);
  PrintJob job = BuildPrintJob(*doc);
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(job.pages[0][0], "Page 1 of 2   ---   Korvane by Ruxo");
  EXPECT_EQ(job.pages[0][7 + 31].substr(0, 9), "  0001F0)");
  EXPECT_EQ(job.pages[0][7 + 32], "  ---- Data memory (EEPROM) from 000200 ----");
  EXPECT_EQ(job.pages[0][7 + 33].substr(0, 9), "  000200)");
  EXPECT_EQ(job.pages[1][2].substr(0, 9), "  0003A0)");  // the last line, pushed over
  EXPECT_EQ(job.title, "No Name");
  // Without separate memories there is no mark.
  doc->SetSplit(0);
  job = BuildPrintJob(*doc);
  ASSERT_EQ(job.pages.size(), 1u);
  for (const std::string& row : job.pages[0]) EXPECT_EQ(row.find("Data memory"), std::string::npos);
}

TEST_F(PrintLayoutTest, InvalidImageGivesNoPages) {
  Image(128);
  doc->SetBufferValid(false);
  EXPECT_TRUE(BuildPrintJob(*doc).pages.empty());
}

}  // namespace printlayout_test
