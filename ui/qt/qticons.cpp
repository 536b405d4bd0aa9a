#include "ui/qt/qticons.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstring>

namespace {

struct ThemeName {
  const char* ours;
  const char* theme;  // freedesktop icon name
};

constexpr ThemeName kThemeNames[] = {
    {"new", "window-new"},          {"open", "document-open"},
    {"save", "document-save"},      {"reload", "view-refresh"},
    {"script", "system-run"},       {"print", "document-print"},
    {"setup", "preferences-system"}, {"help", "help-about"},
    {"read", "go-down"},            {"write", "go-up"},
    {"erase", "edit-clear"},        {"lock", "system-lock-screen"},
    {"note", "accessories-text-editor"}, {"program", "media-playback-start"},
    {"korvane", "korvane"},
};

const char* ThemeNameOf(const char* ours) {
  for (const ThemeName& t : kThemeNames)
    if (std::strcmp(t.ours, ours) == 0) return t.theme;
  return nullptr;
}

bool SvgSupported() {
  static const bool supported = QImageReader::supportedImageFormats().contains("svg");
  return supported;
}

// Last resort: a rounded tile with the first letters of the name.
QIcon Painted(const char* name) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(40, 90, 150));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(13);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, QString::fromLatin1(name).left(2).toUpper());
  return QIcon(pm);
}

bool DarkPalette() {
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Our drawings have dark parts (a chip's body, blue and green marks) that
// sink into a dark tool bar: on a dark palette each gets a thin light rim
// that follows its outline.
QIcon WithRim(const QString& file) {
  const QIcon plain(file);
  const QColor rim = QGuiApplication::palette().color(QPalette::WindowText);
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    const QImage src = plain.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const int r = std::max(1, size / 24);
    for (int y = 0; y < src.height(); ++y)
      for (int x = 0; x < src.width(); ++x) {
        int alpha = 0;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx)
            if (src.valid(x + dx, y + dy)) alpha = std::max(alpha, qAlpha(src.pixel(x + dx, y + dy)));
        if (alpha > 0) out.setPixelColor(x, y, QColor(rim.red(), rim.green(), rim.blue(), alpha * 3 / 4));
      }
    QPainter p(&out);
    p.drawImage(0, 0, src);
    p.end();
    icon.addPixmap(QPixmap::fromImage(out));
  }
  return icon;
}

}  // namespace

QIcon KorvaneIcon(const char* name) {
  if (name == nullptr || *name == '\0') return {};
  const QString ours = QString(":/icons/%1.svg").arg(name);
  if (SvgSupported() && QFile::exists(ours))
    return DarkPalette() && std::strcmp(name, "korvane") != 0 ? WithRim(ours) : QIcon(ours);
  const char* theme = ThemeNameOf(name);
  if (theme != nullptr && QIcon::hasThemeIcon(theme)) return QIcon::fromTheme(theme);
  return Painted(name);
}
