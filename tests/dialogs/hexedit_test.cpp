// The hex editor without a toolkit: the text forms of bytes and addresses,
// searching, the joining of typed changes, the plain undo history, and the
// view's cursor, typing and selection at the edges of the image.
#include "gui/hexedit.h"

#include <gtest/gtest.h>

#include <memory>

#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "ui/headless/headlessgui.h"
#include "ui/hexview.h"

namespace hexedit_test {

using Bytes = std::vector<uint8_t>;

TEST(HexText, ParsesPairsAndRefusesTheRestWithAReason) {
  const struct {
    const char* text;
    Bytes bytes;     // empty: refused
    const char* why;  // part of the reason
  } cases[] = {
      {"41 42 0a", {0x41, 0x42, 0x0A}, ""},
      {"4142", {0x41, 0x42}, ""},
      {"0x41,0xFF\n00", {0x41, 0xFF, 0x00}, ""},
      {"414", {}, "odd number"},
      {"41 4G", {}, "no hex digit"},
      {"0x", {}, "no hex digit"},
      {"   ", {}, "no hex bytes"},
  };
  for (const auto& c : cases) {
    Bytes out;
    std::string error;
    EXPECT_EQ(ParseHexText(c.text, out, error), !c.bytes.empty()) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.text << ": " << error;
  }
  const Bytes b{0x00, 0x5A, 0xFF};
  EXPECT_EQ(BytesToHexText(b.data(), b.size()), "00 5A FF");
}

TEST(HexText, AddressesAreHexAndBelowTheLimit) {
  const struct {
    const char* text;
    int address;  // -1: refused
  } cases[] = {
      {"1F0", 0x1F0}, {" 0x1f0 ", 0x1F0}, {"1F0h", 0x1F0}, {"7FFF", 0x7FFF}, {"8000", -1},
      {"FFFFFFFFFFFFFFFFFFFF", -1}, {"12G", -1}, {"", -1}, {"-1", -1},
  };
  for (const auto& c : cases) {
    int a = -7;
    std::string error;
    EXPECT_EQ(ParseAddress(c.text, 0x8000, a, error), c.address >= 0) << c.text;
    if (c.address >= 0) EXPECT_EQ(a, c.address) << c.text;
    else EXPECT_FALSE(error.empty()) << c.text;
  }
}

TEST(HexText, FindWrapsRoundAndNeverReadsPastTheEnd) {
  const Bytes data{1, 2, 3, 1, 2, 9};
  const struct {
    Bytes pattern;
    int from, found;
  } cases[] = {
      {{1, 2}, 0, 0}, {{1, 2}, 1, 3}, {{1, 2}, 4, 0}, {{2, 9}, 0, 4}, {{9, 1}, 0, -1},
      {{1, 2, 9, 0}, 0, -1}, {{}, 0, -1}, {{9}, 99, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindBytes(data.data(), static_cast<int>(data.size()), c.pattern, c.from), c.found)
        << c.from;
}

TEST(EditHistory, TypingJoinsOnAdjacentBytesAndUndoesBackToTheStart) {
  Bytes image{0, 1, 2, 3, 4};
  SimpleEditHistory h;
  h.SetApply([&](const ImageChange& c, bool undo) {
    const Bytes& b = undo ? c.before : c.after;
    std::copy(b.begin(), b.end(), image.begin() + c.offset);
  });
  auto type = [&](int at, uint8_t v, bool typing = true) {
    ImageChange c{"Typing", at, {image[at]}, {v}, at, at + 1, typing};
    image[at] = v;
    h.Push(c);
  };
  type(1, 0x50);
  type(1, 0x5A);  // the second digit of the same byte
  type(2, 0x41);
  type(4, 0x42);  // not adjacent: a step of its own
  type(0, 0x99, false);
  EXPECT_EQ(image, (Bytes{0x99, 0x5A, 0x41, 3, 0x42}));
  h.Undo();
  h.Undo();
  EXPECT_EQ(image, (Bytes{0, 0x5A, 0x41, 3, 4}));
  h.Undo();
  EXPECT_EQ(image, (Bytes{0, 1, 2, 3, 4}));
  EXPECT_FALSE(h.CanUndo());
  h.Redo();
  EXPECT_EQ(image, (Bytes{0, 0x5A, 0x41, 3, 4}));
  // A new change after an undo drops what was undone.
  type(3, 0x77, false);
  EXPECT_FALSE(h.CanRedo());
  h.Undo();
  h.Undo();
  EXPECT_EQ(image, (Bytes{0, 1, 2, 3, 4}));
}

TEST(EditHistory, LargeChangesAreDroppedOldestFirstPastTwoLargestImages) {
  SimpleEditHistory h;
  std::vector<int> undone;
  h.SetApply([&](const ImageChange& c, bool) { undone.push_back(c.offset); });
  // Five fills of 16 MiB each hold 32 MiB: four fit the budget of 128 MiB.
  for (int i = 0; i < 5; ++i) {
    ImageChange c;
    c.offset = i;
    c.before.assign(size_t{16} << 20, 0xFF);
    c.after.assign(size_t{16} << 20, 0x00);
    h.Push(std::move(c));
  }
  while (h.CanUndo()) h.Undo();
  EXPECT_EQ(undone, (std::vector<int>{4, 3, 2, 1}));
  // One change larger than the budget still undoes.
  ImageChange huge;
  huge.offset = 9;
  huge.before.assign(size_t{130} << 20, 0xFF);
  h.Push(std::move(huge));
  undone.clear();
  h.Undo();
  EXPECT_EQ(undone, (std::vector<int>{9}));
}

class HexEditViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr);
    doc->SetDeviceType(kFamilyAt90sxx, 0);
    doc->SetBlockCount(64 / doc->GetBlockSize());
    doc->SetSplit(32);
    doc->SetBufferValid(true);
    for (int i = 0; i < doc->GetBufSize(); ++i) doc->GetBufPtr()[i] = static_cast<uint8_t>(i);
    view.SetDocument(doc.get());
    view.SetHistory(&history);
    history.SetApply([this](const ImageChange& c, bool undo) { view.ApplyChange(c, undo); });
    view.SetEditEnabled(true);
    view.Draw();
  }
  HeadlessGui gui;
  HeadlessCanvas canvas{24};
  HexView view{canvas, gui, nullptr};
  SimpleEditHistory history;
  std::unique_ptr<e2AppWinInfo> doc;
};

