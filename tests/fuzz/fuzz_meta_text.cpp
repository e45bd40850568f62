// libFuzzer target of the metadata reader: text conversion: first byte the
// encoding, the rest the text. The list's invariants are checked after every
// input (meta_fuzz_check.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/image_alloc.h"
#include "metadata/meta_reader.h"
#include "tests/fuzz/meta_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto encoding = static_cast<MetaTextEncoding>(data[0] % 6);
    char* text = meta_text_to_utf8(data + 1, size - 1, encoding);
    if (!text || std::strlen(text) > (size - 1) * 3 + 4 ||
        !meta_is_valid_utf8(reinterpret_cast<const uint8_t*>(text), std::strlen(text)))
        std::abort();
    image_free(text);
    MetaList list = {};
    meta_add_row(&list, "a", "t", "l", data + 1, size - 1, encoding);
    meta_fuzz_check_list(&list);
    return 0;
}
