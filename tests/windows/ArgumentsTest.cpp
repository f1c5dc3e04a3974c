// The arguments of a program started with a command line: split by the C
// run-time's rules, every character kept.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "Child.h"
#include "support/Files.h"

namespace {

TEST(WindowsArgumentsTest, TheCommandLineIsSplitByTheRunTimesRules) {
  testsupport::TempDir dir;
  const std::string out = dir.Path().string() + "\\args.txt";
  // Quotes around spaces, an umlaut, an escaped quote, backslashes before a
  // closing quote and before none, an empty argument.
  std::wstring line = L"\"" + wintest::SecondProcessPath() +
                      L"\" arguments \"a b\" B\u00fcro x\\\"y \"C:\\Pfad mit\\\\\" C:\\a\\b \"\" " +
                      wintest::Quoted(out);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
  ::CloseHandle(pi.hThread);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  ASSERT_EQ(code, 0u);
  const auto bytes = testsupport::ReadBytes(out);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "a b\nB\xC3\xBCro\nx\"y\nC:\\Pfad mit\\\nC:\\a\\b\n\n");
}

}  // namespace
