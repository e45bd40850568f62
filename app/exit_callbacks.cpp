#include "app/exit_callbacks.h"

#include <cstdint>
#include <mutex>

namespace {

struct ExitCallbackStack {
    std::mutex lock;
    AppExitCallback callbacks[APP_EXIT_CALLBACK_MAX];
    uint32_t count;
    uint32_t shutdown_begun;
};

ExitCallbackStack g_exit_callbacks;

}  // namespace

int app_register_exit_callback(AppExitCallback fn)
{
    if (!fn)
        return -1;
    std::lock_guard<std::mutex> hold(g_exit_callbacks.lock);
    if (g_exit_callbacks.shutdown_begun || g_exit_callbacks.count >= APP_EXIT_CALLBACK_MAX)
        return -1;
    g_exit_callbacks.callbacks[g_exit_callbacks.count++] = fn;
    return 0;
}

void app_run_exit_callbacks(void)
{
    for (;;) {
        AppExitCallback fn = nullptr;
        {
            std::lock_guard<std::mutex> hold(g_exit_callbacks.lock);
            if (g_exit_callbacks.count == 0) {
                // Closed under the same lock that saw the stack empty, so no
                // registration can slip in between and never run.
                g_exit_callbacks.shutdown_begun = 1;
                return;
            }
            fn = g_exit_callbacks.callbacks[--g_exit_callbacks.count];
        }
        fn();
    }
}
