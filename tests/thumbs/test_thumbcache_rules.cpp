// Thumbnail cache rules: keys, kinds, the entry forms checked before any
// bitmap is made, the choice of the cache over a tree of folders held in
// memory (root records as the registry would hold them, cache files as
// bytes), and the status lines.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/thumbs/recstore_memory_file.h"
#include "tests/thumbs/recstore_test_bytes.h"
#include "thumbs/recstore.h"
#include "thumbs/thumbcache_rules.h"

namespace {

// Shown by the cases, the kind is the base value 0x7700C800 plus the mode in the low bits, and
// 0x10 is added for embedded only when the name ends in ".jpg", ".jpeg" or ".jpe" in any case. For
// example, mode 2, embedded, "A.JPEG" gives 0x7700C812. A PNG, a bare "jpg", ".jpgx" or a null
// name gets no embedded bit.
TEST(ThumbCacheRules, RecordKinds)
{
    struct Case {
        uint32_t mode;
        int embedded;
        const wchar_t* name;
        uint32_t kind;
    } const cases[] = {
        {0, 0, L"a.jpg", 0x7700C800u},       {1, 0, L"a.jpg", 0x7700C801u},
        {2, 0, L"a.png", 0x7700C802u},       {0, 1, L"a.jpg", 0x7700C810u},
        {2, 1, L"A.JPEG", 0x7700C812u},      {1, 1, L"x.Jpe", 0x7700C811u},
        {0, 1, L"a.png", 0x7700C800u},       {0, 1, L"jpg", 0x7700C800u},
        {0, 1, L"a.jpgx", 0x7700C800u},      {0, 1, nullptr, 0x7700C800u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thumbcache_record_kind(c.mode, c.embedded, c.name), c.kind) << c.mode << " " << c.embedded;
}

// Containment ignores case, including non-ASCII letters (Ä against ä), and it must end at a
// separator: "C:\Pics2" is not under "C:\Pics". A root that already ends in a backslash, such as
// "C:\", contains itself and everything on the drive, and an empty root contains nothing.
TEST(ThumbCacheRules, PathUnderRoot)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* root;
        int under;
    } const cases[] = {
        {L"C:\\Pics", L"C:\\Pics", 1},      {L"c:\\pics\\a", L"C:\\PICS", 1},
        {L"C:\\Pics2\\a", L"C:\\Pics", 0},  {L"C:\\a", L"C:\\", 1},
        {L"C:\\", L"C:\\", 1},              {L"C:\\Pic", L"C:\\Pics", 0},
        {L"C:\\Pics", L"", 0},              {L"\\\\s\\sh\\x", L"\\\\S\\SH", 1},
        {L"C:\\ÄRGER\\x", L"c:\\ärger", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thumbcache_path_under_root(c.path, c.root), c.under);
}

// A key is the part of the path below the root, with backslashes turned into slashes and encoded
// as UTF-8, keeping the path's own case. The root itself, a path outside it, and a lone high
// surrogate that cannot be encoded all give no key.
TEST(ThumbCacheRules, RecordKeys)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* root;
        const char* key;  // null: no key
    } const cases[] = {
        {L"C:\\Pics\\a\\x.jpg", L"C:\\Pics", "a/x.jpg"},
        {L"C:\\x.jpg", L"C:\\", "x.jpg"},
        {L"c:\\pics\\Ä.jpg", L"C:\\Pics", "\xC3\x84.jpg"},
        {L"C:\\Pics", L"C:\\Pics", nullptr},
        {L"C:\\Pics2\\x.jpg", L"C:\\Pics", nullptr},
        {L"C:\\Pics\\\xD83D\xDE00.png", L"C:\\Pics", "\xF0\x9F\x98\x80.png"},
        {L"C:\\Pics\\\xD83D.png", L"C:\\Pics", nullptr},
    };
    // The skip is keyed on an expected key that starts with the byte 0xF0, the lead byte of a
    // four-byte UTF-8 sequence, which only a surrogate pair produces here.
    for (const Case& c : cases) {
        // The surrogate pair case means one thing only where wchar_t is UTF-16.
        if (sizeof(wchar_t) != 2 && c.key && std::strlen(c.key) > 0 && static_cast<uint8_t>(c.key[0]) == 0xF0)
            continue;
        char key[64];
        const bool made = thumbcache_record_key(c.path, c.root, key, sizeof key);
        EXPECT_EQ(made, c.key != nullptr);
        if (made && c.key) {
            EXPECT_STREQ(key, c.key);
        }
        // On failure the buffer still holds an empty string, so a caller that ignores the result
        // never reads stale bytes.
        if (!made) {
            EXPECT_STREQ(key, "");
        }
    }
    // Six bytes hold "ab/c" (four characters and the terminator), but "abc/de" needs seven, so a
    // key that does not fit is refused rather than cut short.
    char tiny[6];
    EXPECT_TRUE(thumbcache_record_key(L"C:\\P\\ab\\c", L"C:\\P", tiny, sizeof tiny));  // "ab/c" + 0 fits
    EXPECT_FALSE(thumbcache_record_key(L"C:\\P\\abc\\de", L"C:\\P", tiny, sizeof tiny));
}

