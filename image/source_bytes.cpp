/*
 * Allocates, counts and frees SourceBytes blocks. The record and its bytes come from one
 * image_alloc_array call, the atomic count is built in place with placement new, and the last
 * release destroys the count before image_free.
 */
#include "image/source_bytes.h"

#include <new>

#include "image/image_alloc.h"

static_assert(sizeof(SourceBytes) % alignof(SourceBytes) == 0);

SourceBytes* image_bytes_create(uint64_t size)
{
    // Rejects a size whose record-plus-data total would wrap.
    if (size == 0 || size > UINT64_MAX - sizeof(SourceBytes))
        return nullptr;
    void* block = image_alloc_array(1, sizeof(SourceBytes) + size);
    if (!block)
        return nullptr;
    SourceBytes* bytes = static_cast<SourceBytes*>(block);
    new (&bytes->count) std::atomic<int32_t>(1);
    bytes->size = size;
    return bytes;
}

SourceBytes* image_bytes_retain(SourceBytes* bytes)
{
    if (bytes)
        bytes->count.fetch_add(1, std::memory_order_relaxed);
    return bytes;
}

void image_bytes_release(SourceBytes* bytes)
{
    if (!bytes)
        return;
    // acq_rel: the thread that frees the block must see every write other
    // holders made before their release.
    if (bytes->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        bytes->count.~atomic();
        image_free(bytes);
    }
}
