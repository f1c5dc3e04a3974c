// The record browser: shows, steps through and deletes saved records.
#pragma once

#include <cstdint>
#include <vector>

#include "forms/Buttons.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/Panels.h"
#include "store/Store.h"

class TTimetableForm : public forms::TForm {
 public:
  TTimetableForm();
  ~TTimetableForm() override;

  forms::TEdit* DateEdit;
  forms::TEdit* StartTimeEdit;
  forms::TEdit* StopTimeEdit;
  forms::TEdit* WorkingTimeEdit;
  forms::TButton* CloseButton;
  forms::TButton* DeleteButton;
  forms::TPanel* Panel1;  // the lower strip: user number, record number and the arrows
  forms::TEdit* UserEdit;
  forms::TEdit* DataNumEdit;
  forms::TSpeedButton* DownButton;
  forms::TSpeedButton* UpButton;

  std::int32_t RecordCount = 0;
  store::TTimeRecord CurrentRecord;
  // Held open from the show to the hide.
  store::TDatabaseHandle Database;

  void FormShow();
  void FormHide();
  void UpButtonClick();
  void DownButtonClick();
  void DeleteButtonClick();

  // What this show deleted, the latest last: the record's number and the
  // bytes the deletion took, to be put back.
  struct TDeletion {
    std::int64_t Number;
    std::vector<std::uint8_t> Bytes;
  };
  std::vector<TDeletion> Deletions;

  // The corrections of the context menu, and what the correction dialog's
  // OK asks of the browser.
  void ChangeMenuItemClick();
  void AddMenuItemClick();
  void RestoreMenuItemClick();
  void ChangeRecord(std::int64_t v, const store::TTimeRecord& r);
  void AddRecord(const store::TTimeRecord& r);
  // DataNumEdit := v, and record v shown.
  void ShowRecordNumber(std::int64_t v);
  // Enter in DataNumEdit, or leaving it after typing: shows the record whose
  // number was typed, so that the fields show what "Löschen" would delete.
  void DataNumEditExit();

 protected:
  // Page Down and Page Up step like UpButton and DownButton, from any control.
  void keyPressEvent(QKeyEvent* event) override;
};

extern TTimetableForm* TimetableForm;
