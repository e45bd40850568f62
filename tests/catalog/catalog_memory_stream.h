// A catalog stream over bytes in memory for tests and the fuzz target: reads
// from `bytes` at `offset`; writes append, and the write numbered
// `fail_write` (1 = first) fails, as a full disk would.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "catalog/catalog_store.h"

struct CatalogMemoryStream {
    std::vector<uint8_t> bytes;
    size_t offset = 0;
    int writes = 0;
    int fail_write = 0;
    CatalogStream stream{this, &read_call, &write_call};

    static size_t read_call(void* context, void* buffer, size_t size)
    {
        auto* self = static_cast<CatalogMemoryStream*>(context);
        size_t left = self->bytes.size() - self->offset;
        size_t n = size < left ? size : left;
        if (n)
            memcpy(buffer, self->bytes.data() + self->offset, n);
        self->offset += n;
        return n;
    }
    static bool write_call(void* context, const void* data, size_t size)
    {
        auto* self = static_cast<CatalogMemoryStream*>(context);
        if (++self->writes == self->fail_write)
            return false;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        self->bytes.insert(self->bytes.end(), p, p + size);
        return true;
    }
};
