#include "forms/Text.h"

#include <QFontDatabase>

namespace forms {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QFont MakeFont(const std::string& family, int pixelHeight, bool bold, bool italic) {
  // Liberation Sans has Arial's metrics, and MS Sans Serif runs about as
  // wide, so the designed label widths hold. It is named without asking for
  // the installed fonts, as that would wait for the whole font list (see
  // TFontListReader). Where it is missing, the font configuration's aliases
  // pick the stand-in: Arial itself where installed, else the sans default.
  const QString designed = Q(family);
  const bool standIn =
      designed == QLatin1String("MS Sans Serif") || designed == QLatin1String("Arial");
  QFont font(standIn ? QStringLiteral("Liberation Sans") : designed);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

TFontListReader::TFontListReader() : reader_([] { QFontDatabase::families(); }) {}

TFontListReader::~TFontListReader() { reader_.join(); }

}  // namespace forms
