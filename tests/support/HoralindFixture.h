// The whole program, started headless: every window created as at start-up
// and the manager window shown, with scripted boxes, clock and open dialog.
#pragma once

#include <cstdlib>
#include <memory>

#include "forms/Forms.h"
#include "support/Fixtures.h"
#include "ui/Horalind.h"
#include "ui/Recovery.h"

namespace testsupport {

class HoralindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    // Running sessions leave their records here, not in the user's home.
    setenv("XDG_STATE_HOME", StateHome().c_str(), 1);
    ForgetRunningSession();
    app = std::make_unique<forms::TApplication>();
    boxes = std::make_unique<ScriptedBoxes>();
    CreateForms();
    app->MainForm()->Show();  // what the message loop does first
  }
  void TearDown() override {
    forms::TOpenDialog::SetExecuteHook({});
    boxes.reset();
    app.reset();
    ForgetRunningSession();
    unsetenv("XDG_STATE_HOME");
    ResetGlobals();
  }

  std::string StateHome() const { return dir.File("state"); }
  std::string RecordDirectory() const { return StateHome() + "/horalind"; }

  // The open dialog answers OK with this path, or cancels for an empty one.
  void ScriptOpenDialog(const std::string& path) {
    forms::TOpenDialog::SetExecuteHook([path](forms::TOpenDialog& d) {
      if (path.empty()) return false;
      d.FileName = path;
      return true;
    });
  }

  ScriptedClock clock;
  TempDir dir;
  std::unique_ptr<forms::TApplication> app;
  std::unique_ptr<ScriptedBoxes> boxes;
};

}  // namespace testsupport
