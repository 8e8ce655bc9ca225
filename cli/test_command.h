#pragma once
// vc0706-cli test: the module test bench on the ports named (or every listed
// one, or the default port), its lines or JSON objects on standard output, and
// the JUnit report and report directory written as each module ends.

#include "cli/cli_arguments.h"

// The exit status: 0 every module passed, 1 a step failed or a module could
// not be tested, 2 a plan or report that cannot be used, 130 interrupted.
int RunModuleTestCommand(const TCliArguments& arguments);
