// Printing the hex dump: the rows of each page at fixed line height, offset
// 36 points right and down, in a fixed-pitch font sized so that a page of 66
// rows and 80 columns fits the paper.
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "ui/printlayout.h"
#include "ui/qt/qtbackend.h"

namespace {
constexpr double kOffsetPt = 36.0;
constexpr int kPrintColumns = 82;
}  // namespace

bool PaintPrintJob(const PrintJob& job, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Device pixels throughout; fonts in points scale with the printer by themselves.
  const double pxPerPt = printer.resolution() / 72.0;
  const double offset = kOffsetPt * pxPerPt;
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);

  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  double lineHeight = 0, ascent = 0;
  for (double size = 12.0; size >= 4.0; size -= 0.5) {
    font.setPointSizeF(size);
    QFontMetricsF fm(font, &printer);
    lineHeight = fm.ascent() + fm.descent();
    ascent = fm.ascent();
    if (lineHeight <= 0) {
      lineHeight = (5 + 3) * pxPerPt;
      ascent = 5 * pxPerPt;
    }
    const double width = fm.horizontalAdvance(QString(kPrintColumns, QChar('0')));
    if (offset + kPrintRowsPerPage * lineHeight <= paper.height() - offset / 2 &&
        offset + width <= paper.width())
      break;
  }
  painter.setFont(font);

  for (size_t page = 0; page < job.pages.size(); ++page) {
    if (page > 0) printer.newPage();
    const auto& rows = job.pages[page];
    for (size_t r = 0; r < rows.size(); ++r)
      if (!rows[r].empty())
        painter.drawText(QPointF(offset, offset + r * lineHeight + ascent),
                         QString::fromStdString(rows[r]));
  }
  return painter.end();
}

bool PrintJobToPdf(const PrintJob& job, const QString& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setFullPage(true);
  printer.setDocName(QString::fromStdString(job.title));
  return PaintPrintJob(job, printer);
}

bool QtGui::Print(const PrintJob& job) {
  if (!pdfWithoutDialog.isEmpty()) return PrintJobToPdf(job, pdfWithoutDialog);
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  printer.setDocName(QString::fromStdString(job.title));
  // The pages are seen before they go to paper; the preview's own print
  // button asks for the printer.
  QPrintPreviewDialog preview(&printer, DialogParent());
  preview.setObjectName("PrintPreview");
  preview.setWindowTitle("Print Preview - " + QString::fromStdString(job.title));
  bool painted = true;
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&job, &painted](QPrinter* p) { painted = PaintPrintJob(job, *p) && painted; });
  if (preview.exec() != QDialog::Accepted) return false;
  if (!painted) {
    Error("Notice", "The printer could not be opened");
    return false;
  }
  return true;
}
