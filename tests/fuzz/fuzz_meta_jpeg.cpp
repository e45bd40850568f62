// libFuzzer target of the metadata reader: the JPEG segment walk with ICC
// reassembly, COM, EXIF, XMP and APP13. The list's invariants are checked
// after every input (meta_fuzz_check.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "metadata/meta_reader.h"
#include "tests/fuzz/meta_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MetaList list = {};
    list.container_kind = META_CONTAINER_JPEG;
    meta_list_jpeg_segments(&list, data, size);
    meta_fuzz_check_list(&list);
    uint64_t start = 0, end = 0;
    if (meta_find_exif_app1(data, size, &start, &end) == 1 && (start >= end || end > size || data[start] != 0xFF))
        std::abort();
    return 0;
}
