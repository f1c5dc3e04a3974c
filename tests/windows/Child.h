// A second process for the Windows tests: the program SecondProcess started with
// CreateProcessW, as a second instance of the program would be.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/Wide.h"

namespace wintest {

// A program's path as Windows names it (a build path of the cross build is
// a path of the Linux file system, which wine shows as drive Z:).
inline std::wstring WindowsPath(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return platform::win32::Wide(p);
}

inline std::wstring SecondProcessPath() { return WindowsPath(HORALIND_SECOND_PROCESS); }

inline std::wstring Quoted(const std::string& arg) {
  std::wstring out = L"\"";
  out += platform::win32::Wide(arg);
  out += L"\"";
  return out;
}

// A running second process. With a pipe to its standard input it runs until the pipe
// closes; its first line of output comes back from FirstLine.
class TChild {
 public:
  explicit TChild(const std::vector<std::string>& args, bool talk = false) {
    std::wstring line = L"\"" + SecondProcessPath() + L"\"";
    for (const auto& a : args) line += L" " + Quoted(a);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    STARTUPINFOW si{};
    si.cb = sizeof si;
    HANDLE childIn = nullptr, childOut = nullptr;
    if (talk) {
      if (!::CreatePipe(&childIn, &in_, &inherit, 0) || !::CreatePipe(&out_, &childOut, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
      ::SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
      ::SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdInput = childIn;
      si.hStdOutput = childOut;
      si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    // Wine now and then fails a start with ERROR_INTERNAL_ERROR on a loaded
    // machine, before the child has run a line; a start is tried again then.
    for (int attempt = 1;; ++attempt) {
      if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, talk, 0, nullptr, nullptr, &si,
                           &pi))
        break;
      const DWORD error = ::GetLastError();
      if (error != ERROR_INTERNAL_ERROR || attempt == 5)
        throw std::runtime_error("CreateProcessW failed: " + std::to_string(error));
      ::Sleep(100);
    }
    ::CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    id_ = pi.dwProcessId;
    if (talk) {
      ::CloseHandle(childIn);
      ::CloseHandle(childOut);
    }
  }
  ~TChild() {
    if (process_) Wait();
    if (out_) ::CloseHandle(out_);
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  std::string FirstLine() {
    std::string text;
    char c;
    DWORD n = 0;
    while (::ReadFile(out_, &c, 1, &n, nullptr) && n == 1 && c != '\n')
      if (c != '\r') text += c;
    return text;
  }
  DWORD Id() const { return id_; }
  bool Running() const { return ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  // Closes the child's input, so that a holding child lets go, and waits.
  DWORD Wait() {
    if (in_) {
      ::CloseHandle(in_);
      in_ = nullptr;
    }
    ::WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    ::CloseHandle(process_);
    process_ = nullptr;
    return code;
  }

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
};

// Runs a second process to its end; its exit code.
inline DWORD RunSecondProcess(const std::vector<std::string>& args) { return TChild(args).Wait(); }

}  // namespace wintest
