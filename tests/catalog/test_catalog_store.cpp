// The catalog in memory and its file: the exact bytes, the reader that takes
// a file only when every byte is right, the limits that keep saved files
// readable, tags with removal marks, the search and renames.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "catalog/catalog_store.h"
#include "tests/catalog/catalog_memory_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds catalog files by hand; finish() appends the right checksum.
struct FileBuilder {
    // The file bytes built so far; every writer below appends to this vector in file order, so
    // call order is byte order.
    Bytes b;
    // Appends v least significant byte first, so u32(2) appends 02 00 00 00.
    FileBuilder& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Low 32 bits first, then the high 32, giving eight bytes in the same low-first order as u32.
    FileBuilder& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    // Writes a 32-bit count of UTF-16 units, not bytes, then each unit low byte first, with no
    // terminator; u"" is just four zero bytes.
    FileBuilder& str(const std::u16string& s)
    {
        u32(static_cast<uint32_t>(s.size()));
        for (char16_t c : s) {
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
        }
        return *this;
    }
    // Magic, format version 2, then the tag and entry counts; the records appended afterwards must
    // agree with these counts for the reader to take the file.
    FileBuilder& header(uint32_t tags, uint32_t entries) { return u32(CATALOG_MAGIC).u32(2).u32(tags).u32(entries); }
    // The rows below use kind 0 for a tag and kind 1 for an album.
    FileBuilder& tag(uint32_t kind, const std::u16string& name) { return u32(kind).str(name); }
    FileBuilder& entry(const std::u16string& path, std::vector<uint32_t> refs)
    {
        // Path, two fixed 64-bit values, the reference count, then each 32-bit reference as a tag
        // index, with the top bit used as the removal mark in the rows below.
        str(path).u64(1234).u64(5678).u32(static_cast<uint32_t>(refs.size()));
        for (uint32_t r : refs)
            u32(r);
        return *this;
    }
    Bytes finish()
    {
        // Each byte is xor-ed into the running value, which is then multiplied modulo 2^64; the
        // result goes on as the last eight bytes, so every crafted file passes the checksum and
        // only its content decides.
        uint64_t sum = CATALOG_CHECKSUM_START;
        for (uint8_t byte : b)
            sum = (sum ^ byte) * 0x100000001b3ull;
        u64(sum);
        return b;
    }
};

// Feeds the bytes to the reader through an in-memory stream and returns the reader's verdict.
bool read_bytes(const Bytes& bytes, Catalog* catalog)
{
    CatalogMemoryStream s;
    s.bytes = bytes;
    return catalog_read_stream(&s.stream, catalog);
}

Bytes write_bytes(const Catalog* catalog)
{
    CatalogMemoryStream s;
    // A failed save is flagged as a test failure here, but whatever bytes were written are still
    // returned.
    EXPECT_TRUE(catalog_write_stream(&s.stream, catalog));
    return s.bytes;
}

// A catalog with a tag, an album, a removal mark, non-Latin and markup
// letters, and sizes and times using all 64 bits.
void fill_sample(Catalog* c)
{
    // New names get the next free index, so these three become 0, 1 and 2; the round-trip test
    // relies on the Tokyo tag being index 2.
    int32_t urlaub = catalog_find_tag(c, L"Urlaub <&>", CATALOG_KIND_TAG, true);
    int32_t album = catalog_find_tag(c, L"Ferien", CATALOG_KIND_ALBUM, true);
    int32_t tokyo = catalog_find_tag(c, L"\u6771\u4eac", CATALOG_KIND_TAG, true);
    int32_t a = catalog_find_entry(c, L"C:\\Bilder\\a.jpg", true);
    // The "@:" drive form and the Ä let the round trip show that letter case is folded beyond
    // ASCII after a read.
    int32_t b = catalog_find_entry(c, L"@:\\Fotos\\\u00c4pfel.png", true);
    ASSERT_TRUE(urlaub >= 0 && album >= 0 && tokyo >= 0 && a >= 0 && b >= 0);
    ASSERT_TRUE(catalog_set_tag(c, a, urlaub, true));
    ASSERT_TRUE(catalog_set_tag(c, a, album, true));
    // Removing a tag the entry never had stores a removal mark rather than nothing, as the tag
    // steps further down show.
    ASSERT_TRUE(catalog_set_tag(c, b, tokyo, false));
    // Both values have a nonzero top byte, so a writer or reader that kept only 32 bits would
    // change them.
    c->entries[a].file_size = 0x8877665544332211ull;
    c->entries[a].write_time = 0x01d9ffeeddccbbaaull;
}

