/*
 * Recognises a self-test switch on the command line. The clean test logs and marks a clean exit
 * with code 0; the crash test logs and raises APP_SELFTEST_EXCEPTION as noncontinuable.
 */
#include "app/selftest.h"

#include <windows.h>
#include <shellapi.h>

#include "app/app_modes.h"
#include "diag/diag.h"

int diag_run_selftest(void)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const AppSelftest kind = app_selftest_kind(argc, argv);
    // Freed before the switch because only the kind is needed from here on.
    if (argv)
        LocalFree(argv);

    switch (kind) {
    case APP_SELFTEST_CLEAN:
        diag_log_action("intentional-clean-selftest", nullptr, 0);
        diag_mark_clean_exit(0);
        return 0;
    case APP_SELFTEST_CRASH:
        diag_log_action("intentional-crash-selftest", L"SELFTEST - no real video file", APP_SELFTEST_EXCEPTION);
        RaiseException(APP_SELFTEST_EXCEPTION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        return 94;
    default:
        return -1;
    }
}
