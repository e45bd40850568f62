// libFuzzer target of the EXIF preview replacement: the input is a JPEG
// whose EXIF block is replaced by a fixed small preview. A refusal must
// leave the sink empty; a copy must carry exactly the new preview, keep
// every segment but the EXIF APP1, and keep every EXIF row outside the
// preview's IFD.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "metadata/meta_exif_thumb.h"
#include "metadata/meta_reader.h"
#include "tests/metadata/meta_edit_test_support.h"

namespace {

const Bytes& new_preview()
{
    static const Bytes preview = concat({Bytes{0xFF, 0xD8}, jpeg_segment(0xC0, {8, 0, 12, 0, 16, 1, 1, 0x11, 0}),
                                         Bytes{0xFF, 0xD9}});
    return preview;
}

std::vector<std::string> other_rows(const Bytes& jpeg)
{
    MetaList list = {};
    meta_read_container(&list, jpeg.data(), jpeg.size());
    std::vector<std::string> rows;
    for (uint64_t i = 0; i < list.row_count; ++i)
        if (std::strcmp(list.rows[i].area, "EXIF Vorschaubild") != 0)
            rows.push_back(std::string(list.rows[i].area) + "|" + list.rows[i].tag + "|" + list.rows[i].value);
    meta_list_free(&list);
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Bytes source(data, data + size);
    VectorSink sink;
    const MetaEditSink s = sink.sink();
    const Bytes& preview = new_preview();
    const int result = metaedit_replace_exif_thumbnail(source.data(), source.size(), preview.data(), preview.size(), &s);
    if (result != 1) {
        if (!sink.out.empty())
            std::abort();
        return 0;
    }
    uint64_t start = 0, end = 0;
    if (meta_find_exif_app1(sink.out.data(), sink.out.size(), &start, &end) != 1)
        std::abort();
    MetaExifThumbWalk walk;
    if (meta_find_exif_preview(sink.out.data() + start + 10, end - start - 10, &walk) != 1 ||
        walk.preview_length != preview.size() ||
        std::memcmp(sink.out.data() + start + 10 + walk.preview_offset, preview.data(), preview.size()) != 0)
        std::abort();
    if (other_rows(sink.out) != other_rows(source))
        std::abort();
    return 0;
}
