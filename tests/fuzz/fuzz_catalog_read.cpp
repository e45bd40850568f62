// The catalog reader over any bytes: a refused file leaves the catalog in
// memory untouched; an accepted one writes back byte for byte identical, and
// every entry and tag is found again under its own name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "catalog/catalog_store.h"
#include "tests/catalog/catalog_memory_stream.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Catalog catalog{};
    check(catalog_find_entry(&catalog, L"C:\\held.jpg", true) == 0);
    CatalogMemoryStream in;
    in.bytes.assign(data, data + size);
    if (!catalog_read_stream(&in.stream, &catalog)) {
        check(catalog.entry_count == 1 && catalog.tag_count == 0 &&
              catalog_find_entry(&catalog, L"c:\\HELD.jpg", false) == 0);
        catalog_clear(&catalog);
        return 0;
    }
    CatalogMemoryStream out;
    check(catalog_write_stream(&out.stream, &catalog));
    check(out.bytes == in.bytes);
    for (uint32_t i = 0; i < catalog.entry_count; ++i)
        check(catalog_find_entry(&catalog, catalog.entries[i].path, false) == static_cast<int32_t>(i));
    for (uint32_t i = 0; i < catalog.tag_count; ++i)
        check(catalog_find_tag(&catalog, catalog.tags[i].name, catalog.tags[i].kind, false) == static_cast<int32_t>(i));
    catalog_clear(&catalog);
    return 0;
}
