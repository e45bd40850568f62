// libFuzzer target of the XMP keyword parser and the XMP row: positions stay
// inside the packet and in order, keywords are valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "metadata/meta_reader.h"
#include "metadata/meta_xmp.h"
#include "tests/fuzz/meta_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MetaStringSet set = {};
    XmpKeywordInfo info;
    const int ok = meta_parse_xmp(data, size, &set, &info);
    const int64_t n = static_cast<int64_t>(size);
    if (info.subject_start < -1 || info.subject_start > n || info.subject_end > n || info.rdf_end > n ||
        (info.subject_start >= 0 && info.subject_end <= info.subject_start) || (!ok && set.count != 0) ||
        set.count > META_MAX_STRING_SET || std::strlen(info.rdf_name) > 127)
        std::abort();
    for (uint32_t i = 0; i < set.count; ++i)
        if (!meta_is_valid_utf8(reinterpret_cast<const uint8_t*>(set.items[i]), std::strlen(set.items[i])))
            std::abort();
    meta_string_set_free(&set);
    MetaList list = {};
    meta_describe_block(&list, META_BLOCK_XMP, data, size);
    meta_fuzz_check_list(&list);
    return 0;
}
