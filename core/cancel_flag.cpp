/*
 * Holds the process-wide cancel flag; every read, raise or clear is a single atomic operation.
 */
#include "core/cancel_flag.h"

CancelFlag g_cancel{0};

std::int32_t ui_cancel_request() { return g_cancel.exchange(1); }

int ui_cancel_requested() { return g_cancel.load() != 0 ? 1 : 0; }

std::int32_t ui_cancel_clear() { return g_cancel.exchange(0); }

int util_flag_test(const CancelFlag* flag) { return flag && flag->load() != 0 ? 1 : 0; }
