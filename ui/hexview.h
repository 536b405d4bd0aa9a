// The hex view state of a command window (first line shown, edit cursor,
// edit toggle) and its drawing, scrolling and in-place editing on a text
// canvas: a cursor on a hex digit or a character, a selection, typed digits
// and characters that overwrite bytes, and marks on the bytes changed since
// the last save or write. Every change goes through the edit history.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/hexedit.h"

class e2AppWinInfo;
class GuiBackend;
class TextCanvas;

class HexView {
 public:
  // onEdited runs after an edit changed the image (the window refreshes its status).
  HexView(TextCanvas& canvas, GuiBackend& gui, std::function<void()> onEdited);

  void SetDocument(e2AppWinInfo* doc) {
    document = doc;
    MarkClean();
  }
  e2AppWinInfo* GetDocument() const { return document; }

  // Draws the visible rows; rows 0 means the canvas's current row count.
  void Draw(int rows = 0);
  // Back to the first row with the cursor at byte 0 (no redraw).
  void Reset() { firstLine = 0; cursorByte = 0; nibble = 0; anchor = -1; pressByte = -1; lowDigitsAt = -1; }

  void ScrollLineUp();
  void ScrollLineDown();
  void ScrollPageUp();
  void ScrollPageDown();
  void ScrollToTop();
  void ScrollToBottom();
  void ScrollToPercent(int percent);
  // (-1, -1) edits at the cursor.
  void EditAtCell(int row, int column);

  int CellToByte(int row, int column) const;
  // False when the byte is not in the visible rows.
  bool ByteToCell(int index, int& row, int& column) const;

  bool IsEditEnabled() const { return editEnabled; }
  void SetEditEnabled(bool on) { editEnabled = on; }
  int GetFirstLine() const { return firstLine; }
  void SetFirstLine(int line) { firstLine = line; }
  int GetCursorByte() const { return cursorByte; }
  void SetCursorByte(int index) { cursorByte = index; nibble = 0; anchor = -1; lowDigitsAt = -1; }

  // --- the editor ---
  enum class Move { Left, Right, Up, Down, PageUp, PageDown, LineStart, LineEnd, Start, End };
  // Moves the cursor (extend: the selection grows from where it stood).
  void MoveCursor(Move move, bool extend);
  // A press on a cell: the byte there (or the nearest one on that row).
  void PressAt(int row, int column, bool extend);
  void DragTo(int row, int column) { PressAt(row, column, true); }
  // Tab: between the hex digits and the characters.
  void ToggleColumn();
  bool InTextColumn() const { return textColumn; }
  int GetNibble() const { return nibble; }
  // Typed text at the cursor; hex digits in the hex column, printable
  // characters in the text column. Needs editing on. On a word line the
  // digits fill the word as it is shown, high digit first.
  void TypeText(const std::string& text);
  // Told after every drawing: the cursor or the selection may have moved.
  void SetOnDrawn(std::function<void()> f) { onDrawn = std::move(f); }
  // "Address 0x001F", or the selection: "Selected 16 bytes, 0x0010-0x001F".
  std::string CursorText() const;
  // Told why a typed digit or an edited byte was refused.
  void SetOnRefused(std::function<void(const std::string&)> f) { onRefused = std::move(f); }
  // The digit of the shown word (0 the highest) the cursor is on, on a word line.
  int WordDigit() const;

  void SelectAll();
  void SelectRange(int begin, int end);  // [begin, end), the cursor at its start
  bool HasSelection() const { return anchor >= 0 && anchor != cursorByte; }
  // [begin, end) of the selection, or of the byte under the cursor.
  std::pair<int, int> SelectionOrCursor() const;

  // Overwrites bytes from offset (cut at the image end) as one undoable
  // change; false when editing is off or nothing would change.
  bool ReplaceBytes(int offset, const std::vector<uint8_t>& bytes, const std::string& label);
  // Records a change made outside the view (read, load, fill...) by the
  // image before it; marks (changed) its bytes.
  void RecordChange(const std::vector<uint8_t>& before, const std::string& label, bool markChanged);
  // The same for a change of the bytes from offset only, before holding them
  // as they were: the rest of the image is neither copied nor compared.
  void RecordSpan(int offset, const std::vector<uint8_t>& before, const std::string& label, bool markChanged);
  // Undo and redo hand their changes back here.
  void ApplyChange(const ImageChange& change, bool undo);
  void SetHistory(EditHistory* h) { history = h; }

  // Searches from the byte after the cursor, wrapping round; selects the
  // match. False when there is none.
  bool Find(const std::vector<uint8_t>& pattern);
  void GoTo(int address);

  // PIC program memory as words (14 bits, 12 on the PIC12) instead of bytes.
  void SetWordView(bool on) { wordView = on; }
  bool IsWordView() const { return wordView; }
  // True when line is drawn as words: word view on, a PIC, program memory.
  bool IsWordLine(int line) const;

  bool IsChanged(int index) const;
  void ClearChangeMarks() { changed.assign(changed.size(), false); }
  // The image as it stands was saved, written, read or loaded: no byte is
  // changed, and undo back to it leaves the document unmodified.
  void MarkClean();

 private:
  void ShowCursorByte();  // scrolls so that the cursor's line is visible
  int ImageSize() const;
  void MarkChanged(int offset, int count);
  void DrawMarks(int visible);
  void Commit(ImageChange change, bool markChanged);
  // First digit of byte k (0..15) of a line, as bytes or as words.
  int DigitColumn(int line, int k) const;
  // Byte k and digit of a hex-area column of a line; false outside the digits.
  bool DigitAt(int line, int column, bool lenient, int& k, int& digit) const;

  EditHistory* history = nullptr;
  int nibble = 0;           // 0 high digit, 1 low digit
  bool textColumn = false;  // the cursor is in the text column
  int anchor = -1;          // other end of the selection; -1 none
  int pressByte = -1;       // where the mouse went down
  std::vector<bool> changed;
  std::vector<uint8_t> clean;  // the image when it was last clean
  bool wordView = false;
  // On a word line, the even byte whose digits (the word's low ones) the
  // cursor was put on; an even byte otherwise means the word's first digit.
  int lowDigitsAt = -1;
  std::function<void(const std::string&)> onRefused;
  std::function<void()> onDrawn;
  // A hex digit typed on a word line; false when the word would not fit.
  bool TypeWordDigit(int digit);
  void Refuse(const std::string& why) { if (onRefused) onRefused(why); }

 private:
  TextCanvas& canvas;
  GuiBackend& gui;
  std::function<void()> onEdited;
  e2AppWinInfo* document = nullptr;
  int firstLine = 0;
  int cursorByte = 0;
  bool editEnabled = false;
};
