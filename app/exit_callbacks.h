// The exit-callback stack: up to 64 callbacks, run last-in first-out once on
// the way out of the process. After the run the stack stays closed.
#pragma once

typedef void (*AppExitCallback)(void);

enum { APP_EXIT_CALLBACK_MAX = 64 };

// 0 on success; -1 for a null callback, a full stack, or after the run.
int app_register_exit_callback(AppExitCallback fn);

// Runs the callbacks newest first. The lock is never held during a callback,
// so one may register another, which then still runs.
void app_run_exit_callbacks(void);
