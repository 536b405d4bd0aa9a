// The hex view pane: a grid of character cells with colour attributes, a
// vertical scroll bar and an edit cursor. It keeps only the rows that fit
// the viewport, paints only the rows a paint event exposes, and forwards
// keys, wheel, scroll bar and clicks to the window logic.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <string>
#include <vector>

#include "gui/gui.h"

class HexCanvasWidget : public QAbstractScrollArea, public TextCanvas {
  Q_OBJECT
 public:
  explicit HexCanvasWidget(QWidget* parent = nullptr);

  void SetLogic(CommandWindowLogic* l) { logic = l; }

  // TextCanvas
  int Rows() const override { return rows; }
  void DrawText(int row, int column, const std::string& text, TextAttr attr) override;
  void ClearRows(int fromRow) override;
  void SetScrollBar(int shownPercent, int positionPercent) override;
  void ShowScrollBar(bool show) override;
  void ShowCursor(int row, int column) override;
  void HideCursor() override;
  void Flush() override;
  void MarkCells(int row, int column, int count, int marks) override;
  void SetBoundaryRow(int row) override;

  // The text of a row as drawn, and the attribute of one cell (-1 when empty).
  QString RowText(int row) const;
  int AttrAt(int row, int column) const;
  QSize CellSize() const { return {qRound(cellWidth), cellHeight}; }
  qreal CellWidth() const { return cellWidth; }
  int MarksAt(int row, int column) const;
  int BoundaryRow() const { return boundaryRow; }
  const QFont& CellFont() const { return font; }
  // The colour of an attribute on this widget's palette (light or dark).
  QColor Colour(int attr) const;
  bool CursorShown() const { return cursorVisible; }
  QPoint CursorCell() const { return {cursorColumn, cursorRow}; }
  // Rows painted by the last paint event.
  int LastPaintedRows() const { return lastPaintedRows; }

  QSize sizeHint() const override;

  static QColor ColourOf(int attr);
  // Column and row of a point of the viewport, the horizontal scroll included.
  QPoint CellAt(const QPoint& pos) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void scrollContentsBy(int, int) override { viewport()->update(); }
  // Tab reaches keyPressEvent: it switches columns before it leaves the view.
  bool focusNextPrevChild(bool) override { return false; }
  void changeEvent(QEvent* event) override;

 private:
  struct Cell {
    char ch = ' ';
    int attr = -1;
    int marks = 0;
  };
  void UpdateRowCount();
  void UpdateHorizontalBar();
  bool DarkBackground() const;
  void ScrollBarAction(int action);

  CommandWindowLogic* logic = nullptr;
  QFont font;
  qreal cellWidth = 8;
  bool fixedPitch = true;
  int cellHeight = 16;
  int ascent = 12;
  int rows = 24;
  std::vector<std::vector<Cell>> cells;
  bool cursorVisible = false;
  int cursorRow = 0;
  int cursorColumn = 0;
  int shownPercent = 100;
  int lastPaintedRows = 0;
  int wheelRemainder = 0;
  int boundaryRow = -1;
};
