// Start-up: every window is created once, hidden, while the splash window
// shows the progress.
#pragma once

#include <functional>
#include <memory>

class QTranslator;

// n is the number of steps on the first call, the steps done on later ones.
void SplashStep(int n);
// Test seam: runs after each SplashStep with its n; the program sets none.
void SetSplashStepObserver(std::function<void(int)> observer);

// The start-up sequence up to the message loop: creates every window in its
// order with the splash steps between, then closes the splash. Needs the
// application object.
void CreateForms();

// The interface is German whatever the desktop's language, Qt's own
// dialogs included: Qt's words through the returned translator, which must
// live as long as they are wanted, and sizes and dates through the default
// locale.
std::unique_ptr<QTranslator> UseGermanInterface();

// The whole program: application object, CreateForms, message loop.
// beforeLoop runs right before the message loop (benchmarks); the program
// passes none.
int RunHoralind(int argc, char** argv, const std::function<void()>& beforeLoop = {});
