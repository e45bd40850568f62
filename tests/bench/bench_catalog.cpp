// Catalog benchmark: prints figures, judges nothing (scripts/bench.sh makes
// the seed files and runs it under Wine).
//
//   bench_catalog <folder>   with seed-1.jpg ... seed-4.jpg (tool-made JPEGs
//                            with XMP dc:subject lists)
//
//  1. Keyword scan of 10,000 JPEGs (hard links to the seeds, made here in
//     <folder>\links) from start to the finished message, against a bare
//     loop that opens each file and reads its APP1 segments up to SOS
//     (goal: at most 1.5 times the bare loop).
//  2. The rescan of the same files (all unchanged) against a bare loop of
//     GetFileAttributesExW.
//  3. A catalog of 100,000 entries and 200 tags: catalog_paths_with_tag and
//     a two-word search over every entry, each beside a plain loop over the
//     paths; open and save beside a plain read and write of the same bytes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <io.h>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_keywords.h"
#include "catalog/catalog_scan.h"
#include "metadata/meta_xmp.h"
#include "core/settings_portable.h"
#include "tests/bench/bench_clock.h"

namespace {

// The file's APP1 payloads up to SOS, read whole, other segments skipped;
// with parse, XMP packets also go through meta_parse_xmp.
size_t bare_app1_bytes(const wchar_t* path, bool parse = false)
{
    FILE* f = _wfopen(path, L"rb");
    if (!f)
        return 0;
    size_t total = 0;
    uint8_t head[4];
    std::vector<uint8_t> buffer;
    // Only a file that starts with the JPEG start-of-image marker FF D8 is walked; any other file,
    // like one that does not open, counts 0 bytes. Each step reads a 4-byte segment header
    // (marker, then a big-endian length), and the walk ends at SOS (DA), at EOI (D9), at a byte
    // that is not FF, or at a short read.
    if (fread(head, 1, 2, f) == 2 && head[0] == 0xFF && head[1] == 0xD8) {
        while (fread(head, 1, 4, f) == 4 && head[0] == 0xFF && head[1] != 0xDA && head[1] != 0xD9) {
            // The length field counts its own two bytes, so 2 comes off: a field of 00 10 gives 14
            // payload bytes to read or skip.
            const size_t length = (static_cast<size_t>(head[2]) << 8 | head[3]) - 2;
            // APP1 payloads are read whole into the one reused buffer and added to the total.
            // Every other segment is sought past, so no bytes are read for it, and a failed seek
            // ends the walk.
            if (head[1] == 0xE1) {
                buffer.resize(length);
                if (fread(buffer.data(), 1, length, f) != length)
                    break;
                total += length;
                // The XMP identifier is 28 characters followed by a zero byte, so the 29-byte
                // compare also checks that zero and the packet starts right after it. The keyword
                // set is freed at once, so only the parse itself is timed.
                if (parse && length > 29 && std::memcmp(buffer.data(), "http://ns.adobe.com/xap/1.0/", 29) == 0) {
                    MetaStringSet keywords = {};
                    XmpKeywordInfo info = {};
                    meta_parse_xmp(buffer.data() + 29, length - 29, &keywords, &info);
                    meta_string_set_free(&keywords);
                }
            } else if (_fseeki64(f, static_cast<int64_t>(length), SEEK_CUR) != 0) {
                break;
            }
        }
    }
    fclose(f);
    return total;
}

// file_read and file_skip adapt a FILE* to the CatalogByteSource callbacks built further down. The
// read returns what fread got, and the skip seeks forward and reports whether the seek succeeded.
size_t file_read(void* context, void* buffer, size_t size) { return fread(buffer, 1, size, static_cast<FILE*>(context)); }

bool file_skip(void* context, uint64_t count)
{
    return _fseeki64(static_cast<FILE*>(context), static_cast<int64_t>(count), SEEK_CUR) == 0;
}

// What the scan's finished message carried: its wParam as result bits and its lParam as the count
// of unreadable files.
struct Done {
    uint32_t flags, unreadable;
};

// The scan is started with window as the receiver, and only that window's messages are taken off
// the queue. None of them are dispatched, and everything before CATALOG_MSG_SCAN_DONE is dropped.
Done run_scan(HWND window, const std::vector<const wchar_t*>& paths)
{
    catalog_start_scan(window, paths.data(), static_cast<uint32_t>(paths.size()));
    MSG msg;
    while (GetMessageW(&msg, window, 0, 0) > 0) {
        if (msg.message == CATALOG_MSG_SCAN_DONE)
            return {static_cast<uint32_t>(msg.wParam), static_cast<uint32_t>(msg.lParam)};
    }
    // GetMessageW returned 0 or -1 before the finished message came, and flags of all ones mark
    // that case.
    return {0xFFFFFFFFu, 0};
}

// The ratio is the measured time over the bare time, e.g. 150 ms against 100 ms prints 1.50; a
// bare time of 0 prints 0 instead of dividing.
void print_ratio(const char* what, double ms, const char* bare_what, double bare_ms)
{
    std::printf("%-44s %9.1f ms   %-32s %9.1f ms   ratio %.2f\n", what, ms, bare_what, bare_ms,
                bare_ms > 0 ? ms / bare_ms : 0.0);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_catalog <folder with seed-1.jpg ... seed-4.jpg>\n");
        return 2;
    }
    // The trailing backslash lets every later name be appended directly, e.g. folder + L"links\\".
    const std::wstring folder = std::wstring(argv[1]) + L"\\";
    // A portable setup of its own: the catalog lives in <folder>\VeliskData.
    const std::wstring program = folder + L"Velisk.exe";
    // Opening with "wb" leaves an empty Velisk.ini beside the program path, truncating one that is
    // already there, before settings_portable_decide looks at that path.
    FILE* ini = _wfopen((folder + L"Velisk.ini").c_str(), L"wb");
    if (ini)
        fclose(ini);
    PortableState state = {};
    settings_portable_decide(program.c_str(), &state);
    settings_portable_use_for_test(&state);
    // Both catalog files are deleted from the data folder, so the first scan fills a catalog that
    // has no earlier file behind it.
    DeleteFileW((std::wstring(state.data_folder) + L"\\Velisk.catalog").c_str());
    DeleteFileW((std::wstring(state.data_folder) + L"\\Velisk.catalog.bak").c_str());
    if (!catalog_open()) {
        std::fprintf(stderr, "bench_catalog: the catalog does not open\n");
        return 1;
    }

