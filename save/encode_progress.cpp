/*
 * Keeps one process-wide publisher in an atomic pointer. Setting swaps it, and publishing loads it
 * once and skips the call when it is null.
 */
#include "save/encode_progress.h"

#include <atomic>

namespace {

std::atomic<EncodeProgressPublisher> g_publisher{nullptr};

}  // namespace

EncodeProgressPublisher encode_progress_set_publisher(EncodeProgressPublisher publisher)
{
    return g_publisher.exchange(publisher);
}

void encode_progress_publish(uint32_t stage, uint32_t done, uint32_t total)
{
    const EncodeProgressPublisher publisher = g_publisher.load();
    if (publisher)
        publisher(stage, done, total);
}
