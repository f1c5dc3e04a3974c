// What screen readers learn of the forms' own controls. Qt describes its
// standard widgets itself; the windows, the gauge, the spin edit, the panels
// and the bevels are ours, and without a description of their own a reader
// hears an unnamed "filler" without a value.
#pragma once

#include <QAccessible>
#include <QLabel>
#include <QWidget>

namespace forms {

// Describes the forms' own controls to every accessibility client from now
// on. The application object installs it; more calls change nothing.
void InstallAccessibility();

// The label names the control: a reader announces the control by the
// label's text, and the label points to it. The screen stays as it is.
void LabelFor(QLabel* label, QWidget* control);

// Has a screen reader speak text once, as a status message of the control's
// window, without moving the focus. Nothing happens while no reader listens
// or while the window is hidden.
void Announce(QWidget* control, const QString& text);

// A window that is reported as a dialog although its window type is a
// plain window (a dialog window type is reported as one by itself).
void ReportAsDialog(QWidget* window);

}  // namespace forms
