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
  // A failure the program explains in its own words instead of the code's
  // standard text (the default error report shows what()).
  EInOutError(int code, const std::string& text);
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

}  // namespace platform
