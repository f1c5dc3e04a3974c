// libFuzzer target: any bytes as a database file, read by every command of
// horalind-report with options taken from the first bytes. Built with the
// address and undefined-behaviour sanitizers, so an overrun or an overflow
// stops the run.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/Report.h"

namespace {

struct TPlace {
  std::string file;
  int devNull = -1;
  TPlace() {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/horalind-fuzz-XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) abort();
    close(fd);
    file = tmpl;
    devNull = open("/dev/null", O_WRONLY);
  }
  ~TPlace() { unlink(file.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TPlace place;
  if (size < 2) return 0;
  const std::string pivot = std::to_string(data[0] % 101);
  const std::string user = std::to_string(data[1]);
  data += 2;
  size -= 2;
  const int fd = open(place.file.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  close(fd);
  const std::vector<std::vector<std::string>> calls = {
      {"list"},
      {"list", "--user", user, "--from", "01.01.1990", "--to", "2050-12-31"},
      {"summary"},
      {"summary", "--per", "day"},
      {"summary", "--per", "week", "--user", user},
      {"summary", "--per", "month", "--from", "2000-02-29"},
      {"csv"},
      {"csv", "--format", "json"},
      {"check"},
  };
  for (const auto& call : calls) {
    std::vector<std::string> args{"horalind-report", "--century-pivot", pivot};
    args.insert(args.end(), call.begin(), call.end());
    args.push_back(place.file);
    // Twice, the second time beside itself: totals across files.
    if (call[0] == "summary") args.push_back(place.file);
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    report::Main(static_cast<int>(argv.size()), argv.data(), place.devNull, place.devNull);
  }
  return 0;
}
