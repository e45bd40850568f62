// The diagnostics block and the monitor child come with the crash reporter.
// Until then no diagnostics run: no process is the monitor child, there is no
// block to log into or to mark.
#include "diag/diag.h"

int diag_monitor_main(void) { return -1; }
void diag_start(void) {}
void diag_log_action(const char*, const wchar_t*, uint32_t) {}
void diag_mark_clean_exit(uint32_t) {}