TEST_F(HexEditViewTest, TypingStopsAtTheLastByteAndReplacesASelection) {
  view.MoveCursor(HexView::Move::End, false);
  view.TypeText("ABCD");
  // The cursor stays on the last byte; nothing beyond the image is touched.
  EXPECT_EQ(doc->GetBufPtr()[63], 0xCD);
  EXPECT_EQ(doc->GetBufPtr()[64], 64);
  EXPECT_TRUE(doc->IsModified());

  view.SelectRange(4, 8);
  view.TypeText("1");
  EXPECT_EQ(view.GetCursorByte(), 4);
  EXPECT_FALSE(view.HasSelection());
  EXPECT_EQ(doc->GetBufPtr()[4], 0x14);

  // With a split at 32 a line is drawn above the data memory's first row.
  EXPECT_EQ(canvas.boundaryRow, 2);
}

TEST_F(HexEditViewTest, ShiftEndSelectsTheLastByteAndRecordedChangesUndo) {
  view.MoveCursor(HexView::Move::Start, false);
  view.MoveCursor(HexView::Move::End, true);
  EXPECT_EQ(view.SelectionOrCursor(), std::make_pair(0, 64));
  EXPECT_TRUE(canvas.MarksAt(3, 10 + 15 * 3 + 2) & kMarkSelected);

  // A command that replaced the image (a fill, say) is recorded afterwards.
  const Bytes before(doc->GetBufPtr(), doc->GetBufPtr() + doc->GetBufSize());
  doc->FillBuffer(8, 0xEE, 8);
  view.RecordChange(before, "Fill", true);
  EXPECT_TRUE(view.IsChanged(8));
  EXPECT_FALSE(view.IsChanged(7));
  history.Undo();
  EXPECT_EQ(doc->GetBufPtr()[8], 8);
  EXPECT_EQ(doc->GetCrc(), [&] {
    e2AppWinInfo fresh(nullptr, nullptr);
    fresh.SetDeviceType(kFamilyAt90sxx, 0);
    fresh.SetBlockCount(64 / fresh.GetBlockSize());
    for (int i = 0; i < 64; ++i) fresh.GetBufPtr()[i] = static_cast<uint8_t>(i);
    fresh.UpdateCrc();
    return fresh.GetCrc();
  }());
  // Editing off: nothing is typed, replaced or pasted.
  view.SetEditEnabled(false);
  view.TypeText("00");
  EXPECT_FALSE(view.ReplaceBytes(0, {0xAA}, "Paste"));
  EXPECT_EQ(doc->GetBufPtr()[0], 0);
}

