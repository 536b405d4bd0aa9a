#include "ui/qt/qthexcanvas.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace {
constexpr int kColumns = 80;
constexpr int kWheelLines = 3;
}  // namespace

HexCanvasWidget::HexCanvasWidget(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("HexCanvas");
  font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  font.setStyleHint(QFont::TypeWriter);
  viewport()->setFont(font);
  QFontMetrics fm(font);
  cellWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
  cellHeight = std::max(1, fm.height());
  ascent = fm.ascent();
  cells.resize(rows);

  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(true);
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Window, Qt::white);
  viewport()->setPalette(pal);
  viewport()->setBackgroundRole(QPalette::Base);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          &HexCanvasWidget::ScrollBarAction);
}

QSize HexCanvasWidget::sizeHint() const {
  return {cellWidth * (kColumns + 2) + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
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

// --- TextCanvas ---------------------------------------------------------------

void HexCanvasWidget::DrawText(int row, int column, const std::string& text, TextAttr attr) {
  if (row < 0 || row >= rows || column < 0) return;
  auto& line = cells[row];
  for (size_t i = 0; i < text.size() && text[i] != '\n'; ++i) {
    const size_t col = static_cast<size_t>(column) + i;
    if (line.size() <= col) line.resize(col + 1);
    line[col] = {text[i], static_cast<int>(attr)};
  }
  viewport()->update(0, row * cellHeight, viewport()->width(), cellHeight);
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
  const QRect area = event->rect();
  const int first = std::max(0, area.top() / cellHeight);
  const int last = std::min(rows - 1, area.bottom() / cellHeight);
  lastPaintedRows = 0;
  for (int r = first; r <= last; ++r) {
    const auto& line = cells[r];
    const int y = r * cellHeight;
    // One run of text per attribute: far fewer draw calls than one per cell.
    size_t start = 0;
    while (start < line.size()) {
      size_t end = start;
      QString run;
      while (end < line.size() && line[end].attr == line[start].attr) run += QLatin1Char(line[end++].ch);
      p.setPen(ColourOf(line[start].attr));
      p.drawText(static_cast<int>(start) * cellWidth, y + ascent, run);
      start = end;
    }
    if (cursorVisible && r == cursorRow) {
      const QRect cell(cursorColumn * cellWidth, y, 2 * cellWidth, cellHeight);
      p.fillRect(cell, QColor(0, 0, 127));
      p.setPen(Qt::white);
      QString pair;
      for (int c = cursorColumn; c < cursorColumn + 2; ++c)
        pair += static_cast<size_t>(c) < line.size() ? QLatin1Char(line[c].ch) : QLatin1Char(' ');
      p.drawText(cell.left(), y + ascent, pair);
    }
    ++lastPaintedRows;
  }
}

void HexCanvasWidget::UpdateRowCount() {
  const int fit = std::max(1, viewport()->height() / cellHeight);
  if (fit == rows) return;
  rows = fit;
  cells.resize(rows);
}

void HexCanvasWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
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
    default: return QAbstractScrollArea::keyPressEvent(event);
  }
  logic->KeyPressed(key);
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
  const QPoint pos = event->position().toPoint();
  logic->CanvasClick(pos.y() / cellHeight, pos.x() / cellWidth);
}

void HexCanvasWidget::ScrollBarAction(int action) {
  if (logic == nullptr) return;
  QScrollBar* bar = verticalScrollBar();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: logic->CanvasScroll(1); break;
    case QAbstractSlider::SliderSingleStepSub: logic->CanvasScroll(-1); break;
    case QAbstractSlider::SliderPageStepAdd: logic->KeyPressed(kKeyPageDown); break;
    case QAbstractSlider::SliderPageStepSub: logic->KeyPressed(kKeyPageUp); break;
    case QAbstractSlider::SliderToMinimum: logic->KeyPressed(kKeyHome); break;
    case QAbstractSlider::SliderToMaximum: logic->KeyPressed(kKeyEnd); break;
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
