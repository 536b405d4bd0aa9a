#include "ui/qt/qthexcanvas.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kColumns = 80;
constexpr int kWheelLines = 3;
}  // namespace

namespace {

// The system's fixed font when it is one; otherwise the first fixed-pitch
// family installed: the columns line up only on a fixed pitch.
QFont FixedPitchFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setPointSize(10);
  if (QFontInfo(f).fixedPitch()) return f;
  for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Monospace", "Courier New",
                             "Courier"}) {
    QFont c(QString::fromLatin1(family), 10);
    c.setStyleHint(QFont::TypeWriter);
    if (QFontInfo(c).fixedPitch()) return c;
  }
  return f;
}

}  // namespace

HexCanvasWidget::HexCanvasWidget(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("HexCanvas");
  font = FixedPitchFont();
  fixedPitch = QFontInfo(font).fixedPitch();
  viewport()->setFont(font);
  QFontMetricsF fm(font);
  // The width of a run of cells, not of one rounded cell, so that a column
  // far right sits where the text drawn before it ends.
  cellWidth = std::max<qreal>(1, fm.horizontalAdvance(QString(kColumns, QLatin1Char('0'))) / kColumns);
  cellHeight = std::max(1, qCeil(fm.height()));
  ascent = qCeil(fm.ascent());
  cells.resize(rows);

  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The desktop's palette: the base colour of text views, light or dark.
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setCursor(Qt::IBeamCursor);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          &HexCanvasWidget::ScrollBarAction);
}

QSize HexCanvasWidget::sizeHint() const {
  return {qCeil(cellWidth * (kColumns + 2)) + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
          cellHeight * 32 + 2 * frameWidth()};
}

QColor HexCanvasWidget::ColourOf(int attr) {
  switch (attr) {
    case static_cast<int>(TextAttr::Address): return {127, 0, 0};
    case static_cast<int>(TextAttr::ProgBytes): return {0, 127, 0};
    case static_cast<int>(TextAttr::DataBytes): return {0, 0, 127};
    case static_cast<int>(TextAttr::Text): return {127, 0, 127};
    default: return Qt::black;
  }
}

bool HexCanvasWidget::DarkBackground() const {
  return viewport()->palette().color(QPalette::Base).lightness() < 128;
}

QColor HexCanvasWidget::Colour(int attr) const {
  if (!DarkBackground()) return ColourOf(attr);
  // The same hues, light enough to read on a dark base.
  switch (attr) {
    case static_cast<int>(TextAttr::Address): return {255, 150, 150};
    case static_cast<int>(TextAttr::ProgBytes): return {130, 225, 130};
    case static_cast<int>(TextAttr::DataBytes): return {150, 180, 255};
    case static_cast<int>(TextAttr::Text): return {235, 150, 235};
    default: return viewport()->palette().color(QPalette::Text);
  }
}

QPoint HexCanvasWidget::CellAt(const QPoint& pos) const {
  const int x = pos.x() + horizontalScrollBar()->value();
  return {static_cast<int>(std::floor(x / cellWidth)), pos.y() / cellHeight};
}

void HexCanvasWidget::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) viewport()->update();
}

// --- TextCanvas ---------------------------------------------------------------

void HexCanvasWidget::DrawText(int row, int column, const std::string& text, TextAttr attr) {
  if (row < 0 || row >= rows || column < 0) return;
  auto& line = cells[row];
  for (size_t i = 0; i < text.size() && text[i] != '\n'; ++i) {
    const size_t col = static_cast<size_t>(column) + i;
    if (line.size() <= col) line.resize(col + 1);
    line[col] = {text[i], static_cast<int>(attr), 0};
  }
  viewport()->update(0, row * cellHeight, viewport()->width(), cellHeight);
}

void HexCanvasWidget::MarkCells(int row, int column, int count, int marks) {
  if (row < 0 || row >= rows || column < 0) return;
  auto& line = cells[row];
  for (int c = column; c < column + count; ++c) {
    if (line.size() <= static_cast<size_t>(c)) line.resize(c + 1);
    line[c].marks |= marks;
  }
  viewport()->update(0, row * cellHeight, viewport()->width(), cellHeight);
}

int HexCanvasWidget::MarksAt(int row, int column) const {
  if (row < 0 || row >= rows || column < 0) return 0;
  const auto& line = cells[row];
  return static_cast<size_t>(column) < line.size() ? line[column].marks : 0;
}

void HexCanvasWidget::SetBoundaryRow(int row) {
  if (row == boundaryRow) return;
  boundaryRow = row;
  viewport()->update();
}

void HexCanvasWidget::ClearRows(int fromRow) {
  fromRow = std::max(fromRow, 0);
  bool any = false;
  for (int r = fromRow; r < rows; ++r) {
    any = any || !cells[r].empty();
    cells[r].clear();
  }
  if (any) viewport()->update(0, fromRow * cellHeight, viewport()->width(), viewport()->height());
}

