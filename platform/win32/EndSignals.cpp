#include "platform/EndSignals.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

namespace {

HANDLE writeEnd = nullptr;
int readFd = -1;

// Windows has no such signals; a console's control events are what ends a
// program there: Ctrl+C, Ctrl+Break, its window closed, a logout, a shutdown.
// The handler runs on a thread of its own that the system starts for it.
BOOL WINAPI OnControl(DWORD event) {
  const char byte = 1;
  DWORD n = 0;
  ::WriteFile(writeEnd, &byte, 1, &n, nullptr);
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;
    default:
      // The process ends as soon as the handler returns: the loop ends the
      // run meanwhile, and the system's time for that ends it otherwise.
      ::Sleep(INFINITE);
      return TRUE;
  }
}

}  // namespace

int CatchEndSignals() {
  if (readFd >= 0) return readFd;
  HANDLE readEnd = nullptr;
  // Neither end is inherited by a child.
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return -1;
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  ::SetNamedPipeHandleState(readEnd, &mode, nullptr, nullptr);
  readFd = ::_open_osfhandle(reinterpret_cast<intptr_t>(readEnd), _O_RDONLY);
  if (readFd < 0) {
    ::CloseHandle(readEnd);
    ::CloseHandle(writeEnd);
    writeEnd = nullptr;
    return -1;
  }
  ::SetConsoleCtrlHandler(OnControl, TRUE);
  return readFd;
}

void DrainEndSignals(int fd) {
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  char bytes[16];
  DWORD ready = 0;
  // Only what is there: a read of an empty pipe would wait.
  while (::PeekNamedPipe(h, nullptr, 0, nullptr, &ready, nullptr) && ready > 0) {
    DWORD n = 0;
    if (!::ReadFile(h, bytes, ready < sizeof bytes ? ready : sizeof bytes, &n, nullptr) || n == 0)
      break;
  }
}

}  // namespace platform
