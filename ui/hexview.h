// The hex view state of a command window (first line shown, edit cursor,
// edit toggle) and its drawing, scrolling and in-place editing on a text canvas.
#pragma once

#include <functional>

class e2AppWinInfo;
class GuiBackend;
class TextCanvas;

class HexView {
 public:
  // onEdited runs after an edit changed the image (the window refreshes its status).
  HexView(TextCanvas& canvas, GuiBackend& gui, std::function<void()> onEdited);

  void SetDocument(e2AppWinInfo* doc) { document = doc; }
  e2AppWinInfo* GetDocument() const { return document; }

  // Draws the visible rows; rows 0 means the canvas's current row count.
  void Draw(int rows = 0);
  // Back to the first row with the cursor at byte 0 (no redraw).
  void Reset() { firstLine = 0; cursorByte = 0; }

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
  void SetCursorByte(int index) { cursorByte = index; }

 private:
  TextCanvas& canvas;
  GuiBackend& gui;
  std::function<void()> onEdited;
  e2AppWinInfo* document = nullptr;
  int firstLine = 0;
  int cursorByte = 0;
  bool editEnabled = false;
};
