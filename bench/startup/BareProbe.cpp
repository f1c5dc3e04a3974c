// The floor: a Qt Widgets program that shows one empty window of the
// manager window's size and place, and then waits.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication qtApp(qtArgc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Horalind"));
  window.setFixedSize(189, 354);
  window.move(388, 169);
  window.show();
  return QApplication::exec();
}
