// The keyword scan's JPEG walk over any bytes (the first two standing for
// the FF D8 the scan has checked): it ends, reads nothing past the input,
// and every keyword it returns is valid UTF-8 that becomes UTF-16 or is
// skipped for its length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catalog/catalog_keywords.h"

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    uint64_t position;
};

size_t read(void* context, void* buffer, size_t size)
{
    Source* s = static_cast<Source*>(context);
    if (s->position >= s->size)
        return 0;
    const size_t n = size < s->size - s->position ? size : static_cast<size_t>(s->size - s->position);
    std::memcpy(buffer, s->data + s->position, n);
    s->position += n;
    return n;
}

bool skip(void* context, uint64_t count)
{
    static_cast<Source*>(context)->position += count;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Source s = {data, size, 2};
    const CatalogByteSource source = {&s, &read, &skip};
    MetaStringSet keywords = {};
    CatalogXmpOutcome outcome = CATALOG_XMP_NONE;
    if (catalog_jpeg_read_keywords(&source, &keywords, &outcome)) {
        CatalogWideList wide = {};
        for (uint32_t i = 0; i < keywords.count; ++i) {
            if (!catalog_wide_list_add(&wide, keywords.items[i]))
                std::abort();
        }
        if (keywords.count && outcome != CATALOG_XMP_SUBJECT)
            std::abort();
        catalog_free_wide_list(&wide);
    }
    meta_string_set_free(&keywords);
    return 0;
}
