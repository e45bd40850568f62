/*
 * Turns a count and an element size into a byte count that one object can span, then takes the
 * block from the C heap. checked_bytes is the single gate both allocators pass, so a zero, a
 * product overflowing 64 bits or one above PTRDIFF_MAX answers null before malloc or calloc is
 * reached.
 */
#include "image/image_alloc.h"

#include <cstddef>
#include <cstdlib>

namespace {

// Largest block we hand out: pointer differences inside one object must be
// representable, so nothing beyond PTRDIFF_MAX.
bool checked_bytes(uint64_t count, uint64_t size, size_t* bytes)
{
    uint64_t total = 0;
    if (count == 0 || size == 0 || !image_size_mul(count, size, &total))
        return false;
    if (total > static_cast<uint64_t>(PTRDIFF_MAX))
        return false;
    *bytes = static_cast<size_t>(total);
    return true;
}

}  // namespace

bool image_size_mul(uint64_t a, uint64_t b, uint64_t* out)
{
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return false;
    *out = product;
    return true;
}

void* image_alloc_array(uint64_t count, uint64_t size)
{
    size_t bytes = 0;
    if (!checked_bytes(count, size, &bytes))
        return nullptr;
    return std::malloc(bytes);
}

void* image_alloc_array_zeroed(uint64_t count, uint64_t size)
{
    size_t bytes = 0;
    if (!checked_bytes(count, size, &bytes))
        return nullptr;
    // The product is already checked, so calloc gets it as one element of that many bytes.
    return std::calloc(1, bytes);
}

void image_free(void* block)
{
    std::free(block);
}
