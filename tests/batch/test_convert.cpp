// Batch conversion through the real decoders and encoders under Wine: every
// output decoded back, numbering around existing files, bad sources, eight
// workers, cancelling, a target folder that cannot be written.
#include <windows.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_convert.h"
#include "core/file_io.h"
#include "decode/decode_chain.h"
#include "image/image_gdiplus.h"
#include "tests/decode/byext_test_files.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/test_paths.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Passed as the encoder id to GdipSaveImageToFile, so write_png writes PNG whatever the path's
// extension.
constexpr CLSID kPng = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Pixels are row-major ARGB words; a failed ASSERT leaves only this helper, and the calling test
// goes on.
void write_png(const std::wstring& path, uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels)
{
    GpImage* image = test_bitmap_argb(w, h, pixels);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(GdipSaveImageToFile(image, path.c_str(), &kPng, nullptr), Ok);
    GdipDisposeImage(image);
}

void copy_fixture(const wchar_t* name, const std::wstring& to)
{
    // TRUE makes CopyFileW fail when the target already exists, so each fixture must land on a new
    // name.
    ASSERT_TRUE(CopyFileW((test_data_dir() + L"decode\\" + name).c_str(), to.c_str(), TRUE));
}

// Pixels of a file through the decoder chain (WebP and AVIF included).
std::vector<uint32_t> decoded(const std::wstring& path, uint32_t* w, uint32_t* h)
{
    DecodeLoaded loaded;
    std::vector<uint32_t> pixels;
    *w = *h = 0;
    // The size is read only after the chain succeeds; otherwise w and h stay 0 and an empty vector
    // comes back, while the loaded result is freed on both paths.
    if (decode_run_chain(path.c_str(), &loaded) && image_get_size_checked(loaded.image, w, h)) {
        // Collected row by row, so callers find pixel x, y at y * w + x.
        for (uint32_t y = 0; y < *h; ++y)
            for (uint32_t x = 0; x < *w; ++x)
                pixels.push_back(test_pixel(loaded.image, x, y));
    }
    decode_loaded_free(&loaded);
    return pixels;
}

// True when each of the four 8-bit channels, alpha included, differs by at most tolerance;
// 0xFFFF0000 against 0xFFE80A00 differs by 23 and 10, so 24 accepts it.
bool close_to(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

std::vector<std::wstring> files_in(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    // The pattern needs folder to end in a separator, as in_ and out_ do.
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Only plain files count, which also drops the . and .. entries.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // Sorted so a listing can be compared with a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

// Owns one job for a target folder and frees it when the scope ends, even after a failed ASSERT in
// go.
struct Conversion {
    BatchJob* job;
    explicit Conversion(const std::wstring& target) : job(batch_job_create(target.c_str())) {}
    ~Conversion() { batch_job_free(job); }
    void go()
    {
        // Items are sorted before the start, so indices in the tests follow sorted source order;
        // go returns only after the run has finished.
        batch_sort_items(job);
        ASSERT_TRUE(batch_convert_start(job));
        batch_convert_wait(job);
    }
};

class BatchConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own temporary tree with an in and an out folder.
        root_ = test_temp_dir(L"batch_convert");
        in_ = root_ + L"in\\";
        out_ = root_ + L"out\\";
        CreateDirectoryW(in_.c_str(), nullptr);
        CreateDirectoryW(out_.c_str(), nullptr);
    }
    void TearDown() override
    {
        // Resets the encode function that the cancel test replaces, before the tree is removed.
        batch_set_encode_function(nullptr);
        test_remove_tree(root_);
    }
    std::wstring root_, in_, out_;
};

