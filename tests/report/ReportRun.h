// Runs horalind-report as a process of its own and keeps what it wrote.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/Files.h"

namespace testsupport {

struct TReportRun {
  int status = -1;  // exit status; -1 when the program did not end normally
  std::string out, err;
};

inline std::string ReadText(const std::string& path) {
  const Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// The arguments follow the program name; the program runs in dir. Its
// output goes to stdoutPath when one is given; program is another copy of it;
// inChild runs in the child before the program starts (limits, stdin).
inline TReportRun RunReport(const TempDir& dir, const std::vector<std::string>& args,
                            const std::string& stdoutPath = "",
                            const std::string& program = HORALIND_REPORT,
                            const std::function<void()>& inChild = {}) {
  const std::string outPath = stdoutPath.empty() ? dir.File(".out") : stdoutPath;
  const std::string errPath = dir.File(".err");
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.Path().c_str()) != 0)
      _exit(126);
    if (inChild) inChild();
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  TReportRun run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  if (stdoutPath.empty()) run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

// The cells of one line of a text table: columns are set apart by two or
// more blanks.
inline std::vector<std::string> LineCells(const std::string& line) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < line.size();) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::size_t end = line.find("  ", i);
    if (end == std::string::npos) end = line.size();
    cells.push_back(line.substr(i, end - i));
    i = end;
  }
  return cells;
}

}  // namespace testsupport
