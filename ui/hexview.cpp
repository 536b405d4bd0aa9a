#include "ui/hexview.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "ui/dialogs.h"
#include "gui/gui.h"

namespace {

constexpr int kLineBytes = 16;
constexpr int kHexColumnFirst = 10;   // first hex digit of byte 0
constexpr int kHexColumnSecond = 36;  // first hex digit of byte 8
constexpr int kTextColumn = 63;       // character of byte 0
constexpr int kBytesColumn = 9;
constexpr int kTextPieceColumn = 61;
constexpr int kMaxTextEdit = 255;

// The document keeps a newline at the end of the text piece; the canvas
// ends the row by itself.
std::string WithoutNewline(const char* s) {
  std::string t = s ? s : "";
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

bool Printable(uint8_t b) { return std::isprint(b) != 0; }

}  // namespace

namespace {

// Program words of the PICs: 14 bits, 12 on the PIC12.
uint16_t WordMask(const e2AppWinInfo& doc) {
  return doc.GetDeviceFamily() == kFamilyPic125xx ? 0x0FFF : 0x3FFF;
}

bool IsPic(const e2AppWinInfo& doc) {
  const int f = doc.GetDeviceFamily();
  return f == kFamilyPic16xx || f == kFamilyPic168xx || f == kFamilyPic125xx;
}

// Eight little-endian words in the columns of the byte piece: " HHLL" each,
// " -" after the fourth, blanks up to the text piece.
std::string WordPiece(const uint8_t* b, uint16_t mask) {
  std::string s;
  char w[8];
  for (int j = 0; j < 8; ++j) {
    if (j == 4) s += " -";
    std::snprintf(w, sizeof w, " %04X", (b[2 * j] | b[2 * j + 1] << 8) & mask);
    s += w;
  }
  s.resize(kTextPieceColumn - kBytesColumn, ' ');
  return s;
}

}  // namespace

HexView::HexView(TextCanvas& canvas, GuiBackend& gui, std::function<void()> onEdited)
    : canvas(canvas), gui(gui), onEdited(std::move(onEdited)) {}

namespace {

// The image size the view works on: blocks x block size, cut to the buffer.
int ViewSize(const e2AppWinInfo& doc) {
  return std::clamp(doc.GetImageSize(), 0, doc.GetBufSize());
}

}  // namespace

void HexView::Draw(int rows) {
  // Before a read or load the view shows the erased image the status bar counts.
  if (document == nullptr) {
    // Nothing to show: no stale dump stays on the screen.
    canvas.ClearRows(0);
    canvas.ShowScrollBar(false);
    canvas.HideCursor();
    canvas.Flush();
    if (onDrawn) onDrawn();
    return;
  }
  const int size = ViewSize(*document);
  const int lines = (size + kLineBytes - 1) / kLineBytes;
  const int visible = std::max(0, (rows > 0 ? rows : canvas.Rows()) - 1);

  if (lines > 0 && visible < lines) {
    if (lines - firstLine < visible) firstLine = std::max(0, lines - visible);
    canvas.SetScrollBar(visible * 100 / lines, firstLine * 100 / (lines - visible));
    canvas.ShowScrollBar(true);
  } else {
    firstLine = 0;
    canvas.ShowScrollBar(false);
  }

  const int splitLine = document->GetSplit() / kLineBytes;
  int row = 0;
  for (; row < visible && firstLine + row < lines; ++row) {
    const int line = firstLine + row;
    canvas.DrawText(row, 0, WithoutNewline(document->GetHexLine(line, 1)), TextAttr::Address);
    if (IsWordLine(line))
      canvas.DrawText(row, kBytesColumn, WordPiece(document->GetBufPtr() + line * kLineBytes, WordMask(*document)),
                      TextAttr::ProgBytes);
    else
      canvas.DrawText(row, kBytesColumn, WithoutNewline(document->GetHexLine(line, 2)),
                      line < splitLine ? TextAttr::ProgBytes : TextAttr::DataBytes);
    canvas.DrawText(row, kTextPieceColumn, WithoutNewline(document->GetHexLine(line, 3)),
                    TextAttr::Text);
  }
  canvas.ClearRows(row);
  DrawMarks(row);

  const int split = document->GetSplit();
  const int boundaryLine = split / kLineBytes;
  canvas.SetBoundaryRow(split > 0 && split < size && boundaryLine >= firstLine &&
                                boundaryLine < firstLine + row
                            ? boundaryLine - firstLine
                            : -1);

  // The cursor is always shown, so that selection, copy and find have a
  // place; only typing needs editing on.
  int cursorRow = 0, cursorColumn = 0;
  const int shown = std::clamp(cursorByte, 0, std::max(size - 1, 0));
  if (size > 0 && ByteToCell(shown, cursorRow, cursorColumn) && cursorRow < visible) {
    const int k = shown % kLineBytes;
    const int hexColumn = cursorColumn;
    if (textColumn) {
      cursorColumn = kTextColumn + k;
      canvas.MarkCells(cursorRow, hexColumn, 2, kMarkCursorPair);
    } else if (IsWordLine(shown / kLineBytes)) {
      const int p = WordDigit();
      cursorColumn = DigitColumn(shown / kLineBytes, p < 2 ? (k | 1) : (k & ~1)) + p % 2;
      canvas.MarkCells(cursorRow, kTextColumn + (k & ~1), 2, kMarkCursorPair);
    } else {
      cursorColumn = hexColumn + nibble;
      canvas.MarkCells(cursorRow, kTextColumn + k, 1, kMarkCursorPair);
    }
    canvas.ShowCursor(cursorRow, cursorColumn);
  } else {
    canvas.HideCursor();
  }
  canvas.Flush();
  if (onDrawn) onDrawn();
}

std::string HexView::CursorText() const {
  const int size = ImageSize();
  if (document == nullptr || !document->IsBufferValid() || size <= 0) return {};
  char text[80];
  if (HasSelection()) {
    const auto [begin, end] = SelectionOrCursor();
    std::snprintf(text, sizeof text, "Selected %d byte%s, 0x%04X-0x%04X", end - begin, end - begin == 1 ? "" : "s",
                  begin, end - 1);
  } else {
    std::snprintf(text, sizeof text, "Address 0x%04X", std::clamp(cursorByte, 0, size - 1));
  }
  return text;
}

namespace {
int HexColumnOf(int k) { return k * 3 + (k < 8 ? kHexColumnFirst : kHexColumnFirst + 2); }
// Word j starts at 10 + 5j (two more after the " -"); its low byte is the
// second pair of digits.
int WordColumnOf(int k) {
  const int j = k / 2;
  return kHexColumnFirst + 5 * j + (j >= 4 ? 2 : 0) + (k % 2 == 0 ? 2 : 0);
}
}  // namespace

bool HexView::IsWordLine(int line) const {
  if (!wordView || document == nullptr || !IsPic(*document)) return false;
  const int size = ImageSize();
  const int split = document->GetSplit();
  const int program = split > 0 && split < size ? split : size;
  return line * kLineBytes < program;
}

int HexView::DigitColumn(int line, int k) const {
  return IsWordLine(line) ? WordColumnOf(k) : HexColumnOf(k);
}

bool HexView::DigitAt(int line, int column, bool lenient, int& k, int& digit) const {
  if (IsWordLine(line)) {
    int c = column >= 31 ? column - 2 : column;  // past the " -"
    if (!lenient && (column < kHexColumnFirst || column == 29 || column == 30 || column > 50)) return false;
    c = std::clamp(c - kHexColumnFirst, 0, 39);
    const int j = c / 5, d = c % 5;
    if (!lenient && d == 4) return false;
    k = 2 * j + (d >= 2 ? 0 : 1);
    digit = d < 4 ? d % 2 : 0;
    return true;
  }
  const bool second = column >= kHexColumnSecond - 1;
  const int offset = column - (second ? kHexColumnSecond : kHexColumnFirst);
  if (!lenient && (offset < 0 || offset % 3 == 2 || column > 58)) return false;
  k = (second ? 8 : 0) + std::min(7, std::max(0, offset) / 3);
  digit = offset >= 0 && offset % 3 == 1;
  return true;
}

void HexView::DrawMarks(int rowsDrawn) {
  const auto [selBegin, selEnd] = HasSelection() ? SelectionOrCursor() : std::pair{0, 0};
  const bool anyChanged = std::find(changed.begin(), changed.end(), true) != changed.end();
  if (selBegin == selEnd && !anyChanged) return;
  for (int row = 0; row < rowsDrawn; ++row) {
    for (int k = 0; k < kLineBytes; ++k) {
      const int index = (firstLine + row) * kLineBytes + k;
      int marks = 0;
      if (index >= selBegin && index < selEnd) marks |= kMarkSelected;
      if (IsChanged(index)) marks |= kMarkChanged;
      if (marks == 0) continue;
      // A selection runs on through the blank between two selected bytes.
      const bool joinNext = (marks & kMarkSelected) && k != 7 && k != 15 && index + 1 < selEnd;
      const int line = firstLine + row;
      canvas.MarkCells(row, DigitColumn(line, k), 2, marks);
      if (joinNext && !IsWordLine(line)) canvas.MarkCells(row, HexColumnOf(k) + 2, 1, kMarkSelected);
      if (joinNext && IsWordLine(line) && k % 2 == 1 && k != 7) canvas.MarkCells(row, WordColumnOf(k) + 4, 1, kMarkSelected);
      canvas.MarkCells(row, kTextColumn + k, 1, marks);
    }
  }
}

// --- scrolling --------------------------------------------------------------
// The limits use whole lines only (size / 16) and the canvas's row count.

namespace {
struct Limits {
  int wholeLines;  // L'
  int rows;        // R
  int lastFirst() const { return wholeLines - rows + 1; }
};

Limits LimitsOf(const e2AppWinInfo& doc, const TextCanvas& canvas) {
  return {ViewSize(doc) / kLineBytes, canvas.Rows()};
}
}  // namespace

void HexView::ScrollLineDown() {
  if (document == nullptr) return;
  if (firstLine < LimitsOf(*document, canvas).lastFirst()) {
    ++firstLine;
    Draw();
  }
}

void HexView::ScrollLineUp() {
  if (document == nullptr) return;
  if (firstLine > 0) {
    --firstLine;
    Draw();
  }
}

void HexView::ScrollPageDown() {
  if (document == nullptr) return;
  const Limits lim = LimitsOf(*document, canvas);
  if (firstLine < lim.lastFirst()) {
    firstLine = std::min(firstLine + lim.rows - 1, lim.lastFirst());
    Draw();
  }
}

void HexView::ScrollPageUp() {
  if (document == nullptr) return;
  if (firstLine > 0) {
    firstLine = std::max(firstLine - canvas.Rows() + 1, 0);
    Draw();
  }
}

void HexView::ScrollToTop() {
  if (document == nullptr) return;
  const Limits lim = LimitsOf(*document, canvas);
  if (lim.rows - 1 < lim.wholeLines) {
    firstLine = 0;
    Draw();
  }
}

void HexView::ScrollToBottom() {
  if (document == nullptr) return;
  const Limits lim = LimitsOf(*document, canvas);
  if (lim.rows - 1 < lim.wholeLines) {
    firstLine = lim.lastFirst();
    Draw();
  }
}

void HexView::ScrollToPercent(int percent) {
  if (document == nullptr) return;
  const Limits lim = LimitsOf(*document, canvas);
  long line = static_cast<long>(percent) * lim.wholeLines / 100;
  line = std::min<long>(line, lim.lastFirst());
  firstLine = static_cast<int>(std::max<long>(line, 0));
  Draw();
}

// --- cell mapping -------------------------------------------------------------

int HexView::CellToByte(int row, int column) const {
  int byte = -1;
  if (row >= 0 && column < kTextPieceColumn && IsWordLine(firstLine + row)) {
    int k = 0, digit = 0;
    return DigitAt(firstLine + row, column, false, k, digit) ? k + (firstLine + row) * kLineBytes : -1;
  }
  auto hexPair = [](int offset) { return offset % 3 == 2 ? -1 : offset / 3; };
  if (column >= kHexColumnFirst && column <= 32)
    byte = hexPair(column - kHexColumnFirst);
  else if (column >= kHexColumnSecond && column <= 58)
    byte = hexPair(column - kHexColumnSecond) < 0 ? -1 : hexPair(column - kHexColumnSecond) + 8;
  else if (column >= kTextColumn && column <= 78)
    byte = column - kTextColumn;
  if (byte < 0 || row < 0) return -1;
  return byte + (firstLine + row) * kLineBytes;
}

bool HexView::ByteToCell(int index, int& row, int& column) const {
  if (index < 0) return false;
  const int line = index / kLineBytes;
  if (line < firstLine || line >= firstLine + canvas.Rows() - 1) return false;
  row = line - firstLine;
  column = DigitColumn(line, index % kLineBytes);
  return true;
}

// --- editing ------------------------------------------------------------------

int HexView::ImageSize() const { return document ? ViewSize(*document) : 0; }

void HexView::EditAtCell(int row, int column) {
  if (!editEnabled || document == nullptr) return;
  const int size = ViewSize(*document);
  if (size <= 0) return;
  uint8_t* buf = document->GetBufPtr();
  anchor = -1;
  nibble = 0;

  auto editByte = [&](int index, int cursorAfter) {
    int value = buf[index];
    if (AskByteEdit(gui, "Insert the new value", value)) {
      // The high byte of a program word holds only the word's top bits.
      const uint16_t mask = WordMask(*document);
      if (index % 2 == 1 && value != buf[index] && IsWordLine(index / kLineBytes) && (value << 8 & ~mask & 0xFF00)) {
        char why[96];
        std::snprintf(why, sizeof why, "%02X%02X is above the %d-bit word of this PIC (%04X)", value,
                      buf[index - 1], mask == 0x0FFF ? 12 : 14, mask);
        gui.Error("Notice", why);
        return;
      }
      ImageChange c{"Edit", index, {buf[index]}, {static_cast<uint8_t>(value)}, index, cursorAfter};
      buf[index] = static_cast<uint8_t>(value);
      Commit(std::move(c), true);
    }
  };

  if (row == -1 && column == -1) {
    if (cursorByte >= size || cursorByte < 0) cursorByte = 0;
    const int index = cursorByte;
    const int next = index + 1 >= size ? 0 : index + 1;
    editByte(index, next);
    cursorByte = next;
    Draw();
    return;
  }

  const int index = CellToByte(row, column);
  if (index < 0 || index >= size) return;
  cursorByte = index + 1;
  const int next = cursorByte >= size ? 0 : cursorByte;
  if (column < kTextColumn) {
    textColumn = false;
    editByte(index, next);
  } else {
    textColumn = true;
    const int capacity = document->GetBufSize();
    std::string text;
    for (int i = index; i < capacity && static_cast<int>(text.size()) < kMaxTextEdit; ++i) {
      if (!Printable(buf[i])) break;
      text += static_cast<char>(buf[i]);
    }
    char prompt[64];
    snprintf(prompt, sizeof prompt, "Enter text from the address %04Xh", index);
    if (AskTextEdit(gui, prompt, text, kMaxTextEdit + 1)) {
      // Typed text may run past the device size, never past the buffer.
      const int count = std::min<int>(static_cast<int>(text.size()), capacity - index);
      if (count > 0) {
        ImageChange c{"Edit Text", index, {buf + index, buf + index + count}, {}, index, next};
        for (int i = 0; i < count; ++i) buf[index + i] = static_cast<uint8_t>(text[i]);
        c.after.assign(buf + index, buf + index + count);
        Commit(std::move(c), true);
      }
    }
  }
  if (cursorByte >= size) cursorByte = 0;
  Draw();
}

void HexView::Commit(ImageChange change, bool markChanged) {
  if (markChanged) MarkChanged(change.offset, static_cast<int>(change.after.size()));
  // An edit of the erased image makes it the image to write.
  document->SetBufferValid(true);
  document->UpdateCrc();
  document->SetModified(true);
  if (history) history->Push(std::move(change));
  if (onEdited) onEdited();
}

void HexView::MarkChanged(int offset, int count) {
  if (document == nullptr) return;
  if (changed.size() != static_cast<size_t>(document->GetBufSize()))
    changed.assign(document->GetBufSize(), false);
  const int end = std::min<int>(offset + count, static_cast<int>(changed.size()));
  for (int i = std::max(offset, 0); i < end; ++i) changed[i] = true;
}

void HexView::MarkClean() {
  ClearChangeMarks();
  if (document == nullptr) {
    clean.clear();
    return;
  }
  clean.assign(document->GetBufPtr(), document->GetBufPtr() + document->GetBufSize());
}

bool HexView::IsChanged(int index) const {
  return index >= 0 && static_cast<size_t>(index) < changed.size() && changed[index];
}

void HexView::ShowCursorByte() {
  const int visible = std::max(1, canvas.Rows() - 1);
  const int line = std::max(cursorByte, 0) / kLineBytes;
  if (line < firstLine) firstLine = line;
  else if (line >= firstLine + visible) firstLine = line - visible + 1;
}

void HexView::MoveCursor(Move move, bool extend) {
  const int size = ImageSize();
  if (size <= 0) return;
  if (extend && anchor < 0) anchor = cursorByte;
  if (!extend) anchor = -1;
  pressByte = -1;
  const int page = std::max(1, canvas.Rows() - 2) * kLineBytes;
  int c = cursorByte;
  switch (move) {
    case Move::Left:
      if (!extend && !textColumn && nibble == 1) {
        nibble = 0;
        Draw();
        return;
      }
      --c;
      break;
    case Move::Right: ++c; break;
    case Move::Up: c -= kLineBytes; break;
    case Move::Down: c += kLineBytes; break;
    case Move::PageUp:
      c -= page;
      firstLine = std::max(0, firstLine - page / kLineBytes);
      break;
    case Move::PageDown:
      c += page;
      firstLine += page / kLineBytes;
      break;
    case Move::LineStart: c -= c % kLineBytes; break;
    case Move::LineEnd: c = c - c % kLineBytes + kLineBytes - 1; break;
    case Move::Start: c = 0; break;
    case Move::End: c = size - 1; break;
  }
  // Extending may reach just past the last byte, so that it can be selected.
  cursorByte = std::clamp(c, 0, extend ? size : size - 1);
  if (extend && (move == Move::End || move == Move::LineEnd)) cursorByte = std::min(cursorByte + 1, size);
  nibble = 0;
  lowDigitsAt = -1;
  ShowCursorByte();
  Draw();
}

void HexView::PressAt(int row, int column, bool extend) {
  const int size = ImageSize();
  if (size <= 0 || row < 0) return;
  int k = 0, digit = 0;
  const bool text = column >= kTextPieceColumn;
  if (text)
    k = std::clamp(column - kTextColumn, 0, kLineBytes - 1);
  else
    DigitAt(firstLine + row, column, true, k, digit);
  const int index = std::min((firstLine + row) * kLineBytes + k, size - 1);
  textColumn = text;
  if (!extend || pressByte < 0) {
    if (extend) {
      pressByte = anchor >= 0 ? anchor : cursorByte;
    } else {
      pressByte = index;
      anchor = -1;
      cursorByte = index;
      nibble = text ? 0 : digit;
      lowDigitsAt = !text && index % 2 == 0 && IsWordLine(index / kLineBytes) ? index : -1;
      Draw();
      return;
    }
  }
  // A drag selects from the pressed byte to this one, both included.
  nibble = 0;
  if (index >= pressByte) {
    anchor = pressByte;
    cursorByte = index + 1;
  } else {
    anchor = pressByte + 1;
    cursorByte = index;
  }
  Draw();
}

void HexView::ToggleColumn() {
  textColumn = !textColumn;
  nibble = 0;
  Draw();
}

void HexView::TypeText(const std::string& typed) {
  if (!editEnabled || document == nullptr) return;
  const int size = ImageSize();
  if (size <= 0) return;
  uint8_t* buf = document->GetBufPtr();
  for (char ch : typed) {
    uint8_t value;
    const int before = std::clamp(HasSelection() ? SelectionOrCursor().first : cursorByte, 0, size - 1);
    if (HasSelection()) nibble = 0;
    anchor = -1;
    cursorByte = before;
    const uint8_t old = buf[before];
    int after = before;
    if (textColumn) {
      if (ch < 0x20 || ch > 0x7E) continue;
      value = static_cast<uint8_t>(ch);
      after = std::min(before + 1, size - 1);
    } else {
      const int d = ch >= '0' && ch <= '9' ? ch - '0'
                    : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                             : -1;
      if (d < 0) continue;
      if (IsWordLine(before / kLineBytes)) {
        if (!TypeWordDigit(d)) break;
        continue;
      }
      if (nibble == 0) {
        value = static_cast<uint8_t>((d << 4) | (old & 0x0F));
        nibble = 1;
      } else {
        value = static_cast<uint8_t>((old & 0xF0) | d);
        nibble = 0;
        after = std::min(before + 1, size - 1);
      }
    }
    buf[before] = value;
    ImageChange c{"Typing", before, {old}, {value}, before, after, true};
    cursorByte = after;
    Commit(std::move(c), true);
  }
  ShowCursorByte();
  Draw();
}

int HexView::WordDigit() const {
  if (cursorByte % 2 == 1) return nibble;
  return nibble == 1 || cursorByte == lowDigitsAt ? 2 + nibble : 0;
}

bool HexView::TypeWordDigit(int digit) {
  const int size = ImageSize();
  const int w = cursorByte & ~1;
  if (w + 1 >= size) return false;
  uint8_t* buf = document->GetBufPtr();
  const uint16_t mask = WordMask(*document);
  const int p = WordDigit();
  const int shift = 12 - 4 * p;
  const unsigned word = buf[w] | buf[w + 1] << 8;
  const unsigned shown = ((word & mask) & ~(0xFu << shift)) | static_cast<unsigned>(digit) << shift;
  if (shown > mask) {
    char why[96];
    std::snprintf(why, sizeof why, "%04X is above the %d-bit word of this PIC (%04X)", shown,
                  mask == 0x0FFF ? 12 : 14, mask);
    Refuse(why);
    return false;
  }
  // The word as shown: bits the PIC's word lacks are left clear.
  const unsigned stored = shown;
  const int index = p < 2 ? w + 1 : w;
  const uint8_t old = buf[index];
  const uint8_t value = static_cast<uint8_t>(index == w ? stored : stored >> 8);
  // Digits run HH then LL, then on to the next word.
  int nextByte = w, nextNibble = 0, nextLow = -1;
  switch (p) {
    case 0: nextByte = w + 1; nextNibble = 1; break;
    case 1: nextByte = w; nextLow = w; break;
    case 2: nextByte = w; nextNibble = 1; nextLow = w; break;
    default: nextByte = w + 2 < size ? w + 2 : w; break;
  }
  buf[index] = value;
  ImageChange c{"Typing", index, {old}, {value}, cursorByte, nextByte, true};
  cursorByte = nextByte;
  nibble = nextNibble;
  lowDigitsAt = nextLow;
  Commit(std::move(c), true);
  return true;
}

void HexView::SelectRange(int begin, int end) {
  const int size = ImageSize();
  begin = std::clamp(begin, 0, size);
  end = std::clamp(end, begin, size);
  cursorByte = begin;
  anchor = end > begin ? end : -1;
  nibble = 0;
  ShowCursorByte();
  Draw();
}

void HexView::SelectAll() {
  SelectRange(0, ImageSize());
}

std::pair<int, int> HexView::SelectionOrCursor() const {
  const int size = ImageSize();
  if (HasSelection())
    return {std::clamp(std::min(anchor, cursorByte), 0, size), std::clamp(std::max(anchor, cursorByte), 0, size)};
  const int c = std::clamp(cursorByte, 0, std::max(size - 1, 0));
  return {c, std::min(c + 1, size)};
}

bool HexView::ReplaceBytes(int offset, const std::vector<uint8_t>& bytes, const std::string& label) {
  if (!editEnabled || document == nullptr) return false;
  const int size = ImageSize();
  if (offset < 0 || offset >= size) return false;
  const int count = std::min<int>(static_cast<int>(bytes.size()), size - offset);
  uint8_t* buf = document->GetBufPtr();
  if (count <= 0 || std::equal(bytes.begin(), bytes.begin() + count, buf + offset)) return false;
  ImageChange c{label, offset, {buf + offset, buf + offset + count}, {bytes.begin(), bytes.begin() + count},
                cursorByte, std::min(offset + count, size - 1)};
  std::copy(bytes.begin(), bytes.begin() + count, buf + offset);
  anchor = -1;
  nibble = 0;
  cursorByte = c.cursorAfter;
  Commit(std::move(c), true);
  ShowCursorByte();
  Draw();
  return true;
}

void HexView::RecordChange(const std::vector<uint8_t>& before, const std::string& label, bool markChanged) {
  if (document == nullptr || before.size() != static_cast<size_t>(document->GetBufSize())) return;
  // A read or load that went through leaves the document unmodified.
  if (!markChanged && !document->IsModified()) MarkClean();
  ImageChange c;
  if (!DiffImages(before.data(), document->GetBufPtr(), document->GetBufSize(), c)) return;
  c.label = label;
  c.cursorBefore = c.cursorAfter = 0;
  if (markChanged)
    for (size_t i = 0; i < c.after.size(); ++i)
      if (c.before[i] != c.after[i]) MarkChanged(c.offset + static_cast<int>(i), 1);
  if (history) history->Push(std::move(c));
}

void HexView::RecordSpan(int offset, const std::vector<uint8_t>& before, const std::string& label,
                         bool markChanged) {
  if (document == nullptr || offset < 0 || before.empty() ||
      offset + static_cast<long>(before.size()) > document->GetBufSize())
    return;
  ImageChange c;
  if (!DiffImages(before.data(), document->GetBufPtr() + offset, static_cast<int>(before.size()), c)) return;
  c.offset += offset;
  c.label = label;
  c.cursorBefore = c.cursorAfter = 0;
  if (markChanged)
    for (size_t i = 0; i < c.after.size(); ++i)
      if (c.before[i] != c.after[i]) MarkChanged(c.offset + static_cast<int>(i), 1);
  if (history) history->Push(std::move(c));
}

void HexView::ApplyChange(const ImageChange& change, bool undo) {
  if (document == nullptr) return;
  const std::vector<uint8_t>& bytes = undo ? change.before : change.after;
  const std::vector<uint8_t>& other = undo ? change.after : change.before;
  const int capacity = document->GetBufSize();
  uint8_t* buf = document->GetBufPtr();
  const bool withClean = clean.size() == static_cast<size_t>(capacity);
  for (size_t i = 0; i < bytes.size() && change.offset + static_cast<int>(i) < capacity; ++i) {
    const int at = change.offset + static_cast<int>(i);
    buf[at] = bytes[i];
    // A byte is changed while it differs from the clean image.
    if (withClean && buf[at] != clean[at]) MarkChanged(at, 1);
    else if (withClean && static_cast<size_t>(at) < changed.size()) changed[at] = false;
    else if (!withClean && bytes[i] != other[i]) MarkChanged(at, 1);
  }
  document->SetBufferValid(true);
  document->UpdateCrc();
  // Back to the clean image: nothing is left to save.
  const bool backToClean = withClean && std::equal(clean.begin(), clean.end(), buf);
  if (backToClean) ClearChangeMarks();
  document->SetModified(!backToClean);
  anchor = -1;
  nibble = 0;
  cursorByte = std::clamp(undo ? change.cursorBefore : change.cursorAfter, 0, std::max(ImageSize() - 1, 0));
  if (onEdited) onEdited();
  ShowCursorByte();
  Draw();
}

bool HexView::Find(const std::vector<uint8_t>& pattern) {
  if (document == nullptr) return false;
  const int found = FindBytes(document->GetBufPtr(), ImageSize(), pattern, cursorByte + 1);
  if (found < 0) return false;
  SelectRange(found, found + static_cast<int>(pattern.size()));
  return true;
}

void HexView::GoTo(int address) {
  const int size = ImageSize();
  if (size <= 0) return;
  cursorByte = std::clamp(address, 0, size - 1);
  anchor = -1;
  nibble = 0;
  lowDigitsAt = -1;
  ShowCursorByte();
  Draw();
}
