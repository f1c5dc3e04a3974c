/*
 * Keeps a single pending code for failed file steps and turns it into text or an exception.
 * SetIOError() stores it, IOResult() takes it and resets it to ioOK, and CheckIO() goes through
 * ThrowPending() when one is left.
 */
#include "platform/InOut.h"

#include <cstdio>

namespace platform {

namespace detail {
int pendingCode = 0;

// IOResult() clears the code before the exception leaves, so a handler starts with nothing
// pending.
void ThrowPending() { throw EInOutError(IOResult()); }
}  // namespace detail

using detail::pendingCode;

std::string ErrorText(int code) {
  switch (code) {
    case ioFileNotFound: return "File not found";
    case ioInvalidFilename: return "Invalid filename";
    case ioTooManyOpenFiles: return "Too many open files";
    case ioAccessDenied: return "File access denied";
    case ioReadBeyondEof: return "Read beyond end of file";
    case ioDiskFull: return "Disk full";
    case ioInvalidNumericInput: return "Invalid numeric input";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "I/O error %d", code);
      return text;
    }
  }
}

EInOutError::EInOutError(int code) : std::runtime_error(ErrorText(code)), ErrorCode(code) {}

EInOutError::EInOutError(int code, const std::string& text)
    : std::runtime_error(text), ErrorCode(code) {}

int IOResult() {
  int code = pendingCode;
  pendingCode = 0;
  return code;
}

int PendingIOResult() { return pendingCode; }

void SetIOError(int code) {
  // Storing ioOK here would wipe out an earlier failure.
  if (code != ioOK) pendingCode = code;
}

}  // namespace platform
