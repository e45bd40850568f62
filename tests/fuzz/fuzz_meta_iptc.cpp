// libFuzzer target of the metadata reader: one IPTC-IIM block. The list's
// invariants are checked after every input (meta_fuzz_check.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "metadata/meta_reader.h"
#include "tests/fuzz/meta_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MetaList list = {};
    meta_dump_iptc(&list, data, size);
    for (const char* text : list.iptc_texts)
        if (text && !meta_is_valid_utf8(reinterpret_cast<const uint8_t*>(text), std::strlen(text)))
            std::abort();
    meta_fuzz_check_list(&list);
    return 0;
}
