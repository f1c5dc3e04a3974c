// The create-database dialog: a drive, a directory and a name make a new,
// empty database file, which becomes the current database.
#pragma once

#include <string>

#include "forms/Buttons.h"
#include "forms/DirectoryListBox.h"
#include "forms/DriveComboBox.h"
#include "forms/Edit.h"
#include "forms/Form.h"

class TCreateDatabaseForm : public forms::TForm {
 public:
  TCreateDatabaseForm();
  ~TCreateDatabaseForm() override;

  forms::TEdit* FileNameEdit;
  forms::TDriveComboBox* DriveComboBox;
  forms::TDirectoryListBox* DirectoryListBox;
  forms::TButton* OKButton;
  forms::TButton* CancelButton;

  void DriveComboBoxChange();
  void DirectoryListBoxChange();
  void OKButtonClick();
  void CancelButtonClick();

  // The short display form of a path; every window's captions and prompts use it.
  std::string CutPath(const std::string& path) const;
};

extern TCreateDatabaseForm* CreateDatabaseForm;

// True when the drive can be used now; shows nothing, waits about two
// seconds at most.
bool DriveReady(const std::string& drive);
