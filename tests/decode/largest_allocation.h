// The largest single heap block that a piece of code asks for, seen through
// AddressSanitizer's allocation hooks (the native lane). Builds without
// AddressSanitizer (the Windows lane) cannot see it; there the answer is
// "unknown" and a test checks only what the code returned.
//
//   uint64_t largest = 0;
//   if (largest_allocation_during([&] { decode(file); }, &largest)) {
//       EXPECT_LT(largest, 1u << 20);
//   }
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELISK_TEST_SEES_ALLOCATIONS 1
#endif
#endif
#if !defined(VELISK_TEST_SEES_ALLOCATIONS) && defined(__SANITIZE_ADDRESS__)
#define VELISK_TEST_SEES_ALLOCATIONS 1
#endif

#ifdef VELISK_TEST_SEES_ALLOCATIONS
#include <sanitizer/allocator_interface.h>

inline std::atomic<bool> g_allocation_watch_on{false};
inline std::atomic<uint64_t> g_allocation_watch_largest{0};

inline void allocation_watch_malloc(const volatile void*, size_t size)
{
    if (!g_allocation_watch_on.load(std::memory_order_relaxed))
        return;
    uint64_t seen = g_allocation_watch_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_allocation_watch_largest.compare_exchange_weak(seen, size))
        ;
}

inline void allocation_watch_free(const volatile void*) {}
#endif

// Runs `code`; true with *largest set when the build can see allocations.
template <typename Code>
bool largest_allocation_during(Code code, uint64_t* largest)
{
    *largest = 0;
#ifdef VELISK_TEST_SEES_ALLOCATIONS
    // The hooks stay installed for the rest of the program (they cannot be
    // removed) and only count while a watch runs.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(allocation_watch_malloc, allocation_watch_free) != 0;
    g_allocation_watch_largest = 0;
    g_allocation_watch_on = true;
    code();
    g_allocation_watch_on = false;
    *largest = g_allocation_watch_largest;
    return installed;
#else
    code();
    return false;
#endif
}