TEST(CatalogFile, EmptyCatalogIsTheTwentyFourByteFile)
{
    Catalog c{};
    // Sixteen header bytes (magic, version 2, zero tags, zero entries) followed by the eight
    // checksum bytes.
    const Bytes expected = {0x43, 0x54, 0x41, 0x31, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0x6A, 0x59, 0xEA, 0xB5, 0x03, 0x1C, 0xE8, 0x3F};
    EXPECT_EQ(write_bytes(&c), expected);
    Catalog read{};
    // The target gets an entry first so the test shows that a read replaces what was there instead
    // of adding to it.
    ASSERT_TRUE(catalog_find_entry(&read, L"C:\\x.jpg", true) == 0);
    EXPECT_TRUE(read_bytes(expected, &read));
    EXPECT_EQ(read.entry_count, 0u);
    EXPECT_EQ(read.tag_count, 0u);
    // The old path is gone from the lookup as well as from the counts.
    EXPECT_EQ(catalog_find_entry(&read, L"C:\\x.jpg", false), -1);
    catalog_clear(&read);
}

TEST(CatalogFile, SampleRoundTripsByteForByte)
{
    Catalog c{};
    fill_sample(&c);
    // Writing what was read must give the same bytes, so every field survives the trip in the
    // order it was saved.
    Bytes first = write_bytes(&c);
    Catalog read{};
    ASSERT_TRUE(read_bytes(first, &read));
    EXPECT_EQ(write_bytes(&read), first);
    // The path differs from the stored one in the case of ASCII letters and of Ä/ä, yet the lookup
    // rebuilt by the read still finds it.
    EXPECT_EQ(catalog_find_entry(&read, L"@:\\FOTOS\\\u00e4pfel.png", false), 1);
    // The stored reference is the tag index with the removal bit set, and that value survives the
    // file.
    EXPECT_TRUE(catalog_entry_has_tag(&read, 1, 2 | CATALOG_REMOVED));
    EXPECT_EQ(read.entries[0].file_size, 0x8877665544332211ull);
    EXPECT_EQ(read.entries[0].write_time, 0x01d9ffeeddccbbaaull);
    catalog_clear(&read);
    catalog_clear(&c);
}

// Every torn, flipped or extended file is refused and leaves the catalog in
// memory exactly as it was.
TEST(CatalogFile, AnyDamageIsRefusedAndChangesNothing)
{
    Catalog c{};
    fill_sample(&c);
    // held is the copy every damaged read below targets; its state must never change.
    const Bytes good = write_bytes(&c);
    Catalog held{};
    ASSERT_TRUE(read_bytes(good, &held));
    // For each position: three byte flips plus a cut to that length (position 0 is the empty
    // file), so 4 × size reads, each of which must be refused.
    for (size_t i = 0; i < good.size(); ++i) {
        for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
            Bytes bad = good;
            bad[i] ^= mask;
            // ASSERT ends the test at the first damaged file accepted, naming the byte and mask.
            ASSERT_FALSE(read_bytes(bad, &held)) << "byte " << i << " mask " << int(mask);
        }
        ASSERT_FALSE(read_bytes(Bytes(good.begin(), good.begin() + i), &held)) << "cut at " << i;
    }
    // A valid file with one extra byte after the checksum is also refused, so the reader requires
    // the data to end exactly at the checksum.
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_FALSE(read_bytes(longer, &held));
    // After every refused read held still writes the original bytes, proving no failed read
    // touched it.
    EXPECT_EQ(write_bytes(&held), good);
    catalog_clear(&held);
    catalog_clear(&c);
}