// Left half opaque red, right half transparent with blue under it.
const std::vector<uint32_t> kHalf = [] {
    // An 8 x 4 image: columns 0 to 3 are 0xFFFF0000, and columns 4 to 7 have alpha 0.
    std::vector<uint32_t> p(8 * 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            p[y * 8 + x] = x < 4 ? 0xFFFF0000u : 0x000000FFu;
    return p;
}();

TEST_F(BatchConvert, EveryFormatDecodesBackToItsSource)
{
    write_png(in_ + L"half.png", 8, 4, kHalf);
    struct {
        int format;
        int lossless;
        const wchar_t* file;
        int tolerance;
        bool flattened;  // the transparent half becomes white
    } const cases[] = {
        {BATCH_FORMAT_PNG, 0, L"half_neu.png", 0, false},
        {BATCH_FORMAT_TIFF, 0, L"half_neu.tif", 0, false},
        {BATCH_FORMAT_BMP, 0, L"half_neu.bmp", 0, true},
        {BATCH_FORMAT_JPEG, 0, L"half_neu.jpg", 24, true},
        {BATCH_FORMAT_WEBP, 1, L"half_neu.webp", 0, false},
        {BATCH_FORMAT_AVIF, 1, L"half_neu.avif", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file, c.file + wcslen(c.file)));
        Conversion run(out_);
        run.job->format = c.format;
        run.job->lossless = c.lossless;
        ASSERT_EQ(batch_add_file(run.job, (in_ + L"half.png").c_str()), 1);
        run.go();
        // On failure the item's status text is printed.
        EXPECT_EQ(batch_item_state(run.job, 0), BATCH_SAVED) << run.job->items[0].status;
        EXPECT_STREQ(run.job->items[0].status, L"Gespeichert");
        ASSERT_NE(run.job->items[0].saved_as, nullptr);
        // The output name is the source stem plus _neu and the format's extension.
        EXPECT_EQ(std::wstring(run.job->items[0].saved_as), out_ + c.file);
        uint32_t w = 0, h = 0;
        const std::vector<uint32_t> pixels = decoded(out_ + c.file, &w, &h);
        ASSERT_EQ(w, 8u);
        ASSERT_EQ(h, 4u);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Only the JPEG row has a tolerance; i % 8 is the column because rows are 8 wide, so
            // columns 3 and 4 at the edge are skipped.
            if (c.tolerance && (i % 8 == 3 || i % 8 == 4))
                continue;  // JPEG rings at the hard edge between the halves
            uint32_t expected = kHalf[i];
            // For BMP and JPEG the transparent half is expected as opaque white.
            if (c.flattened && (expected >> 24) == 0)
                expected = 0xFFFFFFFFu;
            if ((expected >> 24) == 0)  // under alpha 0 only the alpha counts for some decoders
                EXPECT_EQ(pixels[i] >> 24, 0u) << i;
            else
                EXPECT_TRUE(close_to(pixels[i], expected, c.tolerance)) << i << ": " << std::hex << pixels[i];
        }
    }
    // Each of the six rows wrote one file into the same folder; any other count means a leftover
    // or a missing output.
    EXPECT_EQ(files_in(out_).size(), 6u) << "no temporary left";
}

