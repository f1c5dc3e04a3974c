#include "platform/System.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/Wide.h"

namespace platform {

// The arguments the run-time library passes are in the ANSI code page, which
// loses every character outside it; the wide command line has them all.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(win32::Utf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

// Windows has no SIGPIPE: a failed write already comes back as an error.
void IgnoreBrokenPipe() {}

void KillSelf() {
  ::TerminateProcess(::GetCurrentProcess(), 9);
  for (;;) ::Sleep(INFINITE);
}

bool LocalTimeOf(std::time_t t, std::tm& out) { return ::localtime_s(&out, &t) == 0; }

}  // namespace platform