TEST(ThumbCacheRules, TidyFloorAndParents)
{
    // Forward slashes become backslashes and trailing separators are dropped, so "C:/Pics/a\\"
    // becomes "C:\Pics\a" and 9 is returned.
    wchar_t path[] = L"C:/Pics/a\\\\";
    EXPECT_EQ(thumbcache_tidy_path(path), 9u);
    EXPECT_STREQ(path, L"C:\\Pics\\a");
    // A drive root keeps its one backslash, because "C:" alone would name a different folder, so
    // the result stays 3.
    wchar_t drive[] = L"C:\\";
    EXPECT_EQ(thumbcache_tidy_path(drive), 3u);

    struct Case {
        const wchar_t* path;
        size_t floor;
        // The floor is the shortest length the parent walk may reach. For example, "\\srv\share"
        // is 2 + 3 + 1 + 5 = 11 characters, so no share-level path ever climbs to "\\srv". A floor
        // of 0 means the path has no parent that can be probed.
        std::vector<std::wstring> levels;  // the folder and every parent the choice visits
    } const cases[] = {
        {L"C:\\a\\b", 3, {L"C:\\a\\b", L"C:\\a", L"C:\\"}},
        {L"C:\\", 3, {L"C:\\"}},
        {L"\\\\srv\\share\\a\\b", 11, {L"\\\\srv\\share\\a\\b", L"\\\\srv\\share\\a", L"\\\\srv\\share"}},
        {L"\\\\srv\\share", 11, {L"\\\\srv\\share"}},
        {L"\\\\?\\C:\\x\\y", 7, {L"\\\\?\\C:\\x\\y", L"\\\\?\\C:\\x", L"\\\\?\\C:\\"}},
        {L"\\\\?\\UNC\\srv\\sh\\x", 14, {L"\\\\?\\UNC\\srv\\sh\\x", L"\\\\?\\UNC\\srv\\sh"}},
        {L"\\\\srv", 0, {L"\\\\srv"}},
        {L"relative\\x", 0, {L"relative\\x"}},
    };
    for (const Case& c : cases) {
        const size_t full = std::wcslen(c.path);
        EXPECT_EQ(thumbcache_probe_floor(c.path, full), c.floor) << std::wstring(c.path).size();
        std::vector<std::wstring> seen;
        // The walk ends when thumbcache_parent_length gives 0. The parent of "C:\a" keeps its
        // backslash ("C:\", length 3), while the parent of "\\srv\share\a" drops it
        // ("\\srv\share"). The "\\srv" and relative cases visit only the path itself.
        for (size_t n = full; n > 0; n = thumbcache_parent_length(c.path, n, c.floor))
            seen.emplace_back(c.path, n);
        EXPECT_EQ(seen, c.levels);
    }
}

// For a sound 32-byte header, thumbcache_header_flags returns the flags that were written. A
// header built with a second argument of 2, a flipped byte 20, or one byte too few all give -1.
TEST(ThumbCacheRules, HeaderFlags)
{
    EXPECT_EQ(thumbcache_header_flags(test_file_header(1).data(), 32), 1);
    EXPECT_EQ(thumbcache_header_flags(test_file_header(0).data(), 32), 0);
    EXPECT_EQ(thumbcache_header_flags(test_file_header(2).data(), 32), 2);
    EXPECT_EQ(thumbcache_header_flags(test_file_header(1, 2).data(), 32), -1);
    Bytes bad = test_file_header(1);
    bad[20] ^= 1;  // reserved byte under the CRC
    EXPECT_EQ(thumbcache_header_flags(bad.data(), 32), -1);
    EXPECT_EQ(thumbcache_header_flags(test_file_header(1).data(), 31), -1);
}

// The stride is the row size rounded up to whole 32-bit words. For example, 3 pixels at 8 bits is
// (24 + 31) / 32 = 1 word, so 4 bytes. A refused shape gives empty Bytes, and the entry buffer is
// freed once it is copied.
Bytes raw_entry(uint32_t width, uint32_t height, uint32_t bits)
{
    const uint32_t stride = ((width * bits + 31) / 32) * 4;
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * height);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> palette(1024, 0x55);
    uint32_t length = 0;
    uint8_t* e = thumbcache_entry_make_raw(width, height, bits, palette.data(), rows.data(), stride, &length);
    if (!e)
        return Bytes();
    Bytes out(e, e + length);
    thumbcache_entry_free(e);
    return out;
}

