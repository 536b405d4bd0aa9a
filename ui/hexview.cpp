#include "ui/hexview.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "document/e2appwininfo.h"
#include "ui/dialogs.h"
#include "ui/gui.h"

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

HexView::HexView(TextCanvas& canvas, GuiBackend& gui, std::function<void()> onEdited)
    : canvas(canvas), gui(gui), onEdited(std::move(onEdited)) {}

namespace {

// The image size the view works on: blocks x block size, cut to the buffer.
int ViewSize(const e2AppWinInfo& doc) {
  return std::clamp(doc.GetImageSize(), 0, doc.GetBufSize());
}

}  // namespace

void HexView::Draw(int rows) {
  if (document == nullptr || !document->IsBufferValid()) {
    // Nothing to show: no stale dump stays on the screen.
    canvas.ClearRows(0);
    canvas.ShowScrollBar(false);
    canvas.HideCursor();
    canvas.Flush();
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
    canvas.DrawText(row, kBytesColumn, WithoutNewline(document->GetHexLine(line, 2)),
                    line < splitLine ? TextAttr::ProgBytes : TextAttr::DataBytes);
    canvas.DrawText(row, kTextPieceColumn, WithoutNewline(document->GetHexLine(line, 3)),
                    TextAttr::Text);
  }
  canvas.ClearRows(row);

  int cursorRow = 0, cursorColumn = 0;
  if (editEnabled && ByteToCell(cursorByte, cursorRow, cursorColumn) && cursorRow < visible)
    canvas.ShowCursor(cursorRow, cursorColumn);
  else
    canvas.HideCursor();
  canvas.Flush();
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
  const int k = index % kLineBytes;
  column = k * 3 + (k < 8 ? kHexColumnFirst : kHexColumnFirst + 2);
  return true;
}

// --- editing ------------------------------------------------------------------

void HexView::EditAtCell(int row, int column) {
  if (!editEnabled || document == nullptr || !document->IsBufferValid()) return;
  const int size = ViewSize(*document);
  if (size <= 0) return;
  uint8_t* buf = document->GetBufPtr();

  auto edited = [this] {
    document->UpdateCrc();
    document->SetModified(true);
    if (onEdited) onEdited();
  };
  auto editByte = [&](int index) {
    int value = buf[index];
    if (AskByteEdit(gui, "Insert the new value", value)) {
      buf[index] = static_cast<uint8_t>(value);
      edited();
    }
  };

  if (row == -1 && column == -1) {
    if (cursorByte >= size || cursorByte < 0) cursorByte = 0;
    editByte(cursorByte);
    if (++cursorByte >= size) cursorByte = 0;
    Draw();
    return;
  }

  const int index = CellToByte(row, column);
  if (index < 0 || index >= size) return;
  cursorByte = index + 1;
  if (column < kTextColumn) {
    editByte(index);
  } else {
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
      for (size_t i = 0; i < text.size() && index + static_cast<int>(i) < capacity; ++i)
        buf[index + i] = static_cast<uint8_t>(text[i]);
      edited();
    }
  }
  if (cursorByte >= size) cursorByte = 0;
  Draw();
}
