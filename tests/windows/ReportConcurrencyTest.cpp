// horalind-report.exe while a second process deletes record after record of
// the file it reads: what it prints with exit status 0 is the file as it was
// at one moment, every record in its place; otherwise it says that the file
// changed or that a deletion is under way, and exits with 2.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Child.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"

namespace {

constexpr std::int64_t kRecords = 20000;

// Record k tells its number by user and date.
store::TTimeRecord Tagged(std::int64_t k) {
  auto b = [](std::int64_t v) { return static_cast<std::uint8_t>(v); };
  return {b(k % 256), 8, 0, 9, 30, b(1 + k / 256 % 28), b(1 + k / 7168 % 12), b(k / 86016)};
}

struct TRun {
  DWORD status = 0;
  std::string out, err;
};

TRun RunReport(const testsupport::TempDir& dir, const std::string& args) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::string outPath = dir.File("report.out"), errPath = dir.File("report.err");
  HANDLE out = ::CreateFileW(platform::win32::Wide(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                             &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = ::CreateFileW(platform::win32::Wide(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                             &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  std::wstring line = L"\"" + wintest::WindowsPath(HORALIND_REPORT) + L"\" " +
                      platform::win32::Wide(args);
  PROCESS_INFORMATION pi{};
  TRun run;
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    ::GetExitCodeProcess(pi.hProcess, &run.status);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
  } else {
    run.status = 1000;
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  const auto o = testsupport::ReadBytes(outPath), e = testsupport::ReadBytes(errPath);
  run.out.assign(o.begin(), o.end());
  run.err.assign(e.begin(), e.end());
  return run;
}

// The record numbers of a list, by the user and the date of each row.
std::vector<std::int64_t> Numbers(const std::string& list) {
  std::vector<std::int64_t> numbers;
  std::istringstream in(list);
  std::string row;
  std::getline(in, row);  // the heading
  while (std::getline(in, row)) {
    std::istringstream cells(row);
    std::int64_t nr = 0, user = 0;
    std::string date;
    if (!(cells >> nr >> user >> date) || date.size() != 10) break;
    const int day = std::stoi(date.substr(0, 2)), month = std::stoi(date.substr(3, 2));
    const int year = std::stoi(date.substr(6)) - 2000;
    numbers.push_back(user + 256 * (day - 1) + 7168 * (month - 1) + 86016 * year);
  }
  return numbers;
}

TEST(WindowsReportConcurrencyTest, DeletionsInASecondProcessGiveAWholeFileOrAMessage) {
  testsupport::TempDir dir;
  const std::string path = dir.File("ZEIT.TDB");
  std::vector<store::TTimeRecord> records;
  for (std::int64_t k = 0; k < kRecords; ++k) records.push_back(Tagged(k));
  testsupport::WriteBytes(path, testsupport::DatabaseBytes(records));

  int whole = 0, refused = 0;
  {
    wintest::TChild deleter({"deletions", "400", path});
    while (deleter.Running()) {
      const TRun run = RunReport(dir, "list \"" + path + "\"");
      if (run.status == 0) {
        const std::vector<std::int64_t> n = Numbers(run.out);
        ASSERT_FALSE(n.empty());
        // The records from some first one on to the last, each in its place.
        for (std::size_t i = 0; i < n.size(); ++i) ASSERT_EQ(n[i], n[0] + static_cast<std::int64_t>(i));
        EXPECT_EQ(n.back(), kRecords - 1);
        ++whole;
      } else {
        EXPECT_EQ(run.status, 2u) << run.err;
        EXPECT_TRUE(run.err.find("geändert") != std::string::npos ||
                    run.err.find("Löschung") != std::string::npos)
            << run.err;
        ++refused;
      }
    }
    EXPECT_EQ(deleter.Wait(), 0u);
  }
  EXPECT_GT(whole + refused, 1);
  const TRun after = RunReport(dir, "list \"" + path + "\"");
  ASSERT_EQ(after.status, 0u);
  EXPECT_EQ(Numbers(after.out).front(), 400);
  std::printf("reports during the deletions: %d whole, %d refused\n", whole, refused);
}

}  // namespace