void HexCanvasWidget::SetScrollBar(int shown, int position) {
  shownPercent = std::clamp(shown, 1, 100);
  QScrollBar* bar = verticalScrollBar();
  const QSignalBlocker block(bar);
  const int range = 100 - shownPercent;
  bar->setRange(0, range);
  bar->setPageStep(shownPercent);
  bar->setSingleStep(1);
  bar->setValue(std::clamp(position, 0, 100) * range / 100);
}

void HexCanvasWidget::ShowScrollBar(bool show) {
  setVerticalScrollBarPolicy(show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void HexCanvasWidget::ShowCursor(int row, int column) {
  if (cursorVisible) viewport()->update(0, cursorRow * cellHeight, viewport()->width(), cellHeight);
  cursorVisible = true;
  cursorRow = row;
  cursorColumn = column;
  viewport()->update(0, row * cellHeight, viewport()->width(), cellHeight);
}

void HexCanvasWidget::HideCursor() {
  if (!cursorVisible) return;
  cursorVisible = false;
  viewport()->update(0, cursorRow * cellHeight, viewport()->width(), cellHeight);
}

void HexCanvasWidget::Flush() {}

QString HexCanvasWidget::RowText(int row) const {
  if (row < 0 || row >= rows) return {};
  QString s;
  for (const Cell& c : cells[row]) s += QLatin1Char(c.ch);
  return s;
}

int HexCanvasWidget::AttrAt(int row, int column) const {
  if (row < 0 || row >= rows || column < 0) return -1;
  const auto& line = cells[row];
  return static_cast<size_t>(column) < line.size() ? line[column].attr : -1;
}

// --- painting -----------------------------------------------------------------

void HexCanvasWidget::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setFont(font);
  const QPalette& pal = viewport()->palette();
  const bool dark = DarkBackground();
  const int dx = horizontalScrollBar()->value();
  p.translate(-dx, 0);
  const QRect area = event->rect();
  const int first = std::max(0, area.top() / cellHeight);
  const int last = std::min(rows - 1, area.bottom() / cellHeight);
  const QColor changedBack = dark ? QColor(115, 85, 0) : QColor(255, 222, 120);
  const QColor cursorBack = hasFocus() ? pal.color(QPalette::Text) : pal.color(QPalette::Mid);
  lastPaintedRows = 0;
  for (int r = first; r <= last; ++r) {
    const auto& line = cells[r];
    const int y = r * cellHeight;
    auto cellRect = [&](size_t c) {
      return QRectF(c * cellWidth, y, cellWidth, cellHeight);
    };
    // Backgrounds first: selection, changed bytes.
    for (size_t c = 0; c < line.size(); ++c) {
      if (line[c].marks & kMarkSelected)
        p.fillRect(cellRect(c), pal.color(QPalette::Highlight));
      else if (line[c].marks & kMarkChanged)
        p.fillRect(cellRect(c), changedBack);
    }
    // On a fixed pitch one run of text per colour lands every glyph in its
    // cell; any other font gets every character placed in its own cell.
    auto penOf = [&](size_t c) {
      const Cell& cell = line[c];
      if (cursorVisible && r == cursorRow && static_cast<int>(c) == cursorColumn) return pal.color(QPalette::Base);
      return (cell.marks & kMarkSelected) ? pal.color(QPalette::HighlightedText) : Colour(cell.attr);
    };
    if (cursorVisible && r == cursorRow && static_cast<size_t>(cursorColumn) < line.size())
      p.fillRect(cellRect(cursorColumn), cursorBack);
    size_t start = 0;
    while (start < line.size()) {
      const QColor pen = penOf(start);
      size_t end = start + 1;
      if (fixedPitch)
        while (end < line.size() && penOf(end) == pen) ++end;
      QString run;
      for (size_t c = start; c < end; ++c) run += QLatin1Char(line[c].ch);
      if (!run.trimmed().isEmpty()) {
        p.setPen(pen);
        p.drawText(QPointF(start * cellWidth, y + ascent), run);
      }
      start = end;
    }
    for (size_t c = 0; c < line.size(); ++c)
      if ((line[c].marks & kMarkChanged) && (line[c].marks & kMarkSelected))
        p.fillRect(QRectF(c * cellWidth, y + cellHeight - 2, cellWidth, 2), changedBack);
    if (cursorVisible && r == cursorRow && static_cast<size_t>(cursorColumn) >= line.size())
      p.fillRect(cellRect(cursorColumn), cursorBack);
    // The same byte in the other column: a frame.
    for (size_t c = 0; c < line.size(); ++c)
      if (line[c].marks & kMarkCursorPair) {
        p.setPen(QPen(cursorBack, 1));
        p.drawRect(cellRect(c).adjusted(0, 0, -1, -1));
      }
    ++lastPaintedRows;
  }
  // Where data memory begins.
  if (boundaryRow >= 0 && boundaryRow < rows) {
    p.setPen(QPen(dark ? QColor(255, 170, 60) : QColor(200, 100, 0), 2));
    p.drawLine(QPointF(0, boundaryRow * cellHeight), QPointF(kColumns * cellWidth, boundaryRow * cellHeight));
  }
}

void HexCanvasWidget::UpdateHorizontalBar() {
  QScrollBar* bar = horizontalScrollBar();
  const int content = qCeil(cellWidth * (kColumns + 1));
  bar->setRange(0, std::max(0, content - viewport()->width()));
  bar->setPageStep(viewport()->width());
  bar->setSingleStep(qCeil(cellWidth));
}

void HexCanvasWidget::UpdateRowCount() {
  const int fit = std::max(1, viewport()->height() / cellHeight);
  if (fit == rows) return;
  rows = fit;
  cells.resize(rows);
}

void HexCanvasWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateHorizontalBar();
  const int before = rows;
  UpdateRowCount();
  if (logic && rows != before) logic->CanvasResized(rows);
}

