// The whole program started headless, with the steps of a work session.
#pragma once

#include <string>
#include <vector>

#include "common/AppState.h"
#include "store/Store.h"
#include "support/DatabaseFiles.h"
#include "support/HoralindFixture.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit6.h"

namespace sessiontest {

using testsupport::Bytes;
using testsupport::DatabaseBytes;

inline Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SessionTest : public testsupport::HoralindTest {
 protected:
  common::TAppState& State() { return common::AppState(); }

  // A database of that many records, opened through "Datenbank öffnen".
  std::string OpenDatabase(int records, const std::string& name = "ZEIT.TDB") {
    std::string path = dir.File(name);
    testsupport::WriteBytes(path, DatabaseBytes(records));
    OpenPath(path);
    return path;
  }
  void OpenPath(const std::string& path) {
    ScriptOpenDialog(path);
    ManagerForm->OpenButton->Click();
  }

  void Tick(int h, int m, int s = 0) {
    clock.Set(h, m, s);
    TimeForm->Timer1->Fire();
  }

  // "Arbeit starten", then the number confirmed with the dialog's OK.
  void StartSession(int user, int h, int m, int s = 0) {
    clock.Set(h, m, s);
    ManagerForm->StartButton->Click();
    UserNumberForm->SpinEdit->SetText(std::to_string(user));
    UserNumberForm->OKButton->Click();
  }

  void Stop(common::TMsgAnswer answer) {
    boxes->Answer(answer);
    ManagerForm->StopButton->Click();
  }

  // What every completed stop leaves behind.
  void ExpectStopped() {
    EXPECT_FALSE(TimeForm->Visible());
    EXPECT_FALSE(ManagerForm->StopButton->isEnabled());
    EXPECT_EQ(State().WorkHours, 0u);
    EXPECT_EQ(State().WorkMinutes, 0u);
    EXPECT_EQ(TimeForm->WorkingEdit->Text(), "**.**");
    EXPECT_EQ(TimeForm->ClockEdit->Text(), "**.**");
    EXPECT_EQ(TimeForm->StartEdit->Text(), "**.**");
  }
};

}  // namespace sessiontest
