#include "ui/qt/qticons.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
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

}  // namespace

QIcon KorvaneIcon(const char* name) {
  if (name == nullptr || *name == '\0') return {};
  const QString ours = QString(":/icons/%1.svg").arg(name);
  if (SvgSupported() && QFile::exists(ours)) return QIcon(ours);
  const char* theme = ThemeNameOf(name);
  if (theme != nullptr && QIcon::hasThemeIcon(theme)) return QIcon::fromTheme(theme);
  return Painted(name);
}
