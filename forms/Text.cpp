#include "forms/Text.h"

namespace forms {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QFont MakeFont(const std::string& family, int pixelHeight, bool bold, bool italic) {
  static const bool substituted = [] {
    // Liberation Sans has Arial's metrics, and MS Sans Serif runs about as
    // wide, so the designed label widths hold; DejaVu Sans is wider.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Sans Serif")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Sans Serif")});
    return true;
  }();
  (void)substituted;
  QFont font(Q(family));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace forms
