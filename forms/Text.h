// Text and font helpers shared by the whole forms library: the program keeps
// its texts as UTF-8 std::string, Qt as QString, and the designed fonts of the
// old forms library need stand-ins on this desktop.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <string>
#include <thread>

namespace forms {

// UTF-8 std::string <-> QString.
QString Q(const std::string& s);
std::string S(const QString& s);

// "MS Sans Serif" and "Arial" are drawn in Liberation Sans, a sans font with
// Arial's metrics, so designed label widths hold.
QFont MakeFont(const std::string& family, int pixelHeight, bool bold = false,
               bool italic = false);

// Reads the system's font list on a thread of its own from construction on:
// it takes about as long as building the program's windows, which need no
// font until the first text is drawn or measured; that waits for the list.
// Needs the application object; the destructor waits for the reading to end.
class TFontListReader {
 public:
  TFontListReader();
  ~TFontListReader();
  TFontListReader(const TFontListReader&) = delete;
  TFontListReader& operator=(const TFontListReader&) = delete;

 private:
  std::thread reader_;
};

}  // namespace forms