TEST_F(BatchConvert, NumbersAroundExistingFilesOrSkipsAndReportsBadSources)
{
    copy_fixture(L"orient-6.jpg", in_ + L"foto.jpg");
    copy_fixture(L"not-an-image.jpg", in_ + L"kaputt.jpg");
    copy_fixture(L"jpeg-65000-header.jpg", in_ + L"riesig.jpg");
    copy_fixture(L"png-truncated.png", in_ + L"halb.png");
    // 60000 x 60000 behind 1,100 fill bytes: refused like the plain one.
    copy_fixture(L"jpeg-60000-fill-padded.jpg", in_ + L"verpackt.jpg");
    // An existing foto_neu.jpg makes the job number the output as foto_neu_2.jpg; the existing
    // file must keep its content.
    ASSERT_TRUE(test_write_file(out_ + L"foto_neu.jpg", "keep"));
    std::vector<std::string> sources;
    for (const wchar_t* name : {L"foto.jpg", L"kaputt.jpg", L"riesig.jpg", L"halb.png", L"verpackt.jpg"})
        sources.push_back(test_read_file(in_ + name));

    Conversion run(out_);
    run.job->format = BATCH_FORMAT_JPEG;
    ASSERT_EQ(batch_add_folder(run.job, in_.c_str(), 0, 0, out_.c_str()), 1);
    ASSERT_EQ(run.job->count, 5u);
    run.go();
    // Sorted: foto, halb, kaputt, riesig, verpackt.
    EXPECT_EQ(batch_item_state(run.job, 0), BATCH_SAVED);
    EXPECT_EQ(std::wstring(run.job->items[0].saved_as), out_ + L"foto_neu_2.jpg");
    // In sorted order, items 1 to 4 are the four bad sources, each with the read-failure status.
    for (uint32_t i = 1; i < 5; ++i) {
        EXPECT_EQ(batch_item_state(run.job, i), BATCH_ERROR) << i;
        EXPECT_STREQ(run.job->items[i].status, L"Lesen fehlgeschlagen / Format nicht unterstützt");
    }
    EXPECT_EQ(test_read_file(out_ + L"foto_neu.jpg"), "keep");
    // Orientation 6 comes out upright: 16 x 32, red top left, yellow bottom right.
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = decoded(out_ + L"foto_neu_2.jpg", &w, &h);
    ASSERT_EQ(w, 16u);
    ASSERT_EQ(h, 32u);
    // Index 2 * 16 + 2 lies near the top-left corner and 29 * 16 + 13 near the bottom-right; a
    // tolerance of 40 absorbs JPEG loss.
    EXPECT_TRUE(close_to(pixels[2 * 16 + 2], 0xFFFF0000u, 40)) << std::hex << pixels[2 * 16 + 2];
    EXPECT_TRUE(close_to(pixels[29 * 16 + 13], 0xFFFFFF00u, 40)) << std::hex << pixels[29 * 16 + 13];
    size_t i = 0;
    for (const wchar_t* name : {L"foto.jpg", L"kaputt.jpg", L"riesig.jpg", L"halb.png", L"verpackt.jpg"})
        EXPECT_EQ(test_read_file(in_ + name), sources[i++]) << "sources stay byte-identical";
    // The bad sources left no output behind.
    EXPECT_EQ(files_in(out_), (std::vector<std::wstring>{L"foto_neu.jpg", L"foto_neu_2.jpg"}));

    // Skipping existing targets.
    Conversion skip(out_);
    skip.job->format = BATCH_FORMAT_JPEG;
    // Mode 0 skips an existing target instead of numbering it.
    skip.job->conflict_mode = 0;
    ASSERT_EQ(batch_add_file(skip.job, (in_ + L"foto.jpg").c_str()), 1);
    skip.go();
    EXPECT_EQ(batch_item_state(skip.job, 0), BATCH_SKIPPED);
    EXPECT_STREQ(skip.job->items[0].status, L"Zieldatei bereits vorhanden");
    EXPECT_EQ(test_read_file(out_ + L"foto_neu.jpg"), "keep");
}

IcoImageSpec icon_entry(uint8_t side, uint32_t colour)
{
    // A one-colour entry of side x side pixels built with ico_dib32.
    return {side, side, 0, 32, ico_dib32(side, side, std::vector<uint32_t>(side * side, colour))};
}

void write_bytes(const std::wstring& path, const Bytes& bytes)
{
    ASSERT_TRUE(test_write_file(path, std::string(bytes.begin(), bytes.end())));
}

