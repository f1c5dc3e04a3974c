// The program's own start-up, ended at the first paint of the manager window.
#include <QTimer>

#include <memory>

#include "FirstPaint.h"
#include "forms/Forms.h"
#include "ui/Horalind.h"
#include "ui/Unit2.h"

int main(int argc, char** argv) {
  std::unique_ptr<TFirstPaint> painted;
  const int rc = RunHoralind(argc, argv, [&] {
    painted = std::make_unique<TFirstPaint>(ManagerForm, [] { forms::Application->Terminate(); });
    QTimer::singleShot(10000, [] { forms::Application->Terminate(); });
  });
  return painted && painted->Seen() ? rc : 1;
}
