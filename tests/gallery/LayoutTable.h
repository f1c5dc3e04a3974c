// The designed rectangles of every window and control, in pixels. A
// window's row gives its screen position (kCentred when it is centred on
// the screen) and its client area; a control's row gives its place within
// its parent. Controls are named by their member, "Panel1/UserEdit" for one
// inside a panel, and unnamed labels by their caption in quotes.
#pragma once

#include <climits>

namespace layout {

// Holds expected geometry as compile-time data, a flat array of rows that a caller searches by
// window and control name. A group starts with the window's own row, and a panel's row comes
// before those of the controls inside it. Control offsets are relative to the parent, so a place
// in the window is found by adding the panel's offset. The sentinel below must be tested for
// before any arithmetic, since subtracting from INT_MIN overflows. A small negative could not
// serve, as real rows hold -7 and -8.
inline constexpr int kCentred = INT_MIN;

// Rows are filled by position, so the order of these fields is part of the table's format.
// Swapping Top and Width, say, would still compile and silently change the numbers of each row.
// Plain character pointers keep the type usable in a constexpr array.
struct TRect {
  // Repeated in each row of a group, so a row can be understood without its neighbours. Compare
  // the text, not the pointer, because == on two const char* compares addresses.
  const char* Window;
  // Equal to Window in the window's own row. Captions carry their quotes as part of the string. A
  // name is unique only together with Window: "Startzeit:" in quotes occurs in three windows.
  // ProgramWindows() keys its controls without the panel, so "Panel1/UserEdit" has to be cut after
  // the slash to find "UserEdit" there, and quoted captions have no entry at all.
  const char* Control;
  // Left and Top are kCentred together or not at all. The right edge is Left + Width:
  // ManagerForm's Bevel2 runs from -7 to 189, exactly the client width. Controls may also reach
  // past their window, as AboutBox's Panel1 does with 136 + 209 = 345 against 339, so containment
  // is no rule here.
  int Left, Top, Width, Height;
};

// The size is deduced, so rows can be added without touching a count. Panel1/UserEdit of
// TimetableForm shows how offsets add up: 88, 8 inside a panel at 0, 120 is 88, 128 in the window.
inline constexpr TRect kDesigned[] = {
    {"SplashForm", "SplashForm", 200, 110, 346, 185},
    {"SplashForm", "Image1", 0, 0, 137, 137},
    {"SplashForm", "Panel1", 136, 0, 209, 137},
    {"SplashForm", "Panel1/ProductName", 8, 8, 193, 23},
    {"SplashForm", "Panel1/Label2", 8, 40, 193, 30},
    {"SplashForm", "Panel1/Label3", 8, 72, 193, 16},
    {"SplashForm", "Panel1/Label4", 8, 88, 193, 16},
    {"SplashForm", "Gauge", 0, 144, 345, 41},

    {"ManagerForm", "ManagerForm", 388, 169, 189, 354},
    {"ManagerForm", "CreateButton", 8, 12, 169, 25},
    {"ManagerForm", "OpenButton", 8, 44, 169, 25},
    {"ManagerForm", "DeleteButton", 8, 76, 169, 25},
    {"ManagerForm", "Bevel2", -7, 112, 196, 2},
    {"ManagerForm", "StartButton", 8, 124, 169, 25},
    {"ManagerForm", "StopButton", 8, 156, 169, 25},
    {"ManagerForm", "Bevel1", -8, 192, 196, 2},
    {"ManagerForm", "TimetableButton", 9, 203, 168, 25},
    {"ManagerForm", "Bevel3", -7, 240, 196, 2},
    {"ManagerForm", "AboutButton", 9, 251, 168, 25},
    {"ManagerForm", "BitBtn1", 9, 283, 168, 25},
    {"ManagerForm", "ExitButton", 8, 324, 169, 25},

    {"TimeForm", "TimeForm", 215, 601, 470, 42},
    {"TimeForm", "\"Uhr:\"", 16, 16, 31, 13},
    {"TimeForm", "\"Startzeit:\"", 120, 16, 58, 13},
    {"TimeForm", "\"Arbeitszeit:\"", 250, 16, 70, 13},
    {"TimeForm", "ClockEdit", 64, 16, 41, 17},
    {"TimeForm", "StartEdit", 186, 15, 39, 17},
    {"TimeForm", "WorkingEdit", 328, 15, 41, 17},
    {"TimeForm", "ManagerButton", 384, 11, 75, 20},

    {"UserNumberForm", "UserNumberForm", kCentred, kCentred, 306, 83},
    {"UserNumberForm", "\"Bitte Benutzernummer eingeben:\"", 16, 16, 211, 16},
    {"UserNumberForm", "SpinEdit", 240, 8, 57, 22},
    {"UserNumberForm", "OKButton", 16, 48, 75, 25},
    {"UserNumberForm", "OKButton2", 224, 48, 75, 25},

    {"TimetableForm", "TimetableForm", 250, 227, 364, 161},
    {"TimetableForm", "\"Datum:\"", 57, 16, 40, 13},
    {"TimetableForm", "\"Startzeit:\"", 45, 40, 51, 13},
    {"TimetableForm", "\"Stopzeit:\"", 46, 64, 49, 13},
    {"TimetableForm", "\"Arbeitszeit:\"", 31, 88, 63, 13},
    {"TimetableForm", "DateEdit", 100, 13, 117, 21},
    {"TimetableForm", "StartTimeEdit", 100, 37, 117, 21},
    {"TimetableForm", "StopTimeEdit", 100, 61, 117, 21},
    {"TimetableForm", "WorkingTimeEdit", 100, 85, 117, 21},
    {"TimetableForm", "CloseButton", 272, 16, 81, 25},
    {"TimetableForm", "DeleteButton", 272, 48, 81, 25},
    {"TimetableForm", "Panel1", 0, 120, 364, 41},
    {"TimetableForm", "Panel1/\"Benutzer:\"", 29, 12, 53, 14},
    {"TimetableForm", "Panel1/UserEdit", 88, 8, 25, 21},
    {"TimetableForm", "Panel1/\"Datensatz:\"", 173, 12, 57, 14},
    {"TimetableForm", "Panel1/DataNumEdit", 240, 8, 37, 21},
    {"TimetableForm", "Panel1/DownButton", 297, 8, 25, 25},
    {"TimetableForm", "Panel1/UpButton", 323, 8, 25, 25},

    {"CreateDatabaseForm", "CreateDatabaseForm", 314, 211, 291, 184},
    {"CreateDatabaseForm", "FileNameEdit", 8, 8, 185, 21},
    {"CreateDatabaseForm", "DirectoryListBox", 8, 40, 185, 97},
    {"CreateDatabaseForm", "DriveComboBox", 8, 152, 185, 19},
    {"CreateDatabaseForm", "OKButton", 209, 8, 72, 25},
    {"CreateDatabaseForm", "CancelButton", 209, 41, 72, 25},

    // Panel1 is aligned to the top at full width, Label1 fills it, and
    // Panel2 is aligned to the right below it.
    {"HelpForm", "HelpForm", 529, 144, 425, 294},
    {"HelpForm", "Panel1", 0, 0, 425, 28},
    {"HelpForm", "Panel1/Label1", 0, 0, 425, 28},
    {"HelpForm", "HelpMemo", 16, 32, 313, 257},
    {"HelpForm", "Panel2", 337, 28, 88, 266},
    {"HelpForm", "Panel2/OverviewButton", 7, 8, 75, 25},
    {"HelpForm", "Panel2/NewDBButton", 7, 38, 75, 25},
    {"HelpForm", "Panel2/OpenDBButton", 7, 70, 75, 25},
    {"HelpForm", "Panel2/DelDBButton", 7, 102, 75, 25},
    {"HelpForm", "Panel2/StartButton", 7, 132, 75, 25},
    {"HelpForm", "Panel2/StopButton", 7, 164, 75, 25},
    {"HelpForm", "Panel2/DataFileButton", 7, 196, 75, 25},
    {"HelpForm", "Panel2/CloseButton", 7, 236, 75, 25},

    {"AboutBox", "AboutBox", kCentred, kCentred, 339, 172},
    {"AboutBox", "Image1", 0, 0, 133, 137},
    {"AboutBox", "Panel1", 136, 0, 209, 137},
    {"AboutBox", "Panel1/ProductName", 8, 8, 193, 23},
    {"AboutBox", "Panel1/Label2", 8, 40, 193, 25},
    {"AboutBox", "Panel1/Label3", 8, 88, 193, 16},
    {"AboutBox", "Panel1/Label4", 8, 104, 193, 16},
    {"AboutBox", "OKButton", 0, 144, 337, 25},

    // The correction dialog: the browser's labels and fields, one row lower
    // for "Benutzer:", and its buttons where the browser has its own.
    {"RecordEditForm", "RecordEditForm", kCentred, kCentred, 364, 145},
    {"RecordEditForm", "\"Benutzer:\"", 39, 16, 58, 13},
    {"RecordEditForm", "\"Datum:\"", 57, 40, 40, 13},
    {"RecordEditForm", "\"Startzeit:\"", 45, 64, 51, 13},
    {"RecordEditForm", "\"Stopzeit:\"", 46, 88, 49, 13},
    {"RecordEditForm", "\"Arbeitszeit:\"", 31, 112, 63, 13},
    {"RecordEditForm", "UserEdit", 100, 13, 37, 21},
    {"RecordEditForm", "DateEdit", 100, 37, 117, 21},
    {"RecordEditForm", "StartTimeEdit", 100, 61, 117, 21},
    {"RecordEditForm", "StopTimeEdit", 100, 85, 117, 21},
    {"RecordEditForm", "WorkingTimeEdit", 100, 109, 117, 21},
    {"RecordEditForm", "OKButton", 272, 16, 81, 25},
    {"RecordEditForm", "CancelButton", 272, 48, 81, 25},
};

}  // namespace layout
