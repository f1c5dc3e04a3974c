// The open-file dialog of the old forms library on Qt's own file dialog: a
// "label|pattern|..." filter with an index from 1, letter case ignored, typed
// names of missing files accepted, and the chosen name kept for the next use.
// A hook replaces the modal dialog in tests.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace forms {

class TOpenDialog {
 public:
  explicit TOpenDialog(QWidget* owner);
  ~TOpenDialog();
  // It owns its Qt dialog.
  TOpenDialog(const TOpenDialog&) = delete;
  TOpenDialog& operator=(const TOpenDialog&) = delete;
  std::string Filter;
  int FilterIndex = 1;
  std::string FileName;
  // Modal; true on OK with FileName the full path of the chosen file.
  bool Execute();

  // Test seam: replaces the real dialog; the hook may set FileName.
  using TExecuteHook = std::function<bool(TOpenDialog&)>;
  static TExecuteHook SetExecuteHook(TExecuteHook hook);

  // The real dialog (created on first use), for tests of its set-up.
  QFileDialog* Dialog();
  // Applies Filter and FilterIndex to the real dialog.
  void PrepareDialog();

 private:
  QPointer<QWidget> owner_;
  // A child of the owner, which may go first and take it along.
  QPointer<QFileDialog> dialog_;
};

}  // namespace forms
