// horalind-report: lists, totals, spreadsheet export and a check of
// database files, all read-only.
#pragma once

namespace report {

// Runs the program on its arguments, writing the result to outFd and
// messages to errFd. Returns the exit status: 0, 1 when check found
// something, 2 for a wrong call or a file that cannot be read.
int Main(int argc, const char* const* argv, int outFd, int errFd);

}  // namespace report
