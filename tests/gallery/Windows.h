// The program's windows as start-up created them, each with its controls by
// member name. Windows whose unit is not part of the build are missing.
#pragma once

#include <QWidget>

#include <map>
#include <set>
#include <string>

#include "forms/Forms.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"
#include "ui/Unit6.h"
#include "ui/Unit7.h"
#include "ui/Unit3.h"
#include "ui/Unit5.h"
#include "ui/Unit8.h"
#include "ui/Unit9.h"

namespace layout {

// Gathers the global form pointers and their public control members into one map, so that windows
// and controls can be looked up by the names the layout table uses. ProgramWindows() follows each
// global pointer while it builds the map, so all nine forms must exist before the call. The result
// is a snapshot of plain pointers: it owns no widget, and it does not notice a form or member that
// is replaced later. Controls inside panels are listed flat beside the panels themselves, without
// the panel's name in the key.
struct TWindow {
  // Stays null in an entry that operator[] creates for an unknown name, so look names up with
  // find() or at() to tell a missing window from a present one.
  forms::TForm* Form = nullptr;
  // Keys need to be unique within one window only. Two equal keys in one of the lists below would
  // leave a single entry, with no error.
  std::map<std::string, QWidget*> Controls;
};

// Valid from CreateForms() to the end of the application object.
inline std::map<std::string, TWindow> ProgramWindows() {
  // Being a std::map, it is walked in order of name, so AboutBox comes first whatever the order of
  // the assignments below.
  std::map<std::string, TWindow> w;
  // The braces fill TWindow by position, Form first and then Controls. The key is a separate
  // string, so renaming a form or member in the code does not rename it here; the layout table's
  // text has to stay equal to it.
  w["SplashForm"] = {SplashForm,
                     {{"Image1", SplashForm->Image1},
                      {"Panel1", SplashForm->Panel1},
                      {"ProductName", SplashForm->ProductName},
                      {"Label2", SplashForm->Label2},
                      {"Label3", SplashForm->Label3},
                      {"Label4", SplashForm->Label4},
                      {"Gauge", SplashForm->Gauge}}};
  // The bevels are listed although they are mere decoration, because the table has rows for them
  // too.
  w["ManagerForm"] = {ManagerForm,
                      {{"CreateButton", ManagerForm->CreateButton},
                       {"OpenButton", ManagerForm->OpenButton},
                       {"DeleteButton", ManagerForm->DeleteButton},
                       {"StartButton", ManagerForm->StartButton},
                       {"StopButton", ManagerForm->StopButton},
                       {"ExitButton", ManagerForm->ExitButton},
                       {"Bevel1", ManagerForm->Bevel1},
                       {"Bevel2", ManagerForm->Bevel2},
                       {"Bevel3", ManagerForm->Bevel3},
                       {"TimetableButton", ManagerForm->TimetableButton},
                       {"AboutButton", ManagerForm->AboutButton},
                       {"BitBtn1", ManagerForm->BitBtn1}}};
  // The three captions of this window have rows in the table but no member to point to, so they
  // have to be found some other way than through this map.
  w["TimeForm"] = {TimeForm,
                   {{"ClockEdit", TimeForm->ClockEdit},
                    {"StartEdit", TimeForm->StartEdit},
                    {"WorkingEdit", TimeForm->WorkingEdit},
                    {"ManagerButton", TimeForm->ManagerButton}}};
  // OKButton2 is a control of its own, not a repeat: the table puts it at 224, the other at 16.
  w["UserNumberForm"] = {UserNumberForm,
                         {{"SpinEdit", UserNumberForm->SpinEdit},
                          {"OKButton", UserNumberForm->OKButton},
                          {"OKButton2", UserNumberForm->OKButton2}}};
  // UserEdit, DataNumEdit, DownButton and UpButton lie inside Panel1 in the table, so their
  // designed offsets count from the panel and not from the window.
  w["TimetableForm"] = {TimetableForm,
                        {{"DateEdit", TimetableForm->DateEdit},
                         {"StartTimeEdit", TimetableForm->StartTimeEdit},
                         {"StopTimeEdit", TimetableForm->StopTimeEdit},
                         {"WorkingTimeEdit", TimetableForm->WorkingTimeEdit},
                         {"CloseButton", TimetableForm->CloseButton},
                         {"DeleteButton", TimetableForm->DeleteButton},
                         {"Panel1", TimetableForm->Panel1},
                         {"UserEdit", TimetableForm->UserEdit},
                         {"DataNumEdit", TimetableForm->DataNumEdit},
                         {"DownButton", TimetableForm->DownButton},
                         {"UpButton", TimetableForm->UpButton}}};
  // The order within a list has no effect, as the map sorts its keys; the table names these two
  // boxes the other way round.
  w["CreateDatabaseForm"] = {CreateDatabaseForm,
                             {{"FileNameEdit", CreateDatabaseForm->FileNameEdit},
                              {"DriveComboBox", CreateDatabaseForm->DriveComboBox},
                              {"DirectoryListBox", CreateDatabaseForm->DirectoryListBox},
                              {"OKButton", CreateDatabaseForm->OKButton},
                              {"CancelButton", CreateDatabaseForm->CancelButton}}};
  // CloseButton is a child of Panel2 here but sits directly in the window in TimetableForm, so the
  // parent has to come from the table's path and not from the control's name.
  w["HelpForm"] = {HelpForm,
                   {{"Panel1", HelpForm->Panel1},
                    {"Label1", HelpForm->Label1},
                    {"HelpMemo", HelpForm->HelpMemo},
                    {"Panel2", HelpForm->Panel2},
                    {"OverviewButton", HelpForm->OverviewButton},
                    {"NewDBButton", HelpForm->NewDBButton},
                    {"OpenDBButton", HelpForm->OpenDBButton},
                    {"DelDBButton", HelpForm->DelDBButton},
                    {"StartButton", HelpForm->StartButton},
                    {"StopButton", HelpForm->StopButton},
                    {"DataFileButton", HelpForm->DataFileButton},
                    {"CloseButton", HelpForm->CloseButton}}};
  // Shares six names with SplashForm, yet these are other widgets; a control is identified by
  // window and name together.
  w["AboutBox"] = {AboutBox,
                   {{"Image1", AboutBox->Image1},
                    {"Panel1", AboutBox->Panel1},
                    {"ProductName", AboutBox->ProductName},
                    {"Label2", AboutBox->Label2},
                    {"Label3", AboutBox->Label3},
                    {"Label4", AboutBox->Label4},
                    {"OKButton", AboutBox->OKButton}}};
  // UserEdit is a direct child of this window in the table, unlike the one in TimetableForm.
  w["RecordEditForm"] = {RecordEditForm,
                         {{"UserEdit", RecordEditForm->UserEdit},
                          {"DateEdit", RecordEditForm->DateEdit},
                          {"StartTimeEdit", RecordEditForm->StartTimeEdit},
                          {"StopTimeEdit", RecordEditForm->StopTimeEdit},
                          {"WorkingTimeEdit", RecordEditForm->WorkingTimeEdit},
                          {"OKButton", RecordEditForm->OKButton},
                          {"CancelButton", RecordEditForm->CancelButton}}};
  // Returned by value, so each call builds a new map around the same widgets. Callers may change
  // or drop their copy without touching the forms.
  return w;
}

}  // namespace layout
