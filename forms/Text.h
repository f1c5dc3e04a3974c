// Text and font helpers shared by the whole forms library: the program keeps
// its texts as UTF-8 std::string, Qt as QString, and the designed fonts of the
// old forms library need stand-ins on this desktop.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <string>

namespace forms {

// UTF-8 std::string <-> QString.
QString Q(const std::string& s);
std::string S(const QString& s);

// "MS Sans Serif" and "Arial" fall back to the desktop's sans fonts with the
// same metrics, so designed label widths hold.
QFont MakeFont(const std::string& family, int pixelHeight, bool bold = false,
               bool italic = false);

}  // namespace forms
