// The crash self-tests of the command line.
#pragma once

// -1 unless the command line is exactly the program and one self-test switch;
// else the exit code ("--vl-crash-clean-selftest" → 0). The crash self-test
// raises 0xE0564C01 and only returns (94) if the raise ever came back.
int diag_run_selftest(void);

enum : unsigned long { APP_SELFTEST_EXCEPTION = 0xE0564C01UL };
