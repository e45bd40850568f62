// libFuzzer target of the metadata reader: one EXIF block through the block
// describer. The list's invariants are checked after every input
// (meta_fuzz_check.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "metadata/meta_reader.h"
#include "tests/fuzz/meta_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MetaList list = {};
    list.container_kind = META_CONTAINER_JPEG;
    meta_describe_block(&list, META_BLOCK_EXIF, data, size);
    meta_fuzz_check_list(&list);
    return 0;
}
