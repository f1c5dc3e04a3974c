// Runs store_writer processes at once on one file and checks the result.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "SaveTags.h"
#include "support/Files.h"

namespace sharedtest {

struct TWriterRun {
  TCheck check;
  std::vector<int> exitCodes;  // per writer; -1 when it did not end normally
  long busy = 0;               // attempts the sharing lock refused
};

// One writer per entry of paths (each may name the file through another
// mount), all released at the same moment, each saving `saves` records.
// Outputs go to files in outDir.
inline TWriterRun RunWriters(const std::string& file, const std::vector<std::string>& paths,
                             long saves, const std::string& outDir) {
  int go[2];
  if (::pipe(go) != 0) throw std::runtime_error("pipe");
  std::vector<pid_t> pids;
  std::vector<std::string> outputs;
  for (std::size_t w = 0; w < paths.size(); ++w) {
    outputs.push_back(outDir + "/writer" + std::to_string(w) + ".out");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      ::close(go[1]);
      const int out = ::open(outputs.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(127);
      const std::string id = std::to_string(w), n = std::to_string(saves), fd = std::to_string(go[0]);
      ::execl(STORE_WRITER, "store_writer", "save", paths[w].c_str(), id.c_str(), n.c_str(),
              fd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // the start signal
  TWriterRun run;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCodes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  std::map<int, std::vector<std::uint32_t>> reported;
  for (std::size_t w = 0; w < outputs.size(); ++w) {
    reported[static_cast<int>(w)] = ReportedSaves(outputs[w]);
    std::ifstream in(outputs[w]);
    std::string word, n;
    while (in >> word >> n) run.busy += word == "busy";
  }
  run.check = CheckFile(testsupport::ReadBytes(file), reported);
  return run;
}

}  // namespace sharedtest
