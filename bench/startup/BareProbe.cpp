// A bare Qt Widgets program: one window, ended at its first paint.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "FirstPaint.h"

int main(int argc, char** argv) {
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication qtApp(qtArgc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Horalind"));
  window.setFixedSize(189, 354);
  window.move(388, 169);
  TFirstPaint painted(&window, [] { QApplication::quit(); });
  QTimer::singleShot(10000, [] { QApplication::quit(); });
  window.show();
  QApplication::exec();
  return painted.Seen() ? 0 : 1;
}
