// The hex view on a recording canvas: line pieces and colours, scrolling
// limits, the cell map of clicks and cursor, and editing through the byte
// and text editors.
#include "ui/hexview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "gui/gui.h"
#include "ui/headless/headlessgui.h"

namespace hexview_test {

class HexViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr);
    view.SetDocument(doc.get());
    Image(4096, 2048);
  }

  // An image of size bytes (data memory from split), byte i = i & 0xFF.
  void Image(int size, int split) {
    doc->SetDeviceType(kFamilyAt90sxx, 0);
    doc->SetBlockCount(size / doc->GetBlockSize());
    doc->SetSplit(split);
    doc->SetBufferValid(true);
    // Fills the whole buffer, which can be larger than the image, so bytes past the image's end
    // have known values too. The cast makes the pattern repeat after 256 bytes.
    for (int i = 0; i < doc->GetBufSize(); ++i) doc->GetBufPtr()[i] = static_cast<uint8_t>(i);
    // The loop writes through the raw pointer, so the CRC is brought up to date here and the
    // modified flag cleared; tests can then attribute later changes to the view.
    doc->UpdateCrc();
    doc->SetModified(false);
  }

  // The byte editor answers with the hex field set to text (or cancels).
  void AnswerByte(const std::string& hex, int closeWith = kOkId) {
    // The text is captured by value because the answer runs later, when the parameters of
    // AnswerByte are gone.
    gui.QueueDialog([this, hex, closeWith](DialogModel& m) {
      // Keeps what the editor offered, which tells a test which byte was opened.
      shownByte.push_back(m.Text(372));
      m.SetText(372, hex);
      return closeWith;
    });
  }

  HeadlessGui gui;
  HeadlessCanvas canvas{24};
  int edits = 0;
  // Built from canvas and gui, which therefore have to be declared before it. The callback adds
  // one to edits.
  HexView view{canvas, gui, [this] { ++edits; }};
  std::unique_ptr<e2AppWinInfo> doc;
  std::vector<std::string> shownByte;
};

TEST_F(HexViewTest, DrawsThreeColouredPiecesAndTellsDataMemoryApart) {
  // Address 0x7F0 is 127 * 16, the last line before the split at 2048. With 120 as first line it
  // lands in row 7, and the first data memory line in row 8.
  doc->GetBufPtr()[0x7F0] = 0x41;
  doc->GetBufPtr()[0x7F1] = 0x0A;
  view.SetFirstLine(120);
  view.Draw();

  // Row 7 is line 127 (program memory), row 8 line 128 (data memory from 2048).
  const std::string line127 = canvas.Row(7);
  EXPECT_EQ(line127.substr(0, 9), "  0007F0)");
  EXPECT_EQ(line127.substr(9, 4), " 41 ");
  EXPECT_EQ(line127.substr(33, 3), " - ");
  // 0x41 is printable and shows as A; 0x0A is not and shows as a dot.
  EXPECT_EQ(line127.substr(63, 2), "A.");
  EXPECT_EQ(canvas.AttrAt(7, 0), static_cast<int>(TextAttr::Address));
  EXPECT_EQ(canvas.AttrAt(7, 10), static_cast<int>(TextAttr::ProgBytes));
  EXPECT_EQ(canvas.AttrAt(7, 63), static_cast<int>(TextAttr::Text));
  EXPECT_EQ(canvas.AttrAt(8, 10), static_cast<int>(TextAttr::DataBytes));
  EXPECT_EQ(canvas.Row(8).substr(0, 9), "  000800)");
  // V = rows - 1 lines are drawn; the last row stays empty.
  EXPECT_FALSE(canvas.Row(22).empty());
  EXPECT_TRUE(canvas.Row(23).empty());
}

TEST_F(HexViewTest, SmallImageHidesScrollBarAndStaysAtTop) {
  Image(128, 128);
  view.SetFirstLine(5);
  view.Draw();
  EXPECT_FALSE(canvas.scrollBarVisible);
  EXPECT_EQ(view.GetFirstLine(), 0);
  EXPECT_EQ(canvas.Row(7).substr(0, 9), "  000070)");
  EXPECT_TRUE(canvas.Row(8).empty());  // cleared below the last line
}

TEST_F(HexViewTest, GrowingWindowPullsFirstLineBackToAFullLastPage) {
  // 256 lines; 23 lines fit in 24 rows.
  view.SetFirstLine(250);
  view.Draw();
  EXPECT_EQ(view.GetFirstLine(), 256 - 23);
  EXPECT_TRUE(canvas.scrollBarVisible);
  // Integer division: 2300 / 256 gives 8 percent.
  EXPECT_EQ(canvas.shownPercent, 23 * 100 / 256);
  EXPECT_EQ(canvas.positionPercent, 100);
  canvas.SetRows(41);
  view.Draw();
  EXPECT_EQ(view.GetFirstLine(), 256 - 40);
  EXPECT_EQ(canvas.Row(39).substr(0, 9), "  000FF0)");
}

