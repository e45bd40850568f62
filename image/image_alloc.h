// The one checked allocation for pixel buffers and other blocks whose size
// comes from a count (often read from a file) times an element size.
//
//   uint8_t* rows = static_cast<uint8_t*>(image_alloc_array(height, row_bytes));
//   if (!rows) ... fail ...
//   image_free(rows);
//
// The product is formed in 64 bits and checked before anything is allocated:
// a zero count, a zero size, a product that overflows 64 bits or exceeds
// what one object may span answers null. Blocks come from the C heap and go
// back through image_free.
#pragma once

#include <cstdint>

// a x b into *out; false (and *out untouched) when the product overflows.
bool image_size_mul(uint64_t a, uint64_t b, uint64_t* out);

// count x size bytes, contents undefined; null on any failure.
void* image_alloc_array(uint64_t count, uint64_t size);

// count x size bytes, all zero; null on any failure.
void* image_alloc_array_zeroed(uint64_t count, uint64_t size);

// Frees a block of image_alloc_array(_zeroed). Null is allowed.
void image_free(void* block);
