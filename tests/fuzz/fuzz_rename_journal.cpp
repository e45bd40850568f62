// libFuzzer target of the batch-rename journal reader: the journal is read
// back at start-up from the data folder, where anything may have happened to
// it. A complete journal must encode back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "batch/batch_rename_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RenameItem* items = nullptr;
    uint32_t count = 0;
    const int kind = batch_rename_journal_decode(data, size, &items, &count);
    if (kind != RENAME_JOURNAL_COMPLETE) {
        if (items || count)
            std::abort();
        return 0;
    }
    size_t again_size = 0;
    uint8_t* again = batch_rename_journal_encode(items, count, &again_size);
    if (!again || again_size != size || std::memcmp(again, data, size) != 0)
        std::abort();
    std::free(again);
    batch_rename_free_items(items, count);
    return 0;
}
