// SourceBytes: a reference-counted copy of a source file's bytes, kept beside
// the shown PNG image and handed to the PNG encoder and the web-export tool.
//
//   SourceBytes* bytes = image_bytes_create(file_size);   // count 1
//   read the file into image_bytes_data(bytes) ...
//   SourceBytes* mine = image_bytes_retain(bytes);        // count 2
//   image_bytes_release(mine);                            // count 1
//   image_bytes_release(bytes);                           // freed
//
// One heap block: the count, the size, then the bytes. The count changes only
// atomically, so the user-interface thread and a worker may retain and
// release the same block; the block is freed by whichever release takes the
// count from 1 to 0.
#pragma once

#include <atomic>
#include <cstdint>

struct SourceBytes {
    std::atomic<int32_t> count;
    uint64_t size;
    // size bytes follow the record in the same block
};

// A new block of size bytes (contents undefined) with count 1; null when size
// is 0 or the block cannot be allocated.
SourceBytes* image_bytes_create(uint64_t size);

// The first byte after the record.
inline uint8_t* image_bytes_data(SourceBytes* bytes)
{
    return reinterpret_cast<uint8_t*>(bytes + 1);
}

// Adds one reference; returns the same pointer. Null does nothing.
SourceBytes* image_bytes_retain(SourceBytes* bytes);

// Drops one reference and frees the block when it was the last. Null does
// nothing.
void image_bytes_release(SourceBytes* bytes);