    // 1. 10,000 hard links to the seeds.
    const std::wstring links = folder + L"links\\";
    CreateDirectoryW(links.c_str(), nullptr);
    std::vector<std::wstring> names;
    // Links are made only where the name is missing, so a later run reuses them. The seeds rotate
    // through i % 4 + 1: f00005.jpg links to seed-2.jpg.
    for (int i = 0; i < 10000; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"f%05d.jpg", i);
        names.push_back(links + name);
        if (GetFileAttributesW(names.back().c_str()) == INVALID_FILE_ATTRIBUTES) {
            wchar_t seed[32];
            swprintf(seed, 32, L"seed-%d.jpg", i % 4 + 1);
            if (!CreateHardLinkW(names.back().c_str(), (folder + seed).c_str(), nullptr)) {
                std::fprintf(stderr, "bench_catalog: no hard link (error %lu)\n", GetLastError());
                return 1;
            }
        }
    }
    // These pointers point into the strings of names, so names must not grow or change while paths
    // is in use.
    std::vector<const wchar_t*> paths;
    for (const std::wstring& n : names)
        paths.push_back(n.c_str());
    // This message-only window exists only to receive the scan's messages, which run_scan filters
    // on.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Warm the file cache once, as a second visit of a folder would find it.
    size_t app1 = 0;
    for (const wchar_t* p : paths)
        app1 += bare_app1_bytes(p);
    // The second, timed pass runs on a warm file cache. app1 is reset so that the printed byte
    // count is that of one pass.
    double t0 = bench_now_ms();
    app1 = 0;
    for (const wchar_t* p : paths)
        app1 += bare_app1_bytes(p);
    const double bare_read = bench_now_ms() - t0;
    t0 = bench_now_ms();
    const Done first = run_scan(window, paths);
    const double scan = bench_now_ms() - t0;
    std::printf("catalog: %u tags, %u entries after the scan (result bits %u, %u unreadable); %zu APP1 bytes\n",
                g_catalog.tag_count, g_catalog.entry_count, first.flags, first.unreadable, app1);
    print_ratio("keyword scan, 10,000 JPEGs", scan, "bare APP1 reading loop", bare_read);
    t0 = bench_now_ms();
    // The parse pass is timed on its own and is compared with the scan here and with the
    // catalog_jpeg_read_keywords loop below.
    for (const wchar_t* p : paths)
        bare_app1_bytes(p, true);
    const double bare_parse = bench_now_ms() - t0;
    print_ratio("keyword scan, 10,000 JPEGs", scan, "bare loop + meta_parse_xmp", bare_parse);
    // The scan's own reading step alone (open, walk, parse), no catalog.
    t0 = bench_now_ms();
    // The first two bytes are read off before the source is handed on, so
    // catalog_jpeg_read_keywords starts right after them. Files that do not open or are shorter
    // than two bytes are skipped, and the outcome is not looked at.
    for (const wchar_t* p : paths) {
        FILE* f = _wfopen(p, L"rb");
        uint8_t start[2];
        if (!f || fread(start, 1, 2, f) != 2) {
            if (f)
                fclose(f);
            continue;
        }
        const CatalogByteSource source = {f, &file_read, &file_skip};
        MetaStringSet keywords = {};
        CatalogXmpOutcome outcome = CATALOG_XMP_NONE;
        catalog_jpeg_read_keywords(&source, &keywords, &outcome);
        meta_string_set_free(&keywords);
        fclose(f);
    }
    const double walk = bench_now_ms() - t0;
    print_ratio("catalog_jpeg_read_keywords loop", walk, "bare loop + meta_parse_xmp", bare_parse);

    // The bare side of the rescan is one attribute query per file. Only the low 32 bits of each
    // size are summed, and the sum is printed.
    t0 = bench_now_ms();
    uint64_t sizes = 0;
    for (const wchar_t* p : paths) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(p, GetFileExInfoStandard, &data))
            sizes += data.nFileSizeLow;
    }
    const double bare_attributes = bench_now_ms() - t0;
    t0 = bench_now_ms();
    const Done second = run_scan(window, paths);
    const double rescan = bench_now_ms() - t0;
    print_ratio("rescan, 10,000 unchanged JPEGs", rescan, "bare attribute loop", bare_attributes);
    std::printf("   (rescan result bits %u, %u unreadable, %llu bytes)\n", second.flags, second.unreadable,
                static_cast<unsigned long long>(sizes));
    DestroyWindow(window);

    // 3. 100,000 entries, 200 tags, two or three references each.
    AcquireSRWLockExclusive(&g_catalog_lock);
    // The exclusive lock taken above covers the whole rebuild: clear, 200 tags, then 100,000
    // entries.
    catalog_clear(&g_catalog);
    // Tags 0 to 189 are made as CATALOG_KIND_TAG and 190 to 199 as CATALOG_KIND_ALBUM, all with
    // the create flag set.
    for (int t = 0; t < 200; ++t) {
        wchar_t name[32];
        swprintf(name, 32, L"Schlagwort %03d", t);
        catalog_find_tag(&g_catalog, name, t < 190 ? CATALOG_KIND_TAG : CATALOG_KIND_ALBUM, true);
    }
    // For i = 12345 the path is C:\Fotos\2020\Urlaub 25\IMG_012345.JPG. It gets tags 145 and 15
    // with true, and, since 12345 % 3 is 0, tag 85 with false.
    for (int i = 0; i < 100000; ++i) {
        wchar_t path[128];
        swprintf(path, 128, L"C:\\Fotos\\%04d\\Urlaub %02d\\IMG_%06d.JPG", 2000 + i % 25, i % 40, i);
        const int32_t entry = catalog_find_entry(&g_catalog, path, true);
        catalog_set_tag(&g_catalog, entry, static_cast<uint32_t>(i % 200), true);
        catalog_set_tag(&g_catalog, entry, static_cast<uint32_t>((i * 7) % 200), true);
        if (i % 3 == 0)
            catalog_set_tag(&g_catalog, entry, static_cast<uint32_t>((i * 13) % 200), false);
    }
    ReleaseSRWLockExclusive(&g_catalog_lock);

    // Tags 0, 17, ..., 153 are each fetched once. The time is divided by 10 for a mean per call,
    // and every returned array is handed back to catalog_free_paths.
    uint32_t count = 0;
    t0 = bench_now_ms();
    uint32_t found = 0;
    for (int t = 0; t < 10; ++t) {
        wchar_t** tagged = catalog_paths_with_tag(static_cast<uint32_t>(t * 17), &count);
        found += count;
        catalog_free_paths(tagged, count);
    }
    const double with_tag = (bench_now_ms() - t0) / 10;
    t0 = bench_now_ms();
    uint32_t plain_found = 0;
    // The plain side duplicates the path of each entry that holds the tag. It stops at the first
    // matching reference, so an entry counts once. found and plain_found are printed side by side.
    for (int t = 0; t < 10; ++t) {
        std::vector<wchar_t*> copies;
        const uint32_t tag = static_cast<uint32_t>(t * 17);
        for (uint32_t e = 0; e < g_catalog.entry_count; ++e) {
            const CatalogEntry& entry = g_catalog.entries[e];
            for (uint32_t r = 0; r < entry.ref_count; ++r) {
                if (entry.refs[r] == tag) {
                    copies.push_back(_wcsdup(entry.path));
                    break;
                }
            }
        }
        plain_found += static_cast<uint32_t>(copies.size());
        for (wchar_t* c : copies)
            free(c);
    }
    const double plain_tag = (bench_now_ms() - t0) / 10;
    print_ratio("catalog_paths_with_tag, 100,000 entries", with_tag, "plain loop over the entries", plain_tag);
    std::printf("   (%u and %u paths over 10 tags)\n", found, plain_found);

    // One word in the file names of a tenth of the entries, one in every
    // tag name; the plain loop looks for two words in the file names.
    const wchar_t* search = L"img_00 schlagwort";
    t0 = bench_now_ms();
    uint32_t matches = 0;
    AcquireSRWLockShared(&g_catalog_lock);
    for (uint32_t e = 0; e < g_catalog.entry_count; ++e)
        matches += catalog_entry_matches_search(&g_catalog, e, search) ? 1 : 0;
    ReleaseSRWLockShared(&g_catalog_lock);
    const double searched = bench_now_ms() - t0;
    t0 = bench_now_ms();
    uint32_t plain_matches = 0;
    // Only the file name after the last backslash is copied, at most 127 characters, then
    // lowercased. A name counts when it holds both "img_00" and "jpg": with IMG_%06d this is i
    // below 10,000, a tenth of the entries.
    for (uint32_t e = 0; e < g_catalog.entry_count; ++e) {
        const wchar_t* slash = wcsrchr(g_catalog.entries[e].path, L'\\');
        wchar_t lower[128];
        wcsncpy(lower, slash ? slash + 1 : g_catalog.entries[e].path, 127);
        lower[127] = 0;
        _wcslwr(lower);
        plain_matches += wcsstr(lower, L"img_00") && wcsstr(lower, L"jpg") ? 1 : 0;
    }
    const double plain_search = bench_now_ms() - t0;
    print_ratio("two-word search, 100,000 entries", searched, "plain substring loop over paths", plain_search);
    std::printf("   (%u and %u matches)\n", matches, plain_matches);

    // The save is timed while the exclusive lock is held, so no other catalog access runs during
    // it.
    AcquireSRWLockExclusive(&g_catalog_lock);
    t0 = bench_now_ms();
    const int saved = catalog_save();
    const double save = bench_now_ms() - t0;
    ReleaseSRWLockExclusive(&g_catalog_lock);
    const std::wstring file = std::wstring(state.data_folder) + L"\\Velisk.catalog";
    std::vector<char> bytes;
    FILE* f = _wfopen(file.c_str(), L"rb");
    if (f) {
        _fseeki64(f, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(_ftelli64(f)));
        _fseeki64(f, 0, SEEK_SET);
        // t0 is reset just before the fread, so the plain read covers only reading the saved
        // bytes. A short read clears bytes, and the plain write then writes nothing.
        t0 = bench_now_ms();
        const size_t read = fread(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        if (read != bytes.size())
            bytes.clear();
    }
    const double plain_read = bench_now_ms() - t0;
    const std::wstring copy = folder + L"plain-copy.bin";
    t0 = bench_now_ms();
    f = _wfopen(copy.c_str(), L"wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fflush(f);
        // _commit forces the copy to disk before the clock stops, and the copy is deleted once
        // timed.
        _commit(_fileno(f));
        fclose(f);
    }
    const double plain_write = bench_now_ms() - t0;
    DeleteFileW(copy.c_str());
    print_ratio("save, 100,000 entries", save, "plain write + commit", plain_write);
    std::printf("   (saved %d, %zu bytes)\n", saved, bytes.size());
    // After the shutdown, the timed catalog_open loads the file just saved. The entry count
    // printed after it shows how many came back.
    catalog_shutdown();
    t0 = bench_now_ms();
    const int opened = catalog_open();
    const double open = bench_now_ms() - t0;
    print_ratio("open, 100,000 entries", open, "plain read", plain_read);
    std::printf("   (opened %d, %u entries)\n", opened, g_catalog.entry_count);
    catalog_shutdown();
    // Null is handed to settings_portable_use_for_test after the last shutdown, once the catalog
    // is closed.
    settings_portable_use_for_test(nullptr);
    return 0;
}
