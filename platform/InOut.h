// The run-time library's I/O failure model: every file step that fails leaves
// a pending error code; strict callers turn it into an EInOutError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// Codes the program names; any other code is shown as "I/O error %d".
enum : int {
  ioOK = 0,
  ioFileNotFound = 2,
  ioInvalidFilename = 3,
  ioTooManyOpenFiles = 4,
  ioAccessDenied = 5,
  ioSharingViolation = 32,
  ioNegativeSeek = 131,
  ioReadBeyondEof = 100,
  ioDiskFull = 101,
  ioFileNotOpen = 103,
  ioInvalidNumericInput = 106,
};

// The standard text of a code, without the closing full stop.
std::string ErrorText(int code);

// The one exception type of strict file steps.
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int code);
  int ErrorCode;
};

namespace detail {
extern int pendingCode;
[[noreturn]] void ThrowPending();
}  // namespace detail

// Reads and clears the pending code.
int IOResult();
// Looks at the pending code without clearing it.
int PendingIOResult();
// Records a failure; a later failure replaces it, a success never clears it.
void SetIOError(int code);
// Strict step: if a code is pending, clear it and throw EInOutError.
// Inline, since the store makes one after every byte.
inline void CheckIO() {
  if (detail::pendingCode != ioOK) detail::ThrowPending();
}

// Test seam: counts platform file steps and lets the Nth one from now fail.
// Steps are counted from the first call of FailStep, FailFromStep or Clear.
namespace faults {
// Step number n (1 = the next step) fails with code instead of acting.
void FailStep(long n, int code);
// Every step from number n on fails with code (a disk that stays broken).
void FailFromStep(long n, int code);
void Clear();
// Steps taken since the last Clear().
long StepsTaken();
namespace detail {
// Set by the first call of FailStep, FailFromStep or Clear: the program
// never calls them, so its steps pay one load and no count.
extern bool active;
bool InjectCounted(int& code);
}  // namespace detail
// Called at the start of every file step; true when this step must fail.
// The step then sets the returned code and does nothing else.
inline bool Inject(int& code) { return detail::active && detail::InjectCounted(code); }
}  // namespace faults

}  // namespace platform
