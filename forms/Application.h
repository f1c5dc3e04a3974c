// The application object: the first form created is the main form, Run() is
// the message loop until Terminate(), and every event handler is entered
// through Guard(), which turns a strict file step's failure into the default
// error report (caption = program file name), as the old forms library did.
#pragma once

#include <QFont>
#include <QObject>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace forms {

class TForm;

// Runs an event handler; failures become the default error report, so a
// failure ends the handler and the program goes on.
void Guard(const std::function<void()>& handler);

class TApplication {
 public:
  // A QApplication must exist. Installs the real message box presenter and
  // sets Title to the program file's name.
  TApplication();
  // Destroys every form, newest first.
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates a form, hidden; the first one created is the main form.
  template <class T>
  void CreateForm(T*& ref) {
    ref = new T();
    Register(ref);
  }
  TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front(); }
  const std::vector<TForm*>& Forms() const { return forms_; }

  // Shows the main form, then handles events until Terminate().
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The default error report: caption Title, error icon, OK, and the
  // failure's standard text followed by a full stop.
  void ShowException(const std::exception& e);

  std::string Title;

 private:
  void Register(TForm* form);
  std::vector<TForm*> forms_;
  // The context of the connections that keep forms_: they end with this object.
  QObject context_;
  bool terminated_ = false;
  QFont previousFont_;
};

// The one application object of the run (set by TApplication's constructor).
extern TApplication* Application;

}  // namespace forms
