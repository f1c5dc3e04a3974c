// The whole forms library in one include, for tests and tools; the program's
// own units include only the headers they use.
#pragma once

#include "forms/Accessible.h"
#include "forms/Application.h"
#include "forms/Buttons.h"
#include "forms/Colours.h"
#include "forms/ContextMenu.h"
#include "forms/DirectoryListBox.h"
#include "forms/DriveComboBox.h"
#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/Gauge.h"
#include "forms/Glyphs.h"
#include "forms/Label.h"
#include "forms/Memo.h"
#include "forms/OpenDialog.h"
#include "forms/Panels.h"
#include "forms/SpinEdit.h"
#include "forms/Text.h"
#include "forms/Timer.h"
#include "forms/WindowHints.h"
