#include "forms/Text.h"

#include <QFontDatabase>

namespace forms {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QFont MakeFont(const std::string& family, int pixelHeight, bool bold, bool italic) {
  // Liberation Sans has Arial's metrics, and MS Sans Serif runs about as
  // wide, so the designed label widths hold; DejaVu Sans is wider. The
  // family is settled here once, as a substitution list would settle it at
  // every lookup: each family Qt is handed costs a fallback search of its own
  // in the font configuration when the font is first drawn.
  static const QStringList families = QFontDatabase::families();
  static const auto installed = [](const QString& designed) {
    for (const QString& f : {designed, QStringLiteral("Liberation Sans"),
                             QStringLiteral("DejaVu Sans")})
      if (families.contains(f, Qt::CaseInsensitive)) return f;
    return QStringLiteral("Sans Serif");
  };
  static const QString msSansSerif = installed(QStringLiteral("MS Sans Serif"));
  static const QString arial = installed(QStringLiteral("Arial"));
  const QString designed = Q(family);
  QFont font(designed == QLatin1String("MS Sans Serif") ? msSansSerif
             : designed == QLatin1String("Arial")       ? arial
                                                        : designed);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace forms
