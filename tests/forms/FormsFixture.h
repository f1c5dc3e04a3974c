// Shared set-up of the forms tests: an application object whose message
// boxes are recorded instead of shown.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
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
