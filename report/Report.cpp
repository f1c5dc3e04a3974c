/*
 * Turns one command line into one report run: the arguments are parsed first, help and version are
 * answered before the command is looked at, and otherwise the command's own function supplies the
 * exit status. Exceptions end here as a message and status 2.
 */
#include "report/Report.h"

#include <new>
#include <stdexcept>
#include <string>

#include "common/Version.h"
#include "report/Commands.h"

namespace report {

int Main(int argc, const char* const* argv, int outFd, int errFd) {
  const TMessages msg(errFd);
  try {
    TOptions o;
    try {
      o = ParseArguments(argc, argv);
    } catch (const TUsageError& e) {
      msg.Error(e.Text);
      msg.Error("Aufruf: horalind-report [OPTIONEN] BEFEHL DATEI...; mehr mit --help");
      return 2;
    }
    TOutput out(outFd);
    if (o.Help) {
      out.Put(HelpText());
      return FinishOutput(out, msg, 0);
    }
    if (o.Version) {
      out.Put(std::string(kProgram) + " " + common::kVersion + "\n");
      return FinishOutput(out, msg, 0);
    }
    switch (o.Command) {
      case TCommand::List: return RunList(o, out, msg);
      case TCommand::Summary: return RunSummary(o, out, msg);
      case TCommand::Csv: return RunCsv(o, out, msg);
      case TCommand::Check: return RunCheck(o, out, msg);
      // Leaves the switch and ends in the status 2 below, with no message from here.
      case TCommand::None: break;
    }
  } catch (const std::bad_alloc&) {
    msg.Error("nicht genug Speicher");
  } catch (const std::exception&) {
    msg.Error("interner Fehler");
  }
  return 2;
}

}  // namespace report