TEST(CatalogFile, CraftedFilesWithRightChecksums)
{
    // 255 units is the longest tag name accepted and 256 the first refused.
    const std::u16string n255(255, u'x'), n256(256, u'x');
    struct Row {
        const char* what;
        Bytes file;
        bool accepted;
    };
    // Every file carries a correct checksum, so each verdict rests on the rule its row names: tag
    // names must be unique ignoring case within a kind but may repeat across kinds, references
    // must be below the tag count, the removal mark is allowed only on a tag, paths must be
    // nonempty and unique ignoring case, and counts must match the records that follow.
    const Row rows[] = {
        {"tag and album of one name", FileBuilder().header(2, 1).tag(0, u"A").tag(1, u"a").entry(u"C:\\p", {0, 1}).finish(), true},
        {"name of 255 units", FileBuilder().header(1, 0).tag(0, n255).finish(), true},
        {"name of 256 units", FileBuilder().header(1, 0).tag(0, n256).finish(), false},
        {"empty name", FileBuilder().header(1, 0).tag(0, u"").finish(), false},
        {"two tags equal but for case", FileBuilder().header(2, 0).tag(0, u"Rom").tag(0, u"ROM").finish(), false},
        {"kind 2", FileBuilder().header(1, 0).tag(2, u"a").finish(), false},
        {"unit 0 in a name", FileBuilder().header(1, 0).tag(0, std::u16string(u"a\0b", 3)).finish(), false},
        {"reference equal to the tag count", FileBuilder().header(1, 1).tag(0, u"a").entry(u"C:\\p", {1}).finish(), false},
        {"removal mark on a tag", FileBuilder().header(1, 1).tag(0, u"a").entry(u"C:\\p", {0x80000000u}).finish(), true},
        {"removal mark on an album", FileBuilder().header(1, 1).tag(1, u"a").entry(u"C:\\p", {0x80000000u}).finish(), false},
        {"more references than tags", FileBuilder().header(1, 1).tag(0, u"a").entry(u"C:\\p", {0, 0}).finish(), false},
        {"paths equal but for case", FileBuilder().header(0, 2).entry(u"C:\\\u00c4.jpg", {}).entry(u"c:\\\u00e4.JPG", {}).finish(), false},
        {"empty path", FileBuilder().header(0, 1).entry(u"", {}).finish(), false},
        {"string longer than 32767", FileBuilder().header(0, 1).u32(32768).finish(), false},
        {"version 1", FileBuilder().u32(CATALOG_MAGIC).u32(1).u32(0).u32(0).finish(), false},
        {"100,001 tags", FileBuilder().header(100001, 0).finish(), false},
        {"1,000,001 entries", FileBuilder().header(0, 1000001).finish(), false},
        {"counts above the records", FileBuilder().header(0, 1000000).finish(), false},
    };
    for (const Row& row : rows) {
        Catalog c{};
        EXPECT_EQ(read_bytes(row.file, &c), row.accepted) << row.what;
        // An accepted file must write back byte for byte; a refused one must leave the fresh
        // catalog with no tags and no entries.
        if (row.accepted)
            EXPECT_EQ(write_bytes(&c), row.file) << row.what;
        else
            EXPECT_EQ(c.tag_count + c.entry_count, 0u) << row.what;
        catalog_clear(&c);
    }
}

TEST(CatalogFile, EveryFailedWriteFailsTheSave)
{
    Catalog c{};
    fill_sample(&c);
    CatalogMemoryStream all;
    // A save with no failure counts how many writes the sample takes; more than ten keeps the loop
    // meaningful.
    ASSERT_TRUE(catalog_write_stream(&all.stream, &c));
    ASSERT_GT(all.writes, 10);
    // Fails each write in turn, from the first to the last; whichever one fails, the save must
    // report failure.
    for (int n = 1; n <= all.writes; ++n) {
        CatalogMemoryStream s;
        s.fail_write = n;
        EXPECT_FALSE(catalog_write_stream(&s.stream, &c)) << "write " << n;
    }
    catalog_clear(&c);
}

