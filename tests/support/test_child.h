// Tests that need several processes start this test program again, running
// one named test as the child; what the child is to do travels in
// environment variables set for it alone.
#pragma once
#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct TestChild {
    PROCESS_INFORMATION process = {};
    TestChild() = default;
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;
    // A child still running is killed; the handles are closed.
    ~TestChild();
    // Ends the child at once and waits until it has gone.
    void kill();
    // The exit code, or 999 when it did not end within `ms`.
    DWORD wait_exit(DWORD ms = 60000);
};

// Starts this program with --gtest_filter=`test`, the variables of `env`
// set for the child (and cleared here again afterwards).
bool test_child_start(TestChild* child, const wchar_t* test,
                      std::initializer_list<std::pair<const wchar_t*, std::wstring>> env);

// The numbers on the whole lines of a report file a child appends to (a
// line still being written is not counted).
std::vector<uint32_t> test_reported_numbers(const std::wstring& path);