// --- input --------------------------------------------------------------------

void HexCanvasWidget::keyPressEvent(QKeyEvent* event) {
  if (logic == nullptr) return QAbstractScrollArea::keyPressEvent(event);
  int key = 0;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = kKeyReturn; break;
    case Qt::Key_Home: key = kKeyHome; break;
    case Qt::Key_Up: key = kKeyUp; break;
    case Qt::Key_Down: key = kKeyDown; break;
    case Qt::Key_PageUp: key = kKeyPageUp; break;
    case Qt::Key_PageDown: key = kKeyPageDown; break;
    case Qt::Key_End: key = kKeyEnd; break;
    case Qt::Key_Left: key = kKeyLeft; break;
    case Qt::Key_Right: key = kKeyRight; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      const bool backward = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
      if (!logic->TabInView(backward)) QAbstractScrollArea::focusNextPrevChild(!backward);
      return;
    }
    case Qt::Key_Backspace: key = kKeyBackspace; break;
    default: {
      const QString text = event->text();
      const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
      if (plain && !text.isEmpty() && text.at(0).isPrint()) {
        logic->TextTyped(text.toLatin1().toStdString());
        return;
      }
      return QAbstractScrollArea::keyPressEvent(event);
    }
  }
  if (event->modifiers() & Qt::ShiftModifier) key |= kKeyShift;
  if (event->modifiers() & Qt::ControlModifier) key |= kKeyCtrl;
  logic->KeyPressed(key);
}

void HexCanvasWidget::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  if (logic == nullptr) return;
  if (event->reason() == Qt::TabFocusReason) logic->ViewEnteredByTab(false);
  if (event->reason() == Qt::BacktabFocusReason) logic->ViewEnteredByTab(true);
}

void HexCanvasWidget::wheelEvent(QWheelEvent* event) {
  if (logic == nullptr) return;
  wheelRemainder += event->angleDelta().y();
  // One notch (120) moves three lines; a negative delta scrolls down.
  while (wheelRemainder >= 120 || wheelRemainder <= -120) {
    const int step = wheelRemainder > 0 ? -1 : 1;
    wheelRemainder += step * 120;
    for (int i = 0; i < kWheelLines; ++i) logic->CanvasScroll(step);
  }
  event->accept();
}

void HexCanvasWidget::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (logic == nullptr || event->button() != Qt::LeftButton) return;
  const QPoint cell = CellAt(event->position().toPoint());
  logic->CanvasPress(cell.y(), cell.x(), event->modifiers() & Qt::ShiftModifier);
}

void HexCanvasWidget::mouseMoveEvent(QMouseEvent* event) {
  if (logic == nullptr || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint cell = CellAt(event->position().toPoint());
  if (cell.y() < 0) logic->CanvasScroll(-1);
  if (cell.y() >= rows - 1) logic->CanvasScroll(1);
  logic->CanvasDrag(std::clamp(cell.y(), 0, rows - 2), cell.x());
}

void HexCanvasWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (logic == nullptr || event->button() != Qt::LeftButton) return;
  // A double click opens the byte or text editor of that cell.
  const QPoint cell = CellAt(event->position().toPoint());
  logic->CanvasClick(cell.y(), cell.x());
}

void HexCanvasWidget::ScrollBarAction(int action) {
  if (logic == nullptr) return;
  QScrollBar* bar = verticalScrollBar();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: logic->CanvasScroll(1); break;
    case QAbstractSlider::SliderSingleStepSub: logic->CanvasScroll(-1); break;
    case QAbstractSlider::SliderPageStepAdd: logic->KeyPressed(kScrollPageDown); break;
    case QAbstractSlider::SliderPageStepSub: logic->KeyPressed(kScrollPageUp); break;
    case QAbstractSlider::SliderToMinimum: logic->KeyPressed(kScrollTop); break;
    case QAbstractSlider::SliderToMaximum: logic->KeyPressed(kScrollBottom); break;
    case QAbstractSlider::SliderMove: {
      const int range = bar->maximum();
      logic->CanvasScrollToPercent(range > 0 ? bar->sliderPosition() * 100 / range : 0);
      break;
    }
    default: return;
  }
  // The view decided where it stands; the bar shows that, not its own step.
  bar->setSliderPosition(bar->value());
}
