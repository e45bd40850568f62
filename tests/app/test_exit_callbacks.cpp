#include <gtest/gtest.h>

#include <vector>

#include "app/exit_callbacks.h"

namespace {

std::vector<int> g_calls;

template <int N>
void record() { g_calls.push_back(N); }

void registers_late() { g_calls.push_back(100); }

void registers_more()
{
    g_calls.push_back(200);
    // A callback may register another while the stack runs; it still runs.
    EXPECT_EQ(app_register_exit_callback(registers_late), 0);
}

void noop() {}

// The stack is process-wide and closes for good after one run, so the whole
// life cycle is one test.
TEST(ExitCallbacks, LifeCycle)
{
    EXPECT_EQ(app_register_exit_callback(nullptr), -1);

    ASSERT_EQ(app_register_exit_callback(record<1>), 0);
    ASSERT_EQ(app_register_exit_callback(registers_more), 0);
    ASSERT_EQ(app_register_exit_callback(record<3>), 0);
    for (int i = 3; i < APP_EXIT_CALLBACK_MAX; ++i)
        ASSERT_EQ(app_register_exit_callback(noop), 0) << i;
    EXPECT_EQ(app_register_exit_callback(noop), -1) << "the 65th registration must fail";

    app_run_exit_callbacks();
    EXPECT_EQ(g_calls, (std::vector<int>{3, 200, 100, 1}));

    EXPECT_EQ(app_register_exit_callback(noop), -1) << "registration after the run must fail";
    g_calls.clear();
    app_run_exit_callbacks();
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