// The reader refuses more than 100,000 tags or 1,000,000 entries, so the
// store must never make them: the saved file would lose every tag at the
// next start.
TEST(CatalogStore, CreationStopsAtTheLimitsTheReaderChecks)
{
    Catalog c{};
    wchar_t name[16];
    // Names t0 to t99999 fill CATALOG_MAX_TAGS exactly, each index equal to its number.
    for (uint32_t i = 0; i < CATALOG_MAX_TAGS; ++i) {
        swprintf(name, 16, L"t%u", i);
        ASSERT_EQ(catalog_find_tag(&c, name, CATALOG_KIND_TAG, true), static_cast<int32_t>(i));
    }
    // The limit counts tags and albums together: at the limit even a new album is refused.
    EXPECT_EQ(catalog_find_tag(&c, L"one more", CATALOG_KIND_ALBUM, true), -1);
    // An existing name is still found at the limit, here under different letter case, because a
    // find creates nothing.
    EXPECT_EQ(catalog_find_tag(&c, L"T99999", CATALOG_KIND_TAG, true), 99999);
    for (uint32_t i = 0; i < CATALOG_MAX_ENTRIES; ++i) {
        // "C:\999999" is nine characters plus the terminator, well within the 16-wide buffer.
        swprintf(name, 16, L"C:\\%u", i);
        ASSERT_EQ(catalog_find_entry(&c, name, true), static_cast<int32_t>(i));
    }
    EXPECT_EQ(catalog_find_entry(&c, L"C:\\new", true), -1);
    // As with tags, an existing path in different case is found even though creating a new one
    // fails.
    EXPECT_EQ(catalog_find_entry(&c, L"c:\\999999", true), 999999);
    Catalog read{};
    // A catalog at both limits must save to a file the reader still accepts.
    EXPECT_TRUE(read_bytes(write_bytes(&c), &read));
    EXPECT_EQ(read.entry_count, CATALOG_MAX_ENTRIES);
    catalog_clear(&read);
    // After clearing, the same catalog is reused below and starts again from index 0.
    catalog_clear(&c);

    std::wstring n255(255, L'x'), n256(256, L'x'), p32767(32767, L'p'), p32768(32768, L'p');
    // Names must be 1 to 255 units and paths 1 to 32767; a refused find creates nothing, which is
    // why the 255-unit tag then gets index 0.
    EXPECT_EQ(catalog_find_tag(&c, n256.c_str(), CATALOG_KIND_TAG, true), -1);
    EXPECT_EQ(catalog_find_tag(&c, n255.c_str(), CATALOG_KIND_TAG, true), 0);
    EXPECT_EQ(catalog_find_tag(&c, L"", CATALOG_KIND_TAG, true), -1);
    EXPECT_EQ(catalog_find_entry(&c, p32768.c_str(), true), -1);
    EXPECT_EQ(catalog_find_entry(&c, p32767.c_str(), true), 0);
    EXPECT_EQ(catalog_find_entry(&c, L"", true), -1);
    catalog_clear(&c);
}

TEST(CatalogStore, SettingTagsAlbumsAndRemovalMarks)
{
    Catalog c{};
    const int32_t tag = catalog_find_tag(&c, L"rot", CATALOG_KIND_TAG, true);
    const int32_t album = catalog_find_tag(&c, L"rot", CATALOG_KIND_ALBUM, true);
    const int32_t e = catalog_find_entry(&c, L"C:\\a.jpg", true);
    // The same name as a tag and as an album gives two separate records, 0 and 1.
    ASSERT_TRUE(tag == 0 && album == 1 && e == 0);
    const uint32_t mark = tag | CATALOG_REMOVED;
    struct Step {
        const char* what;
        bool (*act)(Catalog*);
        bool ok;
        std::vector<uint32_t> refs;
    };
    // The steps run in order on the one entry, each starting from the state the previous step
    // left; refs is entry 0's full reference list afterwards, in order.
    const Step steps[] = {
        {"remove an album never given", [](Catalog* k) { return catalog_set_tag(k, 0, 1, false); }, true, {}},
        {"remove a tag never given leaves a mark", [](Catalog* k) { return catalog_set_tag(k, 0, 0, false); }, true, {0x80000000u}},
        {"the file's keyword does not pass the mark", [](Catalog* k) { return catalog_add_file_keyword(k, 0, 0); }, true, {0x80000000u}},
        {"adding by hand lifts the mark", [](Catalog* k) { return catalog_set_tag(k, 0, 0, true); }, true, {0}},
        {"add the album", [](Catalog* k) { return catalog_set_tag(k, 0, 1, true); }, true, {0, 1}},
        {"adding twice keeps one", [](Catalog* k) { return catalog_set_tag(k, 0, 1, true); }, true, {0, 1}},
        {"remove the tag", [](Catalog* k) { return catalog_set_tag(k, 0, 0, false); }, true, {0x80000000u, 1}},
        {"remove the album", [](Catalog* k) { return catalog_set_tag(k, 0, 1, false); }, true, {0x80000000u}},
        {"tag out of range", [](Catalog* k) { return catalog_set_tag(k, 0, 2, true); }, false, {0x80000000u}},
        {"entry out of range", [](Catalog* k) { return catalog_set_tag(k, 1, 0, true); }, false, {0x80000000u}},
        {"keyword on an entry out of range", [](Catalog* k) { return catalog_add_file_keyword(k, 7, 0); }, false, {0x80000000u}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.act(&c), step.ok) << step.what;
        // Compares the whole list, order and removal bit included, not just membership.
        EXPECT_EQ(std::vector<uint32_t>(c.entries[0].refs, c.entries[0].refs + c.entries[0].ref_count), step.refs)
            << step.what;
    }
    // has_tag matches the stored value exactly: the marked value is present while the bare tag
    // index is not.
    EXPECT_TRUE(catalog_entry_has_tag(&c, 0, mark));
    EXPECT_FALSE(catalog_entry_has_tag(&c, 0, tag));
    // An entry index past the end gives false.
    EXPECT_FALSE(catalog_entry_has_tag(&c, 5, mark));
    catalog_clear(&c);
}

