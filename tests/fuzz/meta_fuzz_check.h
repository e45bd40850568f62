// Shared by the metadata fuzz targets: the invariants every MetaList keeps
// whatever the input. A breach aborts, which libFuzzer reports as a finding.
#pragma once

#include <cstdlib>
#include <cstring>

#include "metadata/meta_list.h"

inline void meta_fuzz_check_list(MetaList* list)
{
    if (list->row_count > META_MAX_ROWS || list->text_bytes > META_MAX_TEXT_BYTES)
        std::abort();
    uint64_t sum = 0;
    for (uint64_t i = 0; i < list->row_count; ++i) {
        const char* v = list->rows[i].value;
        const uint64_t n = v ? std::strlen(v) : 0;
        if (!v || n > META_MAX_VALUE_BYTES || !meta_is_valid_utf8(reinterpret_cast<const uint8_t*>(v), n))
            std::abort();
        sum += n + 1;
    }
    if (sum != list->text_bytes || list->problem_count < 0)
        std::abort();
    if (list->comment_length > META_MAX_TEXT_BYTES || list->iptc_raw_length > META_MAX_BLOCK_BYTES)
        std::abort();
    meta_list_free(list);
}
