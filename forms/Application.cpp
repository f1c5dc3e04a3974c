// The application object, the guard around event handlers and the real
// message box presenter.
#include "forms/Application.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <utility>

#include "common/Boxes.h"
#include "forms/Accessible.h"
#include "forms/Form.h"
#include "forms/Text.h"
#include "forms/WindowHints.h"

namespace forms {

TApplication* Application = nullptr;

namespace {

std::string ProgramTitle() {
  return S(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

// An EInOutError's what() is its standard text.
std::string ReportText(const std::exception& e) { return std::string(e.what()) + "."; }

void Report(const std::string& title, const std::exception& e) {
  common::PresentMessage(
      {title, ReportText(e), common::TMsgIcon::Error, common::TMsgButtons::OK});
}

// QMessageBox sizes itself while it is being shown, after QDialog has placed
// it, so it is centred again once its size is final.
class TCentredBox : public QMessageBox {
 public:
  // Escape and the window's close leave the box without an answer.
  bool leaveUnanswered = false;
  bool unanswered = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (!leaveUnanswered) {
      QMessageBox::closeEvent(event);
      return;
    }
    unanswered = true;
    QDialog::closeEvent(event);
  }

  // Ctrl+C copies the whole box as text, as the old platform's boxes did,
  // so that a message can be passed on word for word.
  void keyPressEvent(QKeyEvent* event) override {
    if (event == QKeySequence::Copy) {
      const QString rule = QStringLiteral("---------------------------\n");
      QStringList captions;
      for (QAbstractButton* b : buttons()) captions << b->text().remove(QLatin1Char('&'));
      QGuiApplication::clipboard()->setText(rule + windowTitle() + QLatin1Char('\n') + rule +
                                            text() + QLatin1Char('\n') + rule +
                                            captions.join(QStringLiteral("   ")) +
                                            QLatin1Char('\n') + rule);
      event->accept();
      return;
    }
    if (leaveUnanswered && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      unanswered = true;
      reject();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }

  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    CentreOnScreen(this);
  }
};

common::TMsgAnswer ShowMessageBox(const common::TMessageRequest& request) {
  TCentredBox box;
  // Boxes speak in the forms' font and, like the forms, can only be moved.
  box.setFont(MakeFont("MS Sans Serif", 11));
  KeepTitleOnly(&box);
  PlainOnWayland(&box);
  box.setWindowTitle(Q(request.Caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(request.Text));
  box.setIcon(request.Icon == common::TMsgIcon::Question ? QMessageBox::Question
                                                          : QMessageBox::Critical);
  // The icon tells the kind of box; a screen reader needs it as a word.
  if (auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
    icon->setAccessibleName(request.Icon == common::TMsgIcon::Question ? QStringLiteral("Frage")
                                                                        : QStringLiteral("Fehler"));
  if (request.Buttons == common::TMsgButtons::YesNo) {
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.leaveUnanswered = request.LeaveUnanswered;
    box.exec();
    if (box.clickedButton() == yes) return common::TMsgAnswer::Yes;
    if (box.unanswered || (request.LeaveUnanswered && box.clickedButton() != no))
      return common::TMsgAnswer::None;
    // Closing the box counts as No, like every answer other than Yes.
    return common::TMsgAnswer::No;
  }
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
  return common::TMsgAnswer::OK;
}

// The loop of Run(), so that Terminate() can end it.
QEventLoop* runLoop = nullptr;
// The presenter that was installed before the application object's own.
common::TMessagePresenter previousPresenter;

}  // namespace

void Guard(const std::function<void()>& handler) {
  try {
    if (handler) handler();
  } catch (const std::exception& e) {  // EInOutError of a strict step above all
    if (Application) Application->ShowException(e); else Report(ProgramTitle(), e);
  }
}

TApplication::TApplication() : Title(ProgramTitle()) {
  Application = this;
  // Forms are hidden and shown all the time; only Terminate() ends the run.
  QApplication::setQuitOnLastWindowClosed(false);
  // The old forms library's default for every window and control without a
  // font of its own; it also spares loading the desktop's font at start-up.
  previousFont_ = QApplication::font();
  QApplication::setFont(MakeFont("MS Sans Serif", 11));
  previousPresenter = common::SetMessagePresenter(ShowMessageBox);
  InstallAccessibility();
}

TApplication::~TApplication() {
  std::vector<TForm*> forms;
  forms.swap(forms_);
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) delete *it;
  common::SetMessagePresenter(std::move(previousPresenter));
  QApplication::setFont(previousFont_);
  if (Application == this) Application = nullptr;
}

void TApplication::Register(TForm* form) {
  forms_.push_back(form);
  // A form deleted by its owner leaves the list, so the destructor does not
  // delete it twice.
  QObject::connect(form, &QObject::destroyed, &context_, [this, form] {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  });
}

void TApplication::Run() {
  if (terminated_) return;
  if (TForm* main = MainForm()) main->Show();
  if (terminated_) return;
  QEventLoop loop;
  QEventLoop* outer = std::exchange(runLoop, &loop);
  loop.exec();
  runLoop = outer;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (runLoop) runLoop->quit();
}

void TApplication::ShowException(const std::exception& e) { Report(Title, e); }

}  // namespace forms
