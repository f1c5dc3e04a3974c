#include <vector>

#include "platform/ReadOnly.h"
#include "platform/System.h"
#include "report/Report.h"

int main(int argc, char** argv) {
  // A reader that went away is a failed write, reported with status 2.
  platform::IgnoreBrokenPipe();
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  std::vector<const char*> argp;
  for (const std::string& a : args) argp.push_back(a.c_str());
  argp.push_back(nullptr);
  return report::Main(static_cast<int>(args.size()), argp.data(), platform::StandardOutput,
                      platform::StandardError);
}