// Undo back to the image last read, loaded or saved leaves nothing changed
// and nothing to save; a step away marks the bytes that differ from it.
TEST_F(HexEditViewTest, UndoBackToTheCleanImageClearsMarksAndModified) {
  doc->SetModified(false);
  view.TypeText("AB");  // byte 0
  const Bytes before(doc->GetBufPtr(), doc->GetBufPtr() + doc->GetBufSize());
  doc->FillBuffer(8, 0xEE, 8);
  doc->SetModified(true);
  view.RecordChange(before, "Fill", true);
  ASSERT_TRUE(view.IsChanged(0) && view.IsChanged(8));

  history.Undo();
  EXPECT_TRUE(doc->IsModified()) << "the typed byte is still there";
  EXPECT_TRUE(view.IsChanged(0));
  EXPECT_FALSE(view.IsChanged(8));
  history.Undo();
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(view.IsChanged(0));
  EXPECT_FALSE(canvas.MarksAt(0, 10) & kMarkChanged);

  history.Redo();
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(view.IsChanged(0));
  // Saved here: this image is the clean one now.
  view.MarkClean();
  doc->SetModified(false);
  history.Undo();
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(view.IsChanged(0));
  history.Redo();
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(view.IsChanged(0));
}

}  // namespace hexedit_test

namespace hexedit_test {

TEST(HexWordView, PicProgramMemoryShowsMaskedWordsAndEditsTheirBytes) {
  HeadlessGui gui;
  HeadlessCanvas canvas{24};
  HexView view{canvas, gui, nullptr};
  auto doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr);
  doc->SetDeviceType(kFamilyPic16xx, 2);  // program memory first, data memory after it
  doc->SetBufferValid(true);
  uint8_t* b = doc->GetBufPtr();
  b[0] = 0x34, b[1] = 0x12, b[2] = 0xFF, b[3] = 0xFF, b[14] = 0x83, b[15] = 0x16;
  view.SetDocument(doc.get());
  view.SetEditEnabled(true);
  view.SetWordView(true);
  view.Draw();
  EXPECT_EQ(canvas.Row(0).substr(0, 51), "  000000) 1234 3FFF 3FFF 3FFF - 3FFF 3FFF 3FFF 1683");
  EXPECT_EQ(canvas.Row(0).substr(61, 4), "  4.");  // the text column stays in bytes

  // The high byte is the first pair of a word, the low byte the second.
  const struct {
    int column, byte, digit;
  } cells[] = {{10, 1, 0}, {11, 1, 1}, {12, 0, 0}, {13, 0, 1}, {15, 3, 0}, {32, 9, 0}, {50, 14, 1}};
  for (const auto& c : cells) {
    view.PressAt(0, c.column, false);
    EXPECT_EQ(view.GetCursorByte(), c.byte) << c.column;
    EXPECT_EQ(view.GetNibble(), c.digit) << c.column;
    int row = -1, column = -1;
    ASSERT_TRUE(view.ByteToCell(c.byte, row, column));
    EXPECT_EQ(column, c.column - c.digit) << c.column;
  }
  view.PressAt(0, 12, false);
  view.TypeText("56");
  EXPECT_EQ(b[0], 0x56);
  EXPECT_EQ(canvas.Row(0).substr(10, 4), "1256");

  // Data memory stays in bytes.
  const int splitLine = doc->GetSplit() / 16;
  view.SetFirstLine(splitLine);
  view.Draw();
  const int row = splitLine - view.GetFirstLine();
  EXPECT_EQ(canvas.Row(row - 1).substr(10, 5), "3FFF ");
  EXPECT_EQ(canvas.Row(row).substr(10, 6), "FF FF ");
}


