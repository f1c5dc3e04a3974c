// The four commands; each returns the exit status.
#pragma once

#include "report/Pipeline.h"

namespace report {

int RunList(const TOptions& o, TOutput& out, const TMessages& msg);
int RunSummary(const TOptions& o, TOutput& out, const TMessages& msg);
int RunCsv(const TOptions& o, TOutput& out, const TMessages& msg);
int RunCheck(const TOptions& o, TOutput& out, const TMessages& msg);

}  // namespace report
