// libFuzzer target of the metadata reader: the RIFF walk of WebP files. The
// list's invariants are checked after every input (meta_fuzz_check.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "metadata/meta_reader.h"
#include "tests/fuzz/meta_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    MetaList list = {};
    list.container_kind = META_CONTAINER_WEBP;
    meta_read_riff(&list, data, size);
    meta_fuzz_check_list(&list);
    return 0;
}
