// Fixtures for tests that drive whole windows headless.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/AppState.h"
#include "common/Boxes.h"
#include "platform/Clock.h"
#include "platform/Faults.h"
#include "platform/InOut.h"
#include "support/Files.h"

namespace testsupport {

// Answers message boxes from a script and keeps every request shown.
class ScriptedBoxes {
 public:
  ScriptedBoxes() {
    previous_ = common::SetMessagePresenter(
        [this](const common::TMessageRequest& r) { return Present(r); });
  }
  ~ScriptedBoxes() { common::SetMessagePresenter(previous_); }

  // The answer to the next question (Yes/No box); unscripted questions get No.
  void Answer(common::TMsgAnswer a) { answers_.push_back(a); }
  void AnswerYes() { Answer(common::TMsgAnswer::Yes); }
  void AnswerNo() { Answer(common::TMsgAnswer::No); }

  std::vector<common::TMessageRequest> Shown;
  // Runs while a box is "open", before it is answered.
  std::function<void(const common::TMessageRequest&)> WhileOpen;

  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& r : Shown) t.push_back(r.Text);
    return t;
  }
  void Forget() { Shown.clear(); }

 private:
  common::TMsgAnswer Present(const common::TMessageRequest& r) {
    Shown.push_back(r);
    if (WhileOpen) WhileOpen(r);
    if (r.Buttons == common::TMsgButtons::OK) return common::TMsgAnswer::OK;
    if (answers_.empty()) return common::TMsgAnswer::No;
    auto a = answers_.front();
    answers_.pop_front();
    return a;
  }
  std::deque<common::TMsgAnswer> answers_;
  common::TMessagePresenter previous_;
};

// The local time the program sees.
class ScriptedClock {
 public:
  ScriptedClock() {
    platform::SetClockSource([this] { return now_; });
  }
  ~ScriptedClock() { platform::SetClockSource({}); }
  void Set(int hour, int minute, int second = 0) {
    now_.Hour = hour;
    now_.Minute = minute;
    now_.Second = second;
  }
  void SetDate(int day, int month, int year) {
    now_.Day = day;
    now_.Month = month;
    now_.Year = year;
  }
  platform::TLocalTime now_{9, 0, 0, 21, 12, 2026};
};

// Clean global state around each test.
inline void ResetGlobals() {
  common::ResetAppState();
  platform::faults::Clear();
  platform::IOResult();
}

}  // namespace testsupport