// The length is a 16-byte header, plus a 1024-byte palette at 8 bits, plus the rows. For example,
// 200 x 200 at 8 bits is 16 + 1024 + 40000 = 41040. A width of 201, a height of 0 and a depth of
// 24 are refused, while 200 x 200 is accepted.
TEST(ThumbCacheRules, RawEntriesAreCheckedInFull)
{
    struct Case {
        uint32_t width, height, bits;
        uint32_t length;  // 0: refused
    } const cases[] = {
        {1, 1, 32, 20},          {200, 200, 32, 160016}, {3, 2, 8, 16 + 1024 + 8},
        {200, 200, 8, 41040},    {201, 1, 32, 0},        {1, 0, 32, 0},
        {5, 5, 24, 0},
    };
    for (const Case& c : cases) {
        const Bytes e = raw_entry(c.width, c.height, c.bits);
        EXPECT_EQ(e.size(), c.length) << c.width << "x" << c.height << "x" << c.bits;
        if (e.empty())
            continue;
        ThumbCacheEntryView v;
        ASSERT_TRUE(thumbcache_entry_read(e.data(), e.size(), &v));
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(v.bits, c.bits);
        // The rows come straight after the header, or after the palette when there is one, so the
        // view points into the caller's buffer and copies nothing.
        EXPECT_EQ(v.rows, e.data() + 16 + (c.bits == 8 ? 1024 : 0));
        EXPECT_EQ(v.palette != nullptr, c.bits == 8);
        thumbcache_entry_release(&v);
        // One byte more or less, and a wrong stride, are refused.
        Bytes longer = e;
        longer.push_back(0);
        EXPECT_FALSE(thumbcache_entry_read(longer.data(), longer.size(), &v));
        EXPECT_FALSE(thumbcache_entry_read(e.data(), e.size() - 1, &v));
        // A padded stride with a length that matches it is still refused.
        Bytes stride = e;
        // The 32-bit field at offset 12 is the stride. Adding 4 to it and 4 bytes of padding per
        // row keeps the length consistent, so this checks that only the smallest stride is
        // accepted.
        test_put32(stride, 12, static_cast<uint32_t>(stride[12] | stride[13] << 8) + 4);
        const Bytes padding(4 * static_cast<size_t>(c.height), 0);
        stride.insert(stride.end(), padding.begin(), padding.end());
        EXPECT_FALSE(thumbcache_entry_read(stride.data(), stride.size(), &v));
        // A refused read leaves the view with no rows, so a later thumbcache_entry_release or a
        // careless reader finds nothing left over.
        EXPECT_EQ(v.rows, nullptr);
    }
    // A huge height whose rows would wrap 32 bits is refused by the side limit.
    Bytes wrap = raw_entry(1, 1, 32);
    // At offset 4 is the height. Multiplied by the 4-byte stride, 0x40000001 gives 0x100000004,
    // which wraps to 4 in 32 bits and would match the real length of 20 = 16 + 4. It must still be
    // refused.
    test_put32(wrap, 4, 0x40000001u);
    ThumbCacheEntryView v;
    EXPECT_FALSE(thumbcache_entry_read(wrap.data(), wrap.size(), &v));
}

