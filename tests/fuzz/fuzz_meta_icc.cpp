// libFuzzer target of the metadata reader: one ICC profile. The list's
// invariants are checked after every input (meta_fuzz_check.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "metadata/meta_reader.h"
#include "tests/fuzz/meta_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MetaList list = {};
    meta_describe_block(&list, META_BLOCK_ICC, data, size);
    meta_fuzz_check_list(&list);
    return 0;
}
