#include "tools/gallery/Gallery.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <stdexcept>

#include "common/AppState.h"
#include "forms/Application.h"
#include "forms/OpenDialog.h"
#include "platform/Clock.h"
#include "store/Store.h"
#include "ui/Horalind.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"
#include "ui/Unit6.h"
#include "ui/Unit7.h"
#include "ui/Unit3.h"
#include "ui/Unit5.h"
#include "ui/Unit8.h"
#include "ui/Unit9.h"

namespace gallery {

namespace {

class TWriter {
 public:
  explicit TWriter(const std::string& dir) : dir_(QString::fromStdString(dir)) {
    if (!QDir().mkpath(dir_)) throw std::runtime_error("cannot create the folder " + dir);
  }

  // The client area as it is painted now.
  void Window(const std::string& file, const std::string& name, QWidget* window) {
    QApplication::processEvents();
    Write(file, name, window->grab().toImage());
  }

  // trigger opens a modal box through the program's own presenter; the box
  // is taken while it is open and then answered with the button of the
  // given role.
  void Box(const std::string& file, const std::string& name, const std::function<void()>& trigger,
           QMessageBox::ButtonRole answer) {
    QImage picture;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || !picture.isNull()) return;
      picture = box->grab().toImage();
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == answer) return b->click();
      box->reject();
    });
    poll.start();
    trigger();
    poll.stop();
    if (picture.isNull()) throw std::runtime_error("no message box appeared for " + file);
    Write(file, name, picture);
  }

  std::vector<TPicture> Pictures;

 private:
  void Write(const std::string& file, const std::string& name, QImage image) {
    // One image pixel per layout pixel, whatever the screen's scaling.
    image.setDevicePixelRatio(1);
    const QString path = QDir(dir_).filePath(QString::fromStdString(file));
    if (image.isNull() || !image.save(path, "PNG"))
      throw std::runtime_error("cannot write " + path.toStdString());
    Pictures.push_back({file, name, image.width(), image.height()});
  }

  QString dir_;
};

// The open dialog answers OK with this path for as long as it lives.
class TChosenFile {
 public:
  explicit TChosenFile(const std::string& path) {
    forms::TOpenDialog::SetExecuteHook([path](forms::TOpenDialog& d) {
      d.FileName = path;
      return true;
    });
  }
  ~TChosenFile() { forms::TOpenDialog::SetExecuteHook({}); }
};

// The clock the windows read, fixed so that the pictures stay the same.
class TFixedClock {
 public:
  TFixedClock() {
    platform::SetClockSource([this] { return Now; });
  }
  ~TFixedClock() { platform::SetClockSource({}); }
  platform::TLocalTime Now{9, 0, 0, 21, 12, 2026};
};

// The folder the windows start in, for as long as it lives.
class TWorkingFolder {
 public:
  explicit TWorkingFolder(const QString& dir) : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir);
  }
  ~TWorkingFolder() { QDir::setCurrent(previous_); }

 private:
  QString previous_;
};

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

std::string MakeDatabase(const QTemporaryDir& tmp, const std::string& name,
                         const std::vector<store::TTimeRecord>& records) {
  const std::string path = QDir(tmp.path()).filePath(QString::fromStdString(name)).toStdString();
  Check(store::CreateDatabaseFile(path) == 0, "cannot create " + path);
  for (const auto& r : records) store::AppendRecord(path, r);
  return path;
}

}  // namespace

QPalette DarkDesktopPalette() {
  // As Qt 6.4's GTK theme reads Adwaita:dark.
  const QColor window(0x32, 0x32, 0x32), text(0xf0, 0xf0, 0xf0), base(0x24, 0x24, 0x24);
  QPalette p(text, window, window.lighter(150), window.darker(150), window.darker(120), text, base);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(30, 30, 30));
  p.setColor(QPalette::ToolTipText, text);
  const QColor disabled(145, 145, 144);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

namespace {

// The application's colours while it lives, as a desktop theme sets them.
class TDesktopColours {
 public:
  explicit TDesktopColours(const QPalette* desktop) : previous_(QApplication::palette()) {
    if (desktop) QApplication::setPalette(*desktop);
    set_ = desktop != nullptr;
  }
  ~TDesktopColours() {
    if (set_) QApplication::setPalette(previous_);
  }