TEST(CatalogStore, SearchOverFileNamesAndTagNames)
{
    Catalog c{};
    const int32_t e = catalog_find_entry(&c, L"C:\\Urlaub\\strand.jpg", true);
    const int32_t meer = catalog_find_tag(&c, L"Meer", CATALOG_KIND_TAG, true);
    const int32_t album = catalog_find_tag(&c, L"Sommer", CATALOG_KIND_ALBUM, true);
    const int32_t gone = catalog_find_tag(&c, L"Sonne", CATALOG_KIND_TAG, true);
    // The entry holds a tag, an album, and a removal mark for Sonne.
    ASSERT_TRUE(catalog_set_tag(&c, e, meer, true) && catalog_set_tag(&c, e, album, true) &&
                catalog_set_tag(&c, e, gone, false));
    struct Row {
        const wchar_t* search;
        bool matches;
    };
    // Empty or whitespace-only searches match everything; otherwise each whitespace-separated word
    // must appear, ignoring case and possibly inside a word, in the file name or in the name of a
    // tag the entry holds unmarked, as "and" in strand and "EER" in Meer show.
    const Row rows[] = {
        {L"", true},           {L"  \t ", true},          {L"STRAND", true},
        {L"strand meer", true},  // one word in the name, one in a tag
        {L"strand sommer", false},  // the second only in an album
        {L"sonne", false},          // a removed tag does not count
        {L"urlaub", false},         // folders are not searched
        {L"and EER", true},         {L"strand.jpg x", false},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
        EXPECT_EQ(catalog_entry_matches_search(&c, e, rows[i].search), rows[i].matches) << "row " << i;
    // Rows a browser kept after the catalog was reloaded may be past the end.
    EXPECT_FALSE(catalog_entry_matches_search(&c, 1, L""));
    catalog_clear(&c);
}

TEST(CatalogStore, RenamesMoveEntriesOrChangeNothing)
{
    struct Row {
        const char* what;
        std::vector<std::wstring> olds, news;
        int result;
        std::vector<std::wstring> after;  // paths of entries 0..2
    };
    // Every row starts from these three entries at indices 0, 1 and 2.
    const std::vector<std::wstring> start = {L"C:\\a.jpg", L"C:\\b.jpg", L"C:\\c.jpg"};
    // Results: 0 when no old path is known, 1 when applied, -1 when refused with every path left
    // as it was. Swap and chain succeed because each target is freed by the same call; "two onto
    // one" clashes because n and N are equal ignoring case.
    const Row rows[] = {
        {"unknown file", {L"C:\\x.jpg"}, {L"C:\\y.jpg"}, 0, start},
        {"plain rename", {L"C:\\A.JPG"}, {L"C:\\d.jpg"}, 1, {L"C:\\d.jpg", L"C:\\b.jpg", L"C:\\c.jpg"}},
        {"case only", {L"C:\\a.jpg"}, {L"C:\\A.jpg"}, 1, {L"C:\\A.jpg", L"C:\\b.jpg", L"C:\\c.jpg"}},
        {"onto an entry not renamed", {L"C:\\a.jpg"}, {L"C:\\b.jpg"}, -1, start},
        {"swap", {L"C:\\a.jpg", L"C:\\b.jpg"}, {L"C:\\b.jpg", L"C:\\a.jpg"}, 1, {L"C:\\b.jpg", L"C:\\a.jpg", L"C:\\c.jpg"}},
        {"chain", {L"C:\\a.jpg", L"C:\\b.jpg"}, {L"C:\\b.jpg", L"C:\\z.jpg"}, 1, {L"C:\\b.jpg", L"C:\\z.jpg", L"C:\\c.jpg"}},
        {"two onto one", {L"C:\\a.jpg", L"C:\\b.jpg"}, {L"C:\\n.jpg", L"C:\\N.jpg"}, -1, start},
        {"same old twice", {L"C:\\a.jpg", L"C:\\a.jpg"}, {L"C:\\n.jpg", L"C:\\m.jpg"}, -1, start},
        {"empty new path", {L"C:\\a.jpg"}, {L""}, -1, start},
    };
    for (const Row& row : rows) {
        // A fresh catalog per row, so a refused rename in one row cannot affect the next.
        Catalog c{};
        for (const std::wstring& p : start)
            ASSERT_GE(catalog_find_entry(&c, p.c_str(), true), 0);
        std::vector<const wchar_t*> olds, news;
        for (size_t i = 0; i < row.olds.size(); ++i) {
            olds.push_back(row.olds[i].c_str());
            news.push_back(row.news[i].c_str());
        }
        EXPECT_EQ(catalog_rename_entries(&c, olds.data(), news.data(), static_cast<int>(olds.size())), row.result)
            << row.what;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(std::wstring(c.entries[i].path), row.after[i]) << row.what;
            // The buckets find every entry under its present path.
            EXPECT_EQ(catalog_find_entry(&c, row.after[i].c_str(), false), static_cast<int32_t>(i)) << row.what;
        }
        if (row.result == 1)
            EXPECT_EQ(catalog_find_entry(&c, L"C:\\c.jpg", true), 2) << row.what;
        catalog_clear(&c);
    }
}

}  // namespace

