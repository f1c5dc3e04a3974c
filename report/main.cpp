/*
 * Hands the arguments and standard descriptors to report::Main, whose result becomes the exit
 * status.
 */
#include <unistd.h>

#include "report/Report.h"

int main(int argc, char** argv) {
  return report::Main(argc, argv, STDOUT_FILENO, STDERR_FILENO);
}
