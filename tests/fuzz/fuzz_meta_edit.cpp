// libFuzzer target of the JPEG metadata editor's rewrite: the first byte
// chooses the edit (comment set or emptied, keywords, a caption with a
// character outside ASCII), the rest is the source file. A refusal must
// leave the sink empty; a copy must keep every other segment identical and
// in order and read back the comment and the IPTC values written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "metadata/meta_jpeg_edit.h"
#include "metadata/meta_reader.h"
#include "tests/metadata/meta_edit_test_support.h"

namespace {

std::string text_of(const char* text, uint64_t length)
{
    return text ? std::string(text, length) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    const Bytes source(data + 1, data + size);
    EditFields fields;
    if (choice & 1)
        fields.changes.push_back({0, (choice & 2) ? "" : "Kommentar"});
    if (choice & 4)
        fields.changes.push_back({5, "Eins\r\nZwei"});
    if (choice & 8)
        fields.changes.push_back({20, "Preis 5 \xE2\x82\xAC"});
    VectorSink sink;
    const int result = rewrite(source, fields, &sink);
    if (result != METAEDIT_OK) {
        if (!sink.out.empty())
            std::abort();
        return 0;
    }
    if (untouched_pieces(sink.out) != untouched_pieces(source))
        std::abort();
    MetaList list = {};
    meta_read_container(&list, sink.out.data(), sink.out.size());
    if ((choice & 1) && text_of(list.comment_text, list.comment_length) != ((choice & 2) ? "" : "Kommentar"))
        std::abort();
    if ((choice & 4) && text_of(list.iptc_texts[4], list.iptc_lengths[4]) != "Eins\r\nZwei")
        std::abort();
    if ((choice & 8) && text_of(list.iptc_texts[19], list.iptc_lengths[19]) != "Preis 5 \xE2\x82\xAC")
        std::abort();
    meta_list_free(&list);
    return 0;
}
