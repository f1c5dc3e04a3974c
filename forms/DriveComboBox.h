// A combo box of the system's drives (see platform/Drives.h), for dialogs
// that let the user pick where a file goes. Over a plain QComboBox it adds
// the old library's Drive property and its change event, raised when the
// user picks, when the program assigns another drive and once at first display.
#pragma once

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>


namespace forms {

class TDriveComboBox : public QComboBox {
 public:
  // Starts on the drive that holds the current directory of now. The drives
  // are listed when the box is first shown or asked; that waits on no drive.
  TDriveComboBox(QWidget* parent, int left, int top, int width, int height);

  // The chosen drive's mount point.
  std::string Drive() const;
  // Another drive raises OnChange; the one shown raises nothing.
  void SetDrive(const std::string& drive);
  // Reads the mount table again; the chosen drive stays.
  void Refresh();

  std::function<void()> OnChange;

 protected:
  void showEvent(QShowEvent* event) override;
  void showPopup() override;

 private:
  void Fill(const std::string& keep, std::vector<std::string> drives);
  // The first listing, once.
  void EnsureFilled() const;
  void Changed();
  std::string startDirectory_;  // the current directory at construction
  bool filled_ = false;
  std::string drive_;
  bool displayed_ = false;
  bool filling_ = false;
};

}  // namespace forms