namespace {

TEST(CatalogStore, PathsWithATagInEntryOrderWithTheProgramsDrive)
{
    Catalog c{};
    const int32_t tag = catalog_find_tag(&c, L"rot", CATALOG_KIND_TAG, true);
    const int32_t album = catalog_find_tag(&c, L"rot", CATALOG_KIND_ALBUM, true);
    // Created in this order, so these are entries 0 to 3.
    const wchar_t* paths[] = {L"@:\\Fotos\\a.jpg", L"C:\\b.jpg", L"@x.jpg", L"D:\\c.jpg"};
    for (const wchar_t* p : paths)
        ASSERT_GE(catalog_find_entry(&c, p, true), 0);
    // The tag is given out of entry order; entry 1 gets only a removal mark for it, plus the
    // album.
    ASSERT_TRUE(catalog_set_tag(&c, 3, tag, true) && catalog_set_tag(&c, 0, tag, true) &&
                catalog_set_tag(&c, 2, tag, true) && catalog_set_tag(&c, 1, tag, false) &&
                catalog_set_tag(&c, 1, album, true));
    struct Row {
        uint32_t tag;
        wchar_t drive;
        std::vector<std::wstring> expected;
    };
    // Lists follow entry order 0, 2, 3, not the order the tag was given, and the marked entry 1 is
    // left out. With a drive, a leading "@:" becomes that letter and a colon, while "@x.jpg" has
    // no colon and stays as stored.
    const Row rows[] = {
        {0, L'E', {L"E:\\Fotos\\a.jpg", L"@x.jpg", L"D:\\c.jpg"}},
        {0, 0, {L"@:\\Fotos\\a.jpg", L"@x.jpg", L"D:\\c.jpg"}},  // no drive letter: kept as stored
        {1, L'E', {L"C:\\b.jpg"}},
        {2, L'E', {}},  // out of range
    };
    for (const Row& row : rows) {
        // Starts at 99 so the out-of-range row shows the count being set to 0.
        uint32_t count = 99;
        wchar_t** got = catalog_collect_paths_with_tag(&c, row.tag, row.drive, &count);
        std::vector<std::wstring> listed;
        for (uint32_t i = 0; i < count; ++i)
            listed.push_back(got[i]);
        EXPECT_EQ(listed, row.expected) << row.tag << " " << int(row.drive);
        // Freed with its count on every row, including the empty one.
        catalog_free_paths(got, count);
    }
    EXPECT_TRUE(catalog_is_tree_path(L"::catalog:12"));
    EXPECT_FALSE(catalog_is_tree_path(L"::catalo"));
    catalog_clear(&c);
}

}  // namespace
