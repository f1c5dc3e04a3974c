// The application object, the guard around event handlers and the real
// message box presenter.
#include "forms/Forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <utility>

#include "common/Boxes.h"

namespace forms {

TApplication* Application = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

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
 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
};

common::TMsgAnswer ShowMessageBox(const common::TMessageRequest& request) {
  TCentredBox box;
  box.setWindowTitle(Q(request.Caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(request.Text));
  box.setIcon(request.Icon == common::TMsgIcon::Question ? QMessageBox::Question
                                                          : QMessageBox::Critical);
  if (request.Buttons == common::TMsgButtons::YesNo) {
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // Closing the box counts as No, like every answer other than Yes.
    return box.clickedButton() == yes ? common::TMsgAnswer::Yes : common::TMsgAnswer::No;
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

TApplication::TApplication() : Title(ProgramTitle()) {
  Application = this;
  // Forms are hidden and shown all the time; only Terminate() ends the run.
  QApplication::setQuitOnLastWindowClosed(false);
  previousPresenter = common::SetMessagePresenter(ShowMessageBox);
}

TApplication::~TApplication() {
  std::vector<TForm*> forms;
  forms.swap(forms_);
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) delete *it;
  common::SetMessagePresenter(std::move(previousPresenter));
  if (Application == this) Application = nullptr;
}

void TApplication::Register(TForm* form) {
  forms_.push_back(form);
  // A form deleted by its owner leaves the list, so the destructor does not
  // delete it twice.
  QObject::connect(form, &QObject::destroyed, [this, form] {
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
