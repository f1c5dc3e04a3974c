// Shared set-up of the forms tests: an application object whose message
// boxes are recorded instead of shown.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/Boxes.h"
#include "forms/Forms.h"

namespace formstest {

// Handles events until pred holds or the time is up; true when it holds.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Guards a wait for a modal box or dialog that a timer answers: once the
// time is up the test fails and every modal widget is closed, again and
// again while the guard lives, so that a box that never appears or never
// goes away fails the test instead of blocking it.
class ModalDeadline {
 public:
  explicit ModalDeadline(int ms = 5000) {
    QObject::connect(&timer_, &QTimer::timeout, [this, ms] {
      if (!expired_) ADD_FAILURE() << "no answer to the modal box within " << ms << " ms";
      expired_ = true;
      timer_.setInterval(50);
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isModal()) continue;
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        else w->close();
      }
    });
    timer_.start(ms);
  }
  bool Expired() const { return expired_; }

 private:
  QTimer timer_;
  bool expired_ = false;
};

// A key press as the user makes it: sent to the widget with the focus, from
// where an ignored key travels up to its window.
inline void PressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<forms::TApplication>();
    realPresenter = common::SetMessagePresenter([this](const common::TMessageRequest& r) {
      boxes.push_back(r);
      return r.Buttons == common::TMsgButtons::YesNo ? common::TMsgAnswer::No
                                                     : common::TMsgAnswer::OK;
    });
    app->CreateForm(mainForm);
    app->CreateForm(form);
  }

  void TearDown() override {
    common::SetMessagePresenter(std::move(realPresenter));
    app.reset();
  }

  // Shows the form and waits until it is the active window, so that focus
  // changes inside it send real focus events.
  void ShowActive(forms::TForm* f) {
    f->Show();
    if (!WaitFor([f] { return QApplication::activeWindow() == f; }, 1000))
      QApplication::setActiveWindow(f);
  }

  void ExpectOneReport(const std::string& text) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, text);
    EXPECT_EQ(boxes[0].Caption, app->Title);
    EXPECT_EQ(boxes[0].Icon, common::TMsgIcon::Error);
    EXPECT_EQ(boxes[0].Buttons, common::TMsgButtons::OK);
  }

  std::unique_ptr<forms::TApplication> app;
  common::TMessagePresenter realPresenter;
  std::vector<common::TMessageRequest> boxes;
  forms::TForm* mainForm = nullptr;
  forms::TForm* form = nullptr;
};

}  // namespace formstest
