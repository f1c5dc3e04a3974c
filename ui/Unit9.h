// The dialog that corrects a record: a change of the record the browser
// shows, or a session added that was never started.
#pragma once

#include <cstdint>
#include <string>

#include "forms/Buttons.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "store/Record.h"

// The fields in tab order; None when all of them hold a value.
enum class TRecordField { None, User, Date, Start, Stop };

struct TRecordCheck {
  TRecordField Field = TRecordField::None;
  std::string Message;   // the error box's text, naming the field and its value
  store::TTimeRecord Record;  // when Field is None
};

// Reads the dialog's four texts: a user number 0..255, a real date TT.MM.JJ
// (its century as the report takes it), times HH:MM.
TRecordCheck CheckRecordFields(const std::string& user, const std::string& date,
                               const std::string& start, const std::string& stop);
// The working time as it will be saved, HH:MM; empty while a time is not valid.
std::string WorkingTimeOf(const std::string& start, const std::string& stop);

class TRecordEditForm : public forms::TForm {
 public:
  TRecordEditForm();
  ~TRecordEditForm() override;

  forms::TEdit* UserEdit;
  forms::TEdit* DateEdit;
  forms::TEdit* StartTimeEdit;
  forms::TEdit* StopTimeEdit;
  forms::TEdit* WorkingTimeEdit;  // read-only
  forms::TButton* OKButton;
  forms::TButton* CancelButton;

  enum class TMode { Change, Add };
  TMode Mode = TMode::Add;
  // The record number a change replaces.
  std::int64_t Number = 0;

  // "Datensatz ändern": filled with the record on display.
  void ShowForChange(std::int64_t number, const store::TTimeRecord& r);
  // "Sitzung nachtragen": the last user number, today's date, empty times.
  void ShowForAdd();

  void OKButtonClick();
  void CancelButtonClick();
  void TimeEditChange();
};

extern TRecordEditForm* RecordEditForm;
