#include "platform/System.h"

#include <windows.h>

#include "platform/win32/Wide.h"

// The C run-time's split of the wide command line, by the rules it splits
// argv by. CommandLineToArgvW would do as well, but its shell32 brings the
// window system's libraries along, which about doubled a start under wine.
extern "C" {
struct TStartupInfo {
  int newmode;
};
__declspec(dllimport) int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                                                 int expandWildcards, TStartupInfo* info);
}

namespace platform {

// The arguments the run-time library passes are in the ANSI code page, which
// loses every character outside it; the wide command line has them all.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = nullptr;
  wchar_t** env = nullptr;
  TStartupInfo info{0};
  // No wildcards: the arguments are as given, as on Linux from a shell's quotes.
  if (__wgetmainargs(&n, &wide, &env, 0, &info) < 0 || wide == nullptr)
    return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(win32::Utf8(wide[i]));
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
