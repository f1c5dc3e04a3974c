// The program's start-up up to the first paint of the manager window.
#include <QApplication>
#include <QTimer>

#include "FirstPaint.h"
#include "forms/Forms.h"
#include "ui/Horalind.h"
#include "ui/Unit2.h"

int main(int argc, char** argv) {
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication qtApp(qtArgc, argv);
  forms::TApplication application;
  CreateForms();
  TFirstPaint painted(ManagerForm, [&] { application.Terminate(); });
  QTimer::singleShot(10000, [&] { application.Terminate(); });
  application.Run();
  return painted.Seen() ? 0 : 1;
}
