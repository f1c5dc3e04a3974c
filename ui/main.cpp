/*
 * Hands the command line to RunHoralind and returns its result as exit code.
 */
#include "ui/Horalind.h"

int main(int argc, char** argv) { return RunHoralind(argc, argv); }
