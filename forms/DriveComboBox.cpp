#include "forms/DriveComboBox.h"

#include <QMetaObject>
#include <QShowEvent>

#include <algorithm>
#include <vector>

#include "forms/Application.h"
#include "forms/Text.h"
#include "platform/Drives.h"

namespace forms {

TDriveComboBox::TDriveComboBox(QWidget* parent, int left, int top, int width, int height)
    : QComboBox(parent), startDirectory_(platform::CurrentDirectory()) {
  setGeometry(left, top, width, height);
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_ || index < 0) return;
    const std::string picked = S(itemText(index));
    if (picked == drive_) return;
    drive_ = picked;
    Changed();
  });
}

void TDriveComboBox::EnsureFilled() const {
  if (filled_) return;
  auto* self = const_cast<TDriveComboBox*>(this);
  std::vector<std::string> drives = platform::Drives().List();
  const std::string start = platform::DriveOf(startDirectory_, drives);
  self->Fill(start, std::move(drives));
}

std::string TDriveComboBox::Drive() const {
  EnsureFilled();
  return drive_;
}

void TDriveComboBox::Fill(const std::string& keep, std::vector<std::string> drives) {
  filled_ = true;
  // A drive gone from the table stays until the user leaves it.
  if (!keep.empty() && std::find(drives.begin(), drives.end(), keep) == drives.end()) {
    drives.push_back(keep);
    std::sort(drives.begin(), drives.end());
  }
  filling_ = true;
  clear();
  for (const auto& d : drives) addItem(Q(d));
  drive_ = keep;
  setCurrentIndex(findText(Q(keep), Qt::MatchExactly | Qt::MatchCaseSensitive));
  filling_ = false;
}

void TDriveComboBox::SetDrive(const std::string& drive) {
  EnsureFilled();
  if (drive == drive_) return;
  Fill(drive, platform::Drives().List());
  Changed();
}

void TDriveComboBox::Refresh() {
  // The first listing reads the table itself.
  if (!filled_) {
    EnsureFilled();
    return;
  }
  Fill(drive_, platform::Drives().List());
}

void TDriveComboBox::Changed() { Guard(OnChange); }

void TDriveComboBox::showEvent(QShowEvent* event) {
  EnsureFilled();
  QComboBox::showEvent(event);
  if (displayed_) return;
  displayed_ = true;
  // After the window has come up, so that a box it shows has a window to
  // belong to.
  QMetaObject::invokeMethod(this, [this] { Changed(); }, Qt::QueuedConnection);
}

void TDriveComboBox::showPopup() {
  // Media come and go; the list shows the ones mounted now.
  Refresh();
  QComboBox::showPopup();
}

}  // namespace forms
