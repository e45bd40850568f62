// The thumbnail cache's entry reader over any bytes: an accepted entry
// always describes a bitmap whose every row byte and palette entry lie in
// the memory it points at, and a raw entry made again from the view is
// byte-identical to the raw form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "thumbs/thumbcache_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    ThumbCacheEntryView view;
    if (!thumbcache_entry_read(bytes, size, &view))
        return 0;
    if (view.width < 1 || view.width > 200 || view.height < 1 || view.height > 200 ||
        (view.bits != 8 && view.bits != 32) || view.stride != ((view.width * view.bits + 31) / 32) * 4)
        std::abort();
    // Touch every byte the view claims (ASan reports any overreach).
    unsigned sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(view.stride) * view.height; ++i)
        sum += view.rows[i];
    if (view.palette)
        for (size_t i = 0; i < 1024; ++i)
            sum += view.palette[i];
    uint32_t length = 0;
    uint8_t* again =
        thumbcache_entry_make_raw(view.width, view.height, view.bits, view.palette, view.rows, view.stride, &length);
    if (!again)
        std::abort();
    if (!view.owned && (length != size || std::memcmp(again, bytes, size) != 0))
        std::abort();
    thumbcache_entry_free(again);
    thumbcache_entry_release(&view);
    return static_cast<int>(sum & 0);
}