TEST_F(BatchConvert, AnIconFileIsReadByTheIconReader)
{
    // The icon reader takes the first entry, whichever one GDI+ would pick,
    // and refuses the whole file when any entry of its directory is bad.
    constexpr uint32_t kRedHalf = 0x80FF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
    std::vector<IcoImageSpec> bad_second = {icon_entry(16, kRedHalf), icon_entry(32, kGreen)};
    // A nonzero reserved field in the second entry must make the whole file fail, though the first
    // entry is valid.
    bad_second[1].reserved = 1;
    struct Row {
        const wchar_t* name;
        std::vector<IcoImageSpec> entries;
        bool saved;
    };
    const Row rows[] = {
        {L"small_first", {icon_entry(16, kRedHalf), icon_entry(32, kGreen), icon_entry(48, kBlue)}, true},
        {L"large_first", {icon_entry(48, kBlue), icon_entry(32, kGreen), icon_entry(16, kRedHalf)}, true},
        {L"bad_second", bad_second, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name, row.name + wcslen(row.name)));
        write_bytes(in_ + row.name + L".ico", ico_build(row.entries));
        Conversion run(out_);
        run.job->format = BATCH_FORMAT_PNG;
        ASSERT_EQ(batch_add_file(run.job, (in_ + row.name + L".ico").c_str()), 1);
        run.go();
        if (!row.saved) {
            EXPECT_EQ(batch_item_state(run.job, 0), BATCH_ERROR);
            EXPECT_STREQ(run.job->items[0].status, L"Lesen fehlgeschlagen / Format nicht unterstützt");
            continue;
        }
        ASSERT_EQ(batch_item_state(run.job, 0), BATCH_SAVED) << run.job->items[0].status;
        uint32_t w = 0, h = 0;
        const std::vector<uint32_t> pixels = decoded(out_ + row.name + L"_neu.png", &w, &h);
        // The expected size and colour are those of the first entry: 16 with half-alpha red for
        // small_first, 48 with blue for large_first.
        const uint8_t side = row.entries[0].width;
        EXPECT_EQ(w, side);
        EXPECT_EQ(h, side);
        const uint32_t colour = side == 16 ? kRedHalf : kBlue;
        EXPECT_EQ(pixels, std::vector<uint32_t>(side * side, colour));
    }
    // bad_second wrote nothing, so only the two readable icons have outputs.
    EXPECT_EQ(files_in(out_), (std::vector<std::wstring>{L"large_first_neu.png", L"small_first_neu.png"}));
}

TEST_F(BatchConvert, EightWorkersGiveEverySourceItsOwnOutput)
{
    Conversion run(out_);
    for (uint32_t i = 0; i < 40; ++i) {
        const std::wstring folder = in_ + L"f" + std::to_wstring(i) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        // The colour changes with i: red rises by 6 and green falls by 6 per step, so i = 2 gives
        // 0xFF0CF340.
        const uint32_t colour = 0xFF000000u | (i * 6) << 16 | (255 - i * 6) << 8 | 0x40;
        write_png(folder + L"x.png", 4, 3, std::vector<uint32_t>(12, colour));
    }
    // The target folder lies inside the scanned tree and is never entered.
    ASSERT_EQ(batch_add_folder(run.job, in_.c_str(), 1, 0, (in_ + L"f0").c_str()), 1);
    // Of the 40 folders, f0 is the target and is left out, which leaves 39 sources.
    ASSERT_EQ(run.job->count, 39u);
    // The job was created for out_, so the target becomes f0 before the start.
    wcscpy(run.job->target_folder, (in_ + L"f0").c_str());
    run.job->parallel = 8;
    run.job->format = BATCH_FORMAT_WEBP;
    run.job->lossless = 1;
    run.go();
    std::set<std::wstring> outputs;
    for (uint32_t i = 0; i < run.job->count; ++i) {
        ASSERT_EQ(batch_item_state(run.job, i), BATCH_SAVED) << i;
        // Every source is named x.png and all outputs share one folder, so 39 distinct saved_as
        // paths show that no two workers took the same numbered name.
        outputs.insert(run.job->items[i].saved_as);
        uint32_t w = 0, h = 0, sw = 0, sh = 0;
        // Lossless WebP must give back exactly the source pixels.
        EXPECT_EQ(decoded(run.job->items[i].saved_as, &w, &h), decoded(run.job->items[i].source, &sw, &sh)) << i;
    }
    EXPECT_EQ(outputs.size(), 39u);
    EXPECT_EQ(run.job->done_count.load(), 39);
}