TEST_F(HexViewTest, ScrollingStopsAtTheLimits) {
  // L' = 256 whole lines, R = 24 rows: the last first line is 233.
  struct Case {
    const char* name;
    int start;
    // A pointer to a member function lets one table drive the six scrolling commands. A page is 23
    // lines, so 220 plus a page would be 243 and stops at 233.
    void (HexView::*op)();
    int expected;
  } cases[] = {
      {"line down", 0, &HexView::ScrollLineDown, 1},
      {"line down at end", 233, &HexView::ScrollLineDown, 233},
      {"line up at top", 0, &HexView::ScrollLineUp, 0},
      {"line up", 10, &HexView::ScrollLineUp, 9},
      {"page down", 0, &HexView::ScrollPageDown, 23},
      {"page down near end", 220, &HexView::ScrollPageDown, 233},
      {"page up", 30, &HexView::ScrollPageUp, 7},
      {"page up near top", 5, &HexView::ScrollPageUp, 0},
      {"bottom", 3, &HexView::ScrollToBottom, 233},
      {"top", 100, &HexView::ScrollToTop, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.SetFirstLine(c.start);
    (view.*c.op)();
    EXPECT_EQ(view.GetFirstLine(), c.expected);
  }
  // The percentage is taken of all 256 lines and then limited: 50 gives 128, while 100 would give
  // 256 and ends at 233. Values outside 0 to 100 end at the nearest limit.
  for (auto [percent, expected] : {std::pair{0, 0}, {50, 128}, {100, 233}, {150, 233}, {-20, 0}}) {
    view.ScrollToPercent(percent);
    EXPECT_EQ(view.GetFirstLine(), expected) << percent;
  }
}

TEST_F(HexViewTest, ScrollingAnImageThatFitsDoesNothing) {
  Image(128, 128);  // 8 lines in 24 rows
  // There is no Draw in this test, so the scrolling commands themselves must keep the first line
  // at 0.
  view.ScrollToBottom();
  EXPECT_EQ(view.GetFirstLine(), 0);
  view.ScrollPageDown();
  EXPECT_EQ(view.GetFirstLine(), 0);
}

TEST_F(HexViewTest, CellMapCoversHexPairsAndCharactersOnly) {
  view.SetFirstLine(2);
  struct Case {
    int column, byte;
  } cases[] = {
      {0, -1},  {9, -1},  {10, 0},  {11, 0},  {12, -1}, {13, 1},  {31, 7},  {32, 7},
      {33, -1}, {34, -1}, {35, -1}, {36, 8},  {37, 8},  {38, -1}, {57, 15}, {58, 15},
      {59, -1}, {62, -1}, {63, 0},  {70, 7},  {78, 15}, {79, -1},
  };
  for (const Case& c : cases) {
    const int expected = c.byte < 0 ? -1 : (2 + 3) * 16 + c.byte;
    EXPECT_EQ(view.CellToByte(3, c.column), expected) << "column " << c.column;
  }
  int row = 0, column = 0;
  ASSERT_TRUE(view.ByteToCell((2 + 3) * 16 + 9, row, column));
  EXPECT_EQ(row, 3);
  // The second group of eight starts at column 36 with three columns per byte, so byte 9 is at 39.
  EXPECT_EQ(column, 39);
  EXPECT_EQ(view.CellToByte(row, column), (2 + 3) * 16 + 9);
  EXPECT_FALSE(view.ByteToCell(16, row, column));             // above the first line
  EXPECT_FALSE(view.ByteToCell((2 + 23) * 16, row, column));  // below the last line shown
  EXPECT_FALSE(view.ByteToCell(-1, row, column));
}

TEST_F(HexViewTest, EditingOffChangesNothing) {
  view.EditAtCell(0, 10);
  // The cell -1, -1 means the byte under the cursor, the way the Enter key edits.
  view.EditAtCell(-1, -1);
  EXPECT_TRUE(gui.TextsOf("dialog").empty());
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(HexViewTest, ClickOnHexPairEditsThatByte) {
  view.SetEditEnabled(true);
  view.SetFirstLine(1);
  const uint16_t crcBefore = doc->GetCrc();
  AnswerByte("5A");
  view.EditAtCell(0, 13);  // line 1, byte 1 = image byte 17

  ASSERT_EQ(gui.Texts().size(), 1u);
  EXPECT_EQ(gui.Texts()[0].title, "Edit Buffer");
  EXPECT_EQ(gui.Texts()[0].text, "Insert the new value");
  EXPECT_EQ(shownByte[0], "11");
  EXPECT_EQ(doc->GetBufPtr()[17], 0x5A);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_NE(doc->GetCrc(), crcBefore);
  EXPECT_EQ(edits, 1);
  // The cursor moves on to the next byte after the edit. Byte 18 is the third pair of its line,
  // hence column 10 + 2 * 3 = 16.
  EXPECT_EQ(view.GetCursorByte(), 18);
  EXPECT_TRUE(canvas.cursorVisible);
  EXPECT_EQ(canvas.cursorRow, 0);
  EXPECT_EQ(canvas.cursorColumn, 16);
  EXPECT_EQ(canvas.Row(0).substr(9, 7), " 10 5A ");
}

TEST_F(HexViewTest, ClickOnSeparatorOrAddressDoesNothing) {
  view.SetEditEnabled(true);
  // Address columns, the gap after a pair, the dash in the middle, the gap before the text and the
  // column just past it.
  for (int column : {0, 5, 12, 34, 60, 79}) view.EditAtCell(0, column);
  EXPECT_TRUE(gui.TextsOf("dialog").empty());
}

TEST_F(HexViewTest, EnterEditsConsecutiveBytesAndWrapsToZero) {
  Image(32, 32);
  view.SetEditEnabled(true);
  view.SetCursorByte(30);
  AnswerByte("01");
  // A cancelled edit keeps the byte and is not counted, but the cursor still moves on: from 31,
  // the last byte, to 0, where the third answer writes.
  AnswerByte("02", kCancelId);
  AnswerByte("03");
  view.EditAtCell(-1, -1);
  view.EditAtCell(-1, -1);
  view.EditAtCell(-1, -1);
  EXPECT_EQ(shownByte, (std::vector<std::string>{"1E", "1F", "00"}));
  EXPECT_EQ(doc->GetBufPtr()[30], 0x01);
  EXPECT_EQ(doc->GetBufPtr()[31], 0x1F);  // cancelled
  EXPECT_EQ(doc->GetBufPtr()[0], 0x03);
  EXPECT_EQ(view.GetCursorByte(), 1);
  EXPECT_EQ(edits, 2);
}

TEST_F(HexViewTest, TextColumnOffersThePrintableRunAndWritesPastTheDeviceSize) {
  Image(32, 32);
  // The byte 0x01 ends the printable run, so the editor offers just the three characters before
  // it.
  std::memcpy(doc->GetBufPtr() + 20, "Hi!\x01", 4);
  view.SetEditEnabled(true);
  std::string offered;
  gui.QueueDialog([&](DialogModel& m) {
    offered = m.Text(377);
    m.SetText(377, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return kOkId;
  });
  view.EditAtCell(1, 63 + 4);  // byte 20

  EXPECT_EQ(gui.Texts()[0].text, "Enter text from the address 0014h");
  EXPECT_EQ(offered, "Hi!");
  // 26 characters from byte 20 reach byte 45, past the 32 bytes of the device but inside the
  // buffer, and they are all written.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(doc->GetBufPtr()) + 20, 26),
            "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_TRUE(doc->IsModified());
  // However long the text, the cursor advances by one byte.
  EXPECT_EQ(view.GetCursorByte(), 21);
}

TEST_F(HexViewTest, TextAtTheEndOfTheBufferIsCut) {
  const int capacity = doc->GetBufSize();
  Image(4096, 2048);
  doc->SetBlockCount(capacity / doc->GetBlockSize());
  view.SetEditEnabled(true);
  // Without a Draw, which would pull it back to a full page, the last line stays in row 0. Column
  // 63 + 12 is then byte capacity - 4.
  view.SetFirstLine(capacity / 16 - 1);
  const uint8_t after = doc->GetBufPtr()[0];
  gui.QueueDialog([](DialogModel& m) {
    m.SetText(377, "0123456789");
    return kOkId;
  });
  view.EditAtCell(0, 63 + 12);  // 4 bytes left in the buffer
  EXPECT_EQ(std::string(reinterpret_cast<char*>(doc->GetBufPtr()) + capacity - 4, 4), "0123");
  // The six characters that do not fit are dropped and must not continue at the start of the
  // buffer.
  EXPECT_EQ(doc->GetBufPtr()[0], after);
  EXPECT_EQ(view.GetCursorByte(), capacity - 3);
}

// Before a read or load the view shows the erased image the status bar
// counts; an edit makes it the image to write.
TEST_F(HexViewTest, ErasedImageBeforeAReadIsShownAndEdited) {
  auto fresh = std::make_unique<e2AppWinInfo>(nullptr, nullptr);
  fresh->SetDeviceType(kFamilyAt90sxx, 0);
  ASSERT_FALSE(fresh->IsBufferValid());
  view.SetDocument(fresh.get());
  view.Draw();
  EXPECT_EQ(canvas.Row(0).substr(0, 61),
            "  000000) FF FF FF FF FF FF FF FF - FF FF FF FF FF FF FF FF  ");
  EXPECT_EQ(canvas.Row(0).substr(61, 18), "  ................");
  view.SetEditEnabled(true);
  AnswerByte("12");
  view.EditAtCell(0, 10);
  EXPECT_EQ(fresh->GetBufPtr()[0], 0x12);
  EXPECT_TRUE(fresh->IsBufferValid());
  EXPECT_TRUE(fresh->IsModified());
  view.SetDocument(doc.get());
}

}  // namespace hexview_test