// A compressed entry is built by hand here: 8 bytes of tag (the seven characters and their
// terminator), the declared raw length at offset 8, then a zlib stream at level 1, and optionally
// some trailing bytes.
Bytes deflated(const Bytes& raw, uint32_t declared, const Bytes& tail = Bytes())
{
    uLongf n = compressBound(raw.size());
    Bytes out(12 + n);
    compress2(out.data() + 12, &n, raw.data(), raw.size(), 1);
    out.resize(12 + n);
    std::memcpy(out.data(), "VLKZ82!", 8);
    test_put32(out, 8, declared);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// The 120 x 80 entry at 32 bits is 16 + 38400 bytes of a repeating pattern, so it is sure to
// shrink. Reading it inflates into a buffer held in v.owned, so thumbcache_entry_release must
// follow.
TEST(ThumbCacheRules, CompressedEntries)
{
    const Bytes raw = raw_entry(120, 80, 32);
    uint32_t length = 0;
    uint8_t* packed = thumbcache_entry_compress(raw.data(), static_cast<uint32_t>(raw.size()), &length);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(length, raw.size());
    ThumbCacheEntryView v;
    ASSERT_TRUE(thumbcache_entry_read(packed, length, &v));
    EXPECT_EQ(v.width, 120u);
    ASSERT_NE(v.owned, nullptr);
    EXPECT_EQ(std::memcmp(v.rows, raw.data() + 16, raw.size() - 16), 0);
    thumbcache_entry_release(&v);
    thumbcache_entry_free(packed);

    // Incompressible rows are kept raw.
    Bytes noise = raw_entry(40, 40, 32);
    // Rows made from the high byte of a linear congruential sequence do not shrink, so compress
    // gives null and a length of 0, and the caller keeps the raw entry.
    uint32_t seed = 1;
    for (size_t i = 16; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    EXPECT_EQ(thumbcache_entry_compress(noise.data(), static_cast<uint32_t>(noise.size()), &length), nullptr);
    EXPECT_EQ(length, 0u);

    // The declared length must equal the inflated size exactly, and it must lie between bounds:
    // 161041 lies above them and 15 lies below the 16-byte header. Bytes after the stream are
    // refused, and so is a stream that inflates whole but is four bytes short of a valid raw
    // entry.
    const uint32_t n = static_cast<uint32_t>(raw.size());
    struct Case {
        Bytes entry;
        bool good;
    } const cases[] = {
        {deflated(raw, n), true},
        {deflated(raw, n - 1), false},                 // inflates to more than declared
        {deflated(raw, n + 1), false},                 // to less
        {deflated(raw, 161041), false},                // declared above the limit
        {deflated(raw, 15), false},                    // below
        {deflated(raw, n, Bytes{1, 2, 3}), false},     // bytes after the stream
        {deflated(Bytes(raw.begin(), raw.end() - 4), n - 4), false},  // inflates whole but is no raw entry
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thumbcache_entry_read(c.entry.data(), c.entry.size(), &v), c.good);
        thumbcache_entry_release(&v);
    }
    // Cutting the last 3 bytes breaks the stream, so inflation cannot finish and the entry is
    // refused.
    Bytes cut = deflated(raw, n);
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(thumbcache_entry_read(cut.data(), cut.size(), &v));
}

// A failure marker is exactly 16 bytes: the 8-byte tag, then a signed 64-bit value that reads back
// unchanged (-5 here). Any other length is not a marker, and thumbcache_entry_read never takes one
// for a picture.
TEST(ThumbCacheRules, FailureMarkers)
{
    uint8_t m[16];
    thumbcache_failure_marker(-5, m);
    EXPECT_EQ(std::memcmp(m, "VLKFAIL1", 8), 0);
    int64_t sig = 0;
    EXPECT_EQ(thumbcache_is_failure_marker(m, 16, &sig), 1);
    EXPECT_EQ(sig, -5);
    EXPECT_EQ(thumbcache_is_failure_marker(m, 17, &sig), 0);
    ThumbCacheEntryView v;
    EXPECT_FALSE(thumbcache_entry_read(m, 16, &v));  // a marker is no picture
}

// A folder tree: root records as the registry holds them and cache files
// as bytes, keyed by Windows paths.
struct Tree {
    // One registry record per folder, with the two flags that thumbcache_choose reads through
    // read_root.
    struct Record {
        int enabled, portable;
    };
    std::map<std::wstring, Record> records;
    MemoryDisk disk;
    // Every folder probe_file was asked about, in order, so a test can check which levels were
    // visited.
    std::vector<std::wstring> probed;
    ThumbCacheTreeView view;

    Tree()
    {
        view.context = this;
        // Records are stored and found under a lowercased key, so a record made as "D:\P" answers
        // a lookup of "D:\p". A missing record returns 0 and leaves the outputs untouched.
        view.read_root = [](void* c, const wchar_t* folder, int* enabled, int* portable) -> int {
            Tree* t = static_cast<Tree*>(c);
            std::wstring key(folder);
            for (auto& ch : key)
                ch = towlower(ch);
            auto it = t->records.find(key);
            if (it == t->records.end())
                return 0;
            *enabled = it->second.enabled;
            *portable = it->second.portable;
            return 1;
        };
        // Gives -1 when the folder has no cache file, and otherwise the file's header flags, so a
        // bad header also comes back as -1.
        view.probe_file = [](void* c, const wchar_t* folder) -> int64_t {
            Tree* t = static_cast<Tree*>(c);
            t->probed.emplace_back(folder);
            auto it = t->disk.files.find(file_of(folder));
            if (it == t->disk.files.end())
                return -1;
            return thumbcache_header_flags(it->second.data(), it->second.size());
        };
    }
    // The backslash is added only when missing, so the drive root "D:\" gives
    // "D:\Velisk.thumbnails.cache" without a doubled separator. The narrowing copy is only correct
    // for ASCII paths.
    static std::string file_of(const std::wstring& folder)
    {
        std::string s(folder.begin(), folder.end());  // ASCII test paths
        if (s.back() != '\\')
            s += '\\';
        return s + "Velisk.thumbnails.cache";
    }
    void root(const std::wstring& folder, int enabled, int portable)
    {
        std::wstring key = folder;
        for (auto& ch : key)
            ch = towlower(ch);
        records[key] = {enabled, portable};
    }
    // When sound_header is false, byte 3 is overwritten so the header no longer checks, while the
    // file still exists.
    void file(const std::wstring& folder, uint32_t flags, bool sound_header = true)
    {
        Bytes b = test_file_header(flags);
        if (!sound_header)
            b[3] = 'X';
        disk.files[file_of(folder)] = b;
    }
};

// For the folder D:\p\a\b, the cases show these rules. Enabled records beat found files, except
// that the folder's own record beats files above it. Among records, the outer one wins. A disabled
// record is skipped, and it stops the probe at its level. Only files with flags 1 count, and they
// open read-only. For a record, in_root_folder follows its portable flag. With all_folders and
// nothing found, the choice is automatic.
TEST(ThumbCacheChoice, CandidatesOverATree)
{
    struct Case {
        const char* what;
        void (*setup)(Tree&);
        int all_folders;
        ThumbCacheChoiceKind kind;
        const wchar_t* root;
        int in_root_folder, read_only;
    } const cases[] = {
        {"nothing", [](Tree&) {}, 0, THUMBCACHE_CHOICE_NONE, L"", 0, 0},
        {"nothing, all folders", [](Tree&) {}, 1, THUMBCACHE_CHOICE_AUTOMATIC, L"D:\\p\\a\\b", 0, 0},
        {"own root", [](Tree& t) { t.root(L"D:\\p\\a\\b", 1, 1); }, 0, THUMBCACHE_CHOICE_ROOT, L"D:\\p\\a\\b", 1, 0},
        {"root above, central", [](Tree& t) { t.root(L"D:\\P", 1, 0); }, 0, THUMBCACHE_CHOICE_ROOT, L"D:\\p", 0, 0},
        {"nested roots: outer wins",
         [](Tree& t) { t.root(L"D:\\p\\a", 1, 1); t.root(L"D:\\p", 1, 0); }, 0, THUMBCACHE_CHOICE_ROOT, L"D:\\p", 0, 0},
        {"disabled outer root is no candidate",
         [](Tree& t) { t.root(L"D:\\p\\a", 1, 1); t.root(L"D:\\p", 0, 0); }, 0, THUMBCACHE_CHOICE_ROOT, L"D:\\p\\a", 1, 0},
        {"disabled level is not probed",
         [](Tree& t) { t.root(L"D:\\p", 0, 1); t.file(L"D:\\p", 1); }, 0, THUMBCACHE_CHOICE_NONE, L"", 0, 0},
        {"found file flags 1: read-only", [](Tree& t) { t.file(L"D:\\p\\a", 1); }, 0, THUMBCACHE_CHOICE_FOUND,
         L"D:\\p\\a", 1, 1},
        {"found file flags 0", [](Tree& t) { t.file(L"D:\\p\\a", 0); }, 0, THUMBCACHE_CHOICE_NONE, L"", 0, 0},
        {"found file flags 2", [](Tree& t) { t.file(L"D:\\p\\a", 2); }, 0, THUMBCACHE_CHOICE_NONE, L"", 0, 0},
        {"found file, bad header", [](Tree& t) { t.file(L"D:\\p\\a", 1, false); }, 0, THUMBCACHE_CHOICE_NONE, L"",
         0, 0},
        {"found file on the drive root", [](Tree& t) { t.file(L"D:\\", 1); }, 0, THUMBCACHE_CHOICE_FOUND, L"D:\\", 1,
         1},
        {"outer found file wins over inner found file",
         [](Tree& t) { t.file(L"D:\\p\\a", 1); t.file(L"D:\\p", 1); }, 0, THUMBCACHE_CHOICE_FOUND, L"D:\\p", 1, 1},
        {"own root wins over a found file above it",
         [](Tree& t) { t.root(L"D:\\p\\a\\b", 1, 0); t.file(L"D:\\p", 1); t.file(L"D:\\", 1); }, 0,
         THUMBCACHE_CHOICE_ROOT, L"D:\\p\\a\\b", 0, 0},
        {"a found file with an enabled record is the user's root",
         [](Tree& t) { t.root(L"D:\\p", 1, 1); t.file(L"D:\\p", 1); }, 0, THUMBCACHE_CHOICE_ROOT, L"D:\\p", 1, 0},
        {"a found file does not switch off the automatic cache's absence",
         [](Tree& t) { t.file(L"D:\\p", 1); }, 1, THUMBCACHE_CHOICE_FOUND, L"D:\\p", 1, 1},
        {"own disabled root: shown read-only",
         [](Tree& t) { t.root(L"D:\\p\\a\\b", 0, 1); }, 1, THUMBCACHE_CHOICE_DISABLED, L"D:\\p\\a\\b", 1, 1},
    };
    for (const Case& c : cases) {
        Tree t;
        c.setup(t);
        // The root is returned as a length into the input path, so its case comes from the path
        // ("D:\p"), not from the record ("D:\P").
        const ThumbCacheChoice got = thumbcache_choose(L"D:\\p\\a\\b", &t.view, c.all_folders);
        EXPECT_EQ(got.kind, c.kind) << c.what;
        EXPECT_EQ(std::wstring(L"D:\\p\\a\\b", got.root_length), std::wstring(c.root)) << c.what;
        EXPECT_EQ(got.in_root_folder, c.in_root_folder) << c.what;
        EXPECT_EQ(got.read_only, c.read_only) << c.what;
    }
}

// A cache file at "\\srv" is never reached: the probes stop at the share, inner folder first.
TEST(ThumbCacheChoice, NeverProbesAboveTheShareRoot)
{
    Tree t;
    t.file(L"\\\\srv", 1);
    const ThumbCacheChoice got = thumbcache_choose(L"\\\\srv\\share\\a", &t.view, 0);
    EXPECT_EQ(got.kind, THUMBCACHE_CHOICE_NONE);
    EXPECT_EQ(t.probed, (std::vector<std::wstring>{L"\\\\srv\\share\\a", L"\\\\srv\\share"}));
}

// A planted file in a parent folder, with a torn record at its end: the
// chosen cache opens read-only and the file stays byte for byte as it was
// (a writable open would cut the tail and take appends).
TEST(ThumbCacheChoice, PlantedFileStaysByteIdentical)
{
    Tree t;
    // The planted file is a flags-1 header, one whole record, and the first 20 bytes of a second
    // record. The 32-byte header is confirmed by the size check at the end.
    Bytes planted = test_file_header(1);
    const Bytes record = test_record("x.jpg", "data", 7, 1, 2);
    planted.insert(planted.end(), record.begin(), record.end());
    planted.insert(planted.end(), record.begin(), record.begin() + 20);  // torn tail
    const std::string file = Tree::file_of(L"E:\\share");
    t.disk.files[file] = planted;
    const ThumbCacheChoice got = thumbcache_choose(L"E:\\share\\photos", &t.view, 0);
    ASSERT_EQ(got.kind, THUMBCACHE_CHOICE_FOUND);
    int writable = 1;
    // Because it is FOUND, the choice is read-only, so the store opens without write access,
    // appends fail, and the torn tail is left in place.
    RecordStore* store = thumbcache_open_store_with(&t.disk.calls, file.c_str(), 1, got.read_only, &writable);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(writable, 0);
    EXPECT_FALSE(recstore_append(store, "photos/y.jpg", 7, 1, 2, "z", 1));
    recstore_close(store);
    EXPECT_EQ(t.disk.files[file], planted);

    // With the user's enabled record for that folder the same file is
    // opened writable: its tail is cut.
    t.root(L"E:\\share", 1, 1);
    const ThumbCacheChoice mine = thumbcache_choose(L"E:\\share\\photos", &t.view, 0);
    ASSERT_EQ(mine.kind, THUMBCACHE_CHOICE_ROOT);
    store = thumbcache_open_store_with(&t.disk.calls, file.c_str(), 1, mine.read_only, &writable);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(writable, 1);
    recstore_close(store);
    EXPECT_EQ(t.disk.files[file].size(), 32 + record.size());
}

TEST(ThumbCacheChoice, OpenStoreFallbacks)
{
    MemoryDisk disk;
    int writable = -1;
    // Missing: created only when allowed.
    EXPECT_EQ(thumbcache_open_store_with(&disk.calls, "c", 0, 0, &writable), nullptr);
    EXPECT_EQ(disk.files.count("c"), 0u);
    RecordStore* s = thumbcache_open_store_with(&disk.calls, "c", 1, 0, &writable);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(writable, 1);
    // read_only opens an existing store without write access.
    RecordStore* second = thumbcache_open_store_with(&disk.calls, "c", 1, 1, &writable);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(writable, 0);
    recstore_close(second);
    // read_only never creates.
    EXPECT_EQ(thumbcache_open_store_with(&disk.calls, "e", 1, 1, &writable), nullptr);
    EXPECT_EQ(disk.files.count("e"), 0u);
    recstore_close(s);
    // A damaged header is neither used nor replaced.
    Bytes bad = test_file_header(1);
    bad[0] = 'X';
    disk.files["d"] = bad;
    EXPECT_EQ(thumbcache_open_store_with(&disk.calls, "d", 1, 0, &writable), nullptr);
    EXPECT_EQ(writable, 0);
    EXPECT_EQ(disk.files["d"], bad);
}

TEST(ThumbCacheStatusLines, FromTheSnapshot)
{
    struct Case {
        int active, in_root, inherited, writable, exists, automatic;
        const wchar_t* line1;
        const wchar_t* argument;
        const wchar_t* line2;
        int boxes[4];    // subfolders checked/enabled, in-folder checked/enabled
        int buttons[2];  // delete, compact
    } const cases[] = {
        {0, 0, 0, 0, 0, 0, L"Cache ausgeschaltet", nullptr, nullptr, {0, 1, 0, 0}, {0, 0}},
        {1, 1, 1, 1, 1, 0, L"Cache über: %ls", L"Pics", L"Dieser Zweig: %.2f MiB\nCache-Datei: %.2f MiB",
         {1, 0, 1, 0}, {1, 1}},
        {1, 0, 0, 1, 1, 1, L"Automatischer zentraler Cache", nullptr,
         L"Dieser Zweig: %.2f MiB\nCache-Datei: %.2f MiB", {1, 1, 0, 1}, {1, 1}},
        {1, 0, 0, 0, 1, 1, L"Cache nur lesbar", nullptr, L"Dieser Zweig: %.2f MiB\nCache-Datei: %.2f MiB",
         {1, 1, 0, 1}, {1, 0}},
        {1, 1, 0, 1, 0, 0, L"Cache für diesen Ordner", nullptr, L"Noch kein Cache vorhanden", {1, 1, 1, 1}, {0, 0}},
        {1, 0, 0, 0, 0, 0, L"Cache nicht verfügbar", nullptr, L"Noch kein Cache vorhanden", {1, 1, 0, 1}, {0, 0}},
        {0, 1, 0, 0, 1, 0, L"Cache ausgeschaltet", nullptr, L"Dieser Zweig: %.2f MiB\nCache-Datei: %.2f MiB",
         {0, 1, 0, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        ThumbCacheStatus s = {};
        s.active = c.active;
        s.in_root_folder = c.in_root;
        s.inherited = c.inherited;
        s.writable = c.writable;
        s.file_exists = c.exists;
        s.automatic = c.automatic;
        s.root = L"D:\\Pics";
        s.branch_bytes = 3 * 1048576 / 2;
        s.file_size = 5 * 1048576;
        const ThumbCacheStatusLines l = thumbcache_status_lines(&s);
        EXPECT_STREQ(l.line1, c.line1);
        if (c.argument) {
            EXPECT_STREQ(l.line1_argument, c.argument);
        } else {
            EXPECT_EQ(l.line1_argument, nullptr);
        }
        if (c.line2) {
            EXPECT_STREQ(l.line2, c.line2);
        } else {
            EXPECT_EQ(l.line2, nullptr);
        }
        const int boxes[4] = {l.subfolders_checked, l.subfolders_enabled, l.in_folder_checked, l.in_folder_enabled};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(boxes[i], c.boxes[i]) << c.line1 << " box " << i;
        EXPECT_EQ(l.delete_enabled, c.buttons[0]);
        EXPECT_EQ(l.compact_enabled, c.buttons[1]);
        if (c.exists) {
            EXPECT_DOUBLE_EQ(l.branch_mib, 1.5);
            EXPECT_DOUBLE_EQ(l.file_mib, 5.0);
        }
    }
    // A drive root is shown whole, while a UNC share is shown by its last component only.
    EXPECT_STREQ(thumbcache_root_display_name(L"D:\\"), L"D:\\");
    EXPECT_STREQ(thumbcache_root_display_name(L"\\\\srv\\share"), L"share");
}

}  // namespace

namespace {

// Both 64-bit words are folded as their high 32 bits, then their low 32 bits: 0x100000002 gives 1,
// 2 and 0x300000004 gives 3, 4, which matches the order in the comment. The expected values are
// fixed, so any change in the fold order breaks them.
TEST(ThumbCacheRules, ToolSignature)
{
    // Written out independently: FNV-1a steps over the switch, the units
    // "C:\f\ffmpeg.exe", then the words 1, 2, 3, 4.
    const uint64_t start = thumbcache_signature_start(1);
    EXPECT_EQ(thumbcache_signature_fold(start, L"C:\\f\\ffmpeg.exe", 0x100000002ull, 0x300000004ull),
              0xC5FA6EBE17A571F2ull);
    EXPECT_EQ(thumbcache_signature_start(0), 0xE316D19889037543ull);
    // Any change of a tool changes the signature.
    const uint64_t base = thumbcache_signature_fold(start, L"C:\\f\\ffmpeg.exe", 10, 20);
    EXPECT_NE(thumbcache_signature_fold(start, L"C:\\g\\ffmpeg.exe", 10, 20), base);
    EXPECT_NE(thumbcache_signature_fold(start, L"C:\\f\\ffmpeg.exe", 11, 20), base);
    EXPECT_NE(thumbcache_signature_fold(start, L"C:\\f\\ffmpeg.exe", 10, 21), base);
    EXPECT_NE(thumbcache_signature_fold(thumbcache_signature_start(0), L"C:\\f\\ffmpeg.exe", 10, 20), base);
}

}  // namespace

namespace {

// An entry whose data_length is zero is treated as deleted, so only records that still hold data
// are listed.
std::vector<std::string> live_keys(RecordStore* s)
{
    std::vector<std::string> keys;
    for (size_t i = 0; i < s->entry_count; ++i)
        if (s->entries[i].data_length)
            keys.emplace_back(s->entries[i].key);
    return keys;
}

// Deletion looks only at keys under the prefix folder. "ab/x.jpg" is not under "a". In the
// non-recursive run, the files of unscanned subfolders such as a/deep survive and only direct
// children missing from the list go. With the empty prefix, top-level "gone2.jpg" is the one
// dropped.
TEST(ThumbCacheFilters, PruneKeepsListedFilesAndUnscannedSubfolders)
{
    struct Case {
        const char* prefix;
        int recursive;
        std::vector<std::string> survivors;
    } const cases[] = {
        // Keys outside the folder are not offered: b/, ab/ (no prefix of a), top, gone2 stay.
        {"a", 0, {"a/keep.jpg", "a/deep/x.jpg", "a/deep/keep.jpg", "b/other.jpg", "ab/x.jpg", "top.jpg", "gone2.jpg"}},
        {"a", 1, {"a/keep.jpg", "a/deep/keep.jpg", "b/other.jpg", "ab/x.jpg", "top.jpg", "gone2.jpg"}},
        {"", 0, {"a/keep.jpg", "a/deep/x.jpg", "a/deep/keep.jpg", "a/gone.jpg", "b/other.jpg", "ab/x.jpg", "top.jpg"}},
    };
    for (const Case& c : cases) {
        MemoryDisk disk;
        RecordStore* s = recstore_open_with(&disk.calls, "c", 1, 1);
        ASSERT_NE(s, nullptr);
        for (const char* k : {"a/keep.jpg", "a/gone.jpg", "a/deep/x.jpg", "a/deep/keep.jpg", "b/other.jpg",
                              "ab/x.jpg", "top.jpg", "gone2.jpg"})
            ASSERT_TRUE(recstore_append(s, k, THUMBCACHE_KIND_BASE, 1, 2, "d", 1));
        // Scanned: the sorted keys of the files found.
        std::vector<const char*> scanned = {"a/deep/keep.jpg", "a/keep.jpg", "top.jpg"};
        // Without recursion into "a", only that folder's own file is listed. The list must stay
        // sorted, as the comment above says the filter receives it.
        if (!c.recursive && c.prefix[0])
            scanned = {"a/keep.jpg"};
        // The list carries the prefix length so the filter can cut each key down to the part below
        // the folder.
        ThumbCacheListedChildren list = {scanned.data(), scanned.size(), std::strlen(c.prefix), c.recursive};
        ASSERT_TRUE(recstore_delete_filtered(s, c.prefix, thumbcache_keep_listed_child, &list));
        std::vector<std::string> got = live_keys(s), want = c.survivors;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.prefix << " " << c.recursive;
        recstore_close(s);
    }
}

TEST(ThumbCacheFilters, RetryDropsOnlyFailureMarkers)
{
    MemoryDisk disk;
    RecordStore* s = recstore_open_with(&disk.calls, "c", 1, 1);
    ASSERT_NE(s, nullptr);
    uint8_t marker[16];
    thumbcache_failure_marker(42, marker);
    const Bytes picture = raw_entry(2, 2, 32);
    ASSERT_TRUE(recstore_append(s, "v/failed.mp4", THUMBCACHE_KIND_BASE | 1, 5, 6, marker, 16));
    ASSERT_TRUE(recstore_append(s, "v/good.mp4", THUMBCACHE_KIND_BASE, 5, 6, picture.data(),
                                static_cast<uint32_t>(picture.size())));
    ASSERT_TRUE(recstore_append(s, "v/deeper/failed.mp4", THUMBCACHE_KIND_BASE, 5, 6, marker, 16));
    ASSERT_TRUE(recstore_append(s, "v/embedded.jpg", THUMBCACHE_KIND_BASE | 16, 5, 6, marker, 16));
    // Only "v/failed.mp4" goes. The picture stays, the marker under "v/deeper" stays, and the
    // marker whose kind has the 16 bit set stays, so the filter removes neither a real picture nor
    // every marker.
    ThumbCacheFailureFilter filter = {s, 1, 0};
    ASSERT_TRUE(recstore_delete_filtered(s, "v", thumbcache_is_failure_entry, &filter));
    std::vector<std::string> got = live_keys(s);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"v/deeper/failed.mp4", "v/embedded.jpg", "v/good.mp4"}));
    recstore_close(s);
}

}  // namespace