TEST_F(BatchConvert, FolderScanStopsAt32LevelsAndSkipsLinks)
{
    // A png at every level 0..34 below in_.
    std::wstring folder = in_;
    // Each level gets one PNG, and a d folder one level deeper holds the next.
    for (int level = 0; level <= 34; ++level) {
        write_png(folder + L"p" + std::to_wstring(level) + L".png", 1, 1, {0xFF000000u});
        folder += L"d\\";
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    // A link to a folder is not entered (it could lead anywhere, even back up).
    const bool linked =
        CreateSymbolicLinkW((in_ + L"link").c_str(), (root_ + L"out").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
    // This file is reachable from in_ only through the link.
    write_png(out_ + L"behind_link.png", 1, 1, {0xFF000000u});
    Conversion run(out_);
    ASSERT_EQ(batch_add_folder(run.job, in_.c_str(), 1, 0, L""), 1);
    batch_sort_items(run.job);
    std::set<std::wstring> names;
    for (uint32_t i = 0; i < run.job->count; ++i)
        names.insert(std::wstring(file_name_part(run.job->items[i].source)));
    // Thirty-three names are p0 through p32, the top folder plus 32 levels below it; p33, p34 and
    // the file behind the link stay out.
    EXPECT_EQ(names.size(), 33u);
    EXPECT_TRUE(names.count(L"p32.png"));
    EXPECT_FALSE(names.count(L"p33.png"));
    EXPECT_FALSE(names.count(L"behind_link.png"));
    // Without a symbolic link, the duplicate checks below are not run either.
    if (!linked)
        GTEST_SKIP() << "no symbolic link here; the link case was not checked";
    // Adding the same files again, or with other letter case, keeps one entry each.
    ASSERT_EQ(batch_add_file(run.job, (in_ + L"p0.png").c_str()), 1);
    ASSERT_EQ(batch_add_file(run.job, (in_ + L"P0.PNG").c_str()), 1);
    batch_sort_items(run.job);
    // Both adds, one with other letter case, leave the count at 33.
    EXPECT_EQ(run.job->count, 33u);
}

std::atomic<int> g_encoding{0};

// Marks that an encode began, waits in 5 ms steps until the job's cancel flag is set, then reports
// failure.
bool blocking_encoder(BatchJob* job, void*, IStream*)
{
    g_encoding = 1;
    while (!util_flag_test(&job->cancel))
        Sleep(5);
    return false;
}

TEST_F(BatchConvert, CancelStopsTheRunningEntryAndLeavesTheRestPending)
{
    for (const wchar_t* name : {L"a.png", L"b.png", L"c.png"})
        write_png(in_ + name, 2, 2, std::vector<uint32_t>(4, 0xFF336699u));
    Conversion run(out_);
    ASSERT_EQ(batch_add_folder(run.job, in_.c_str(), 0, 0, out_.c_str()), 1);
    batch_set_encode_function(blocking_encoder);
    g_encoding = 0;
    ASSERT_TRUE(batch_convert_start(run.job));
    // Waits up to 2000 x 5 ms, about 10 seconds, for the first encode to begin.
    for (int i = 0; i < 2000 && !g_encoding; ++i)
        Sleep(5);
    ASSERT_EQ(g_encoding.load(), 1);
    batch_convert_request_cancel(run.job);
    batch_convert_wait(run.job);
    // The entry that was encoding is cancelled, and entries never started stay pending.
    EXPECT_EQ(batch_item_state(run.job, 0), BATCH_CANCELLED);
    EXPECT_STREQ(run.job->items[0].status, L"Abgebrochen");
    EXPECT_EQ(batch_item_state(run.job, 1), BATCH_PENDING);
    EXPECT_EQ(batch_item_state(run.job, 2), BATCH_PENDING);
    // The failed encode left no output file, not even a temporary one.
    EXPECT_TRUE(files_in(out_).empty());
}

TEST_F(BatchConvert, ATargetFolderThatCannotBeWrittenFailsEachEntry)
{
    write_png(in_ + L"a.png", 2, 2, std::vector<uint32_t>(4, 0xFF336699u));
    // A file where the folder should be.
    const std::wstring not_a_folder = root_ + L"plain";
    ASSERT_TRUE(test_write_file(not_a_folder, ""));
    Conversion run(not_a_folder);
    ASSERT_EQ(batch_add_file(run.job, (in_ + L"a.png").c_str()), 1);
    run.go();
    EXPECT_EQ(batch_item_state(run.job, 0), BATCH_ERROR);
    EXPECT_STREQ(run.job->items[0].status, L"Schreiben fehlgeschlagen (Zugriff / Speicherplatz)");
    // Nothing was written into the file.
    EXPECT_EQ(test_read_file(not_a_folder), "");
}

}  // namespace