 private:
  QPalette previous_;
  bool set_ = false;
};

}  // namespace

std::vector<TPicture> WriteGallery(const std::string& dir, const QPalette* desktop) {
  TDesktopColours colours(desktop);
  TWriter out(dir);
  QTemporaryDir tmp;
  Check(tmp.isValid(), "no temporary folder");
  const std::string records = MakeDatabase(tmp, "PROJEKT.TDB",
                                           {{7, 8, 15, 12, 30, 21, 12, 26},
                                            {7, 13, 0, 17, 5, 21, 12, 26},
                                            {12, 9, 40, 11, 55, 22, 12, 26}});
  const std::string empty = MakeDatabase(tmp, "LEER.TDB", {});

  TFixedClock clock;
  // Dialogs that start in the working folder show the sample files, not
  // whatever folder the gallery was started in.
  TWorkingFolder folder(tmp.path());
  common::ResetAppState();
  forms::TApplication application;
  CreateForms();

  // What the message loop shows first.
  ManagerForm->Show();
  out.Window("manager.png", "ManagerForm", ManagerForm);

  // Half-way through the start-up: 3 of its 6 steps.
  SplashForm->Gauge->SetProgress(3);
  SplashForm->Show();
  out.Window("splash.png", "SplashForm", SplashForm);
  SplashForm->Hide();

  ManagerForm->CreateButton->Click();
  // The root, so that the picture shows no temporary folder's random name.
  CreateDatabaseForm->DirectoryListBox->SetDirectory("/");
  out.Window("create-database.png", "CreateDatabaseForm", CreateDatabaseForm);
  CreateDatabaseForm->CancelButton->Click();

  {
    TChosenFile chosen(records);
    ManagerForm->OpenButton->Click();
  }
  ManagerForm->TimetableButton->Click();
  Check(TimetableForm->Visible(), "the record browser did not open");
  out.Window("browser.png", "TimetableForm", TimetableForm);
  TimetableForm->CloseButton->Click();

  ManagerForm->BitBtn1->Click();
  HelpForm->OverviewButton->Click();
  out.Window("help.png", "HelpForm", HelpForm);
  HelpForm->CloseButton->Click();

  ManagerForm->AboutButton->Click();
  out.Window("about.png", "AboutBox", AboutBox);
  AboutBox->OKButton->Click();

  ManagerForm->StartButton->Click();
  UserNumberForm->SpinEdit->SetValue(7);
  out.Window("user-number.png", "UserNumberForm", UserNumberForm);
  UserNumberForm->OKButton->Click();

  // A session started at 9:00 and running for 85 minutes, one tick each.
  for (int minute = 1; minute <= 85; ++minute) {
    clock.Now.Hour = 9 + minute / 60;
    clock.Now.Minute = minute % 60;
    TimeForm->Timer1->Fire();
  }
  out.Window("clock.png", "TimeForm", TimeForm);

  // The stop's question; No keeps the file as it is.
  TimeForm->ManagerButton->Click();
  out.Box("confirm.png", "ConfirmBox", [] { ManagerForm->StopButton->Click(); },
          QMessageBox::NoRole);

  {
    TChosenFile chosen(empty);
    ManagerForm->OpenButton->Click();
  }
  out.Box("error.png", "ErrorBox", [] { ManagerForm->TimetableButton->Click(); },
          QMessageBox::AcceptRole);

  // Last, so that the designed windows' pictures stay as they were: the
  // correction dialog on the browser's record 1.
  {
    TChosenFile chosen(records);
    ManagerForm->OpenButton->Click();
  }
  ManagerForm->TimetableButton->Click();
  TimetableForm->UpButton->Click();
  TimetableForm->ChangeMenuItemClick();
  Check(RecordEditForm->Visible(), "the correction dialog did not open");
  out.Window("record-edit.png", "RecordEditForm", RecordEditForm);
  RecordEditForm->CancelButton->Click();
  TimetableForm->CloseButton->Click();

  common::ResetAppState();
  return out.Pictures;
}

}  // namespace gallery