// Digits typed at a word fill it as it is shown, high digit first, and go
// on to the next word; a word wider than the PIC's is refused with a reason.
TEST(HexWordView, TypedDigitsFillTheShownWordAndAWordTooWideIsRefused) {
  struct Case {
    int family, subtype;
    int pressColumn;  // -1: the cursor where Go to put it
    const char* typed;
    unsigned word0, word1;  // words at 0 and 2 afterwards
    int refused;            // refusals told
  };
  const Case cases[] = {
      {kFamilyPic16xx, 2, -1, "1234", 0x1234, 0xFFFF, 0},    // not 3412
      {kFamilyPic16xx, 2, 10, "12342345", 0x1234, 0x2345, 0},  // on into the next word
      {kFamilyPic16xx, 2, 12, "56", 0xFF56, 0xFFFF, 0},      // on the low digits: the low byte
      {kFamilyPic16xx, 2, -1, "4", 0xFFFF, 0xFFFF, 1},       // 4FFF is above 3FFF
      {kFamilyPic16xx, 2, -1, "3FFF", 0x3FFF, 0xFFFF, 0},    // bits the word lacks are cleared
      {kFamilyPic125xx, 4, -1, "1", 0xFFFF, 0xFFFF, 1},      // 12 bits: 1FFF is too wide
      {kFamilyPic125xx, 4, -1, "0ABC", 0x0ABC, 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " at " + std::to_string(c.pressColumn));
    HeadlessGui gui;
    HeadlessCanvas canvas{24};
    HexView view{canvas, gui, nullptr};
    std::vector<std::string> refusals;
    view.SetOnRefused([&](const std::string& why) { refusals.push_back(why); });
    auto doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr);
    doc->SetDeviceType(c.family, c.subtype);
    doc->SetBufferValid(true);
    uint8_t* b = doc->GetBufPtr();
    std::fill(b, b + doc->GetBufSize(), 0xFF);
    view.SetDocument(doc.get());
    view.SetEditEnabled(true);
    view.SetWordView(true);
    view.Draw();
    if (c.pressColumn >= 0)
      view.PressAt(0, c.pressColumn, false);
    else
      view.GoTo(0);
    view.TypeText(c.typed);
    EXPECT_EQ(b[0] | b[1] << 8, c.word0);
    EXPECT_EQ(b[2] | b[3] << 8, c.word1);
    EXPECT_EQ(static_cast<int>(refusals.size()), c.refused);
    if (!refusals.empty())
      EXPECT_NE(refusals[0].find(c.family == kFamilyPic125xx ? "12-bit" : "14-bit"), std::string::npos) << refusals[0];
  }
}

}  // namespace hexedit_test

namespace {

// A fill on a flash image is recorded by its span: undo and redo bring the
// bytes back without a copy of the image per step.
TEST(HexEditLargeImage, AFillIsRecordedByItsSpanAndUndoes) {
  HeadlessCanvas canvas{24};
  HeadlessGui gui;
  HexView view(canvas, gui, nullptr);
  SimpleEditHistory history;
  e2AppWinInfo doc(nullptr, nullptr);
  const int32_t type = GetTypeFromName("W25Q32");
  doc.SetDeviceType(GetFamily(type), GetSubtype(type));
  doc.SetBufferValid(true);
  for (int i = 0; i < doc.GetSize(); i += 4096) doc.GetBufPtr()[i] = static_cast<uint8_t>(i >> 12);
  view.SetDocument(&doc);
  view.SetHistory(&history);
  history.SetApply([&](const ImageChange& c, bool undo) { view.ApplyChange(c, undo); });

  doc.StartSpanRecord();
  doc.FillBuffer(0x100000, 0x00, 0x200000);
  doc.FillBuffer(0x0FF000, 0x11, 0x1000);  // a second span joins the first
  int offset = 0;
  std::vector<uint8_t> before;
  ASSERT_TRUE(doc.TakeSpanRecord(offset, before));
  EXPECT_EQ(offset, 0x0FF000);
  EXPECT_EQ(before.size(), 0x201000u);
  EXPECT_EQ(before[0x1000], 0x00) << "the byte at 0x100000 as it was";
  EXPECT_EQ(before[0x2000], 0x01);
  view.RecordSpan(offset, before, "Fill", true);
  EXPECT_TRUE(view.IsChanged(0x201000));
  EXPECT_FALSE(view.IsChanged(0x350000));

  history.Undo();
  EXPECT_EQ(doc.GetBufPtr()[0x0FF000], 0xFF);
  EXPECT_EQ(doc.GetBufPtr()[0x101000], 0x01);
  EXPECT_EQ(doc.GetBufPtr()[0x204000], 0x04);
  EXPECT_FALSE(view.IsChanged(0x201000));
  history.Redo();
  EXPECT_EQ(doc.GetBufPtr()[0x101000], 0x00);
  EXPECT_EQ(doc.GetBufPtr()[0x0FF000], 0x11);
  // Outside a record nothing is kept.
  doc.FillBuffer(0, 0x22, 16);
  EXPECT_FALSE(doc.TakeSpanRecord(offset, before));
}

}  // namespace
