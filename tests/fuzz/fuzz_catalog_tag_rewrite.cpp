// The tag writer over any bytes: it refuses, answers "already so" with no
// byte written, or writes exactly the original with its XMP APP1 replaced
// (or one inserted before SOS) whose packet is XML text and lists the old
// keywords with the tag added or removed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/catalog_tag_rewrite.h"
#include "metadata/meta_xml_text.h"
#include "metadata/meta_xmp.h"
#include "tests/catalog/catalog_tag_test_support.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<std::string> keywords_of(const uint8_t* packet, size_t length, bool* ok)
{
    MetaStringSet set = {};
    XmpKeywordInfo info;
    *ok = meta_parse_xmp(packet, length, &set, &info) == 1;
    std::vector<std::string> words;
    for (uint32_t i = 0; *ok && i < set.count; ++i)
        words.emplace_back(set.items[i]);
    meta_string_set_free(&set);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const kTags[] = {"Urlaub", "a<b&c", "\xC3\xA4pfel", "x"};
    const std::string tag = kTags[data[0] & 3];
    const int add = (data[0] >> 2) & 1;
    const Bytes jpeg(data + 1, data + size);
    MemoryReader memory{&jpeg};
    const CatalogTagReader reader = memory.reader();
    CatalogTagPlan plan = {};
    const int result =
        catalog_tag_rewrite_plan(&reader, reinterpret_cast<const uint8_t*>(tag.data()), tag.size(), add, &plan);
    if (result != CATALOG_TAG_READY) {
        check(plan.head == nullptr && plan.packet.bytes == nullptr);
        catalog_tag_plan_free(&plan);
        return 0;
    }
    VectorSink sink;
    const MetaEditSink s = sink.sink();
    const uint64_t cut_start = plan.cut_start, cut_end = plan.cut_end;
    const Bytes packet(plan.packet.bytes, plan.packet.bytes + plan.packet.length);
    const int written = catalog_tag_rewrite_write(&plan, &reader, &s);
    catalog_tag_plan_free(&plan);
    if (!written)
        return 0;
    // Exactly the original around the new segment.
    check(cut_start <= cut_end && cut_end <= jpeg.size() && packet.size() <= CATALOG_TAG_PACKET_MAX);
    Bytes expected(jpeg.begin(), jpeg.begin() + static_cast<long>(cut_start));
    const Bytes app1 = xmp_app1(std::string(packet.begin(), packet.end()));
    expected.insert(expected.end(), app1.begin(), app1.end());
    expected.insert(expected.end(), jpeg.begin() + static_cast<long>(cut_end), jpeg.end());
    check(sink.out == expected);
    check(metaedit_is_xml_text(packet.data(), packet.size()) == 1);
    // The keywords: the old ones (from the old packet or none) with the tag
    // added, or without every one equal to it.
    std::vector<std::string> old;
    if (cut_end > cut_start) {
        bool ok = false;
        old = keywords_of(jpeg.data() + cut_start + 4 + 29, static_cast<size_t>(cut_end - cut_start - 4 - 29), &ok);
        check(ok);
    }
    std::vector<std::string> want;
    for (const std::string& k : old) {
        const bool equal = catalog_tag_keyword_equal(k.data(), k.size(), tag.data(), tag.size());
        check(!(add && equal));
        if (!equal || add)
            want.push_back(k);
    }
    if (add)
        want.push_back(tag);
    bool ok = false;
    check(keywords_of(packet.data(), packet.size(), &ok) == want && ok);
    return 0;
}
