// Thumbnail production under Wine on files made by ImageMagick, exiftool,
// cwebp and avifenc (tests/data/thumbs/make-fixtures.sh): the fit and the
// upright picture of every source in all three colour modes, the EXIF
// thumbnail mode, broken files grey and never cached, the header check that
// keeps oversized files from GDI+, the cache entries of each mode, and no
// entry when the file changed while its thumbnail was made. Also writes all
// modes side by side into test-output\thumbs-modes.png for a person to see.
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"
#include "thumbs/thumbcache.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbcache_source.h"
#include "video/video_tools.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The bitmap's own size and depth, and its pixels as 0x00RRGGBB, top row first.
struct Cell {
    // The size and depth are the bitmap's own, so an 8-bit palette bitmap reports 8 in bits while
    // rgb still holds one 32-bit value per pixel after expansion.
    uint32_t width = 0, height = 0, bits = 0;
    std::vector<uint32_t> rgb;
    // Masks off the top byte, which GetDIBits does not fill with a colour. There is no bounds
    // check, so callers keep x below width, y below height, and call this only when rgb is not
    // empty.
    uint32_t at(uint32_t x, uint32_t y) const { return rgb[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// Returns an empty Cell for a null handle or a failed GetObjectW. Otherwise GetDIBits converts the
// pixels, whatever the bitmap's depth, into 32-bit values through the bitmap's colour table, so
// palette and true-colour thumbnails compare directly.
Cell read_cell(HBITMAP bitmap)
{
    Cell cell;
    BITMAP b;
    if (!bitmap || !GetObjectW(bitmap, sizeof b, &b))
        return cell;
    cell.width = static_cast<uint32_t>(b.bmWidth);
    cell.height = static_cast<uint32_t>(b.bmHeight);
    cell.bits = b.bmBitsPixel;
    cell.rgb.resize(static_cast<size_t>(cell.width) * cell.height);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = b.bmWidth;
    // A negative height asks GetDIBits for top-down rows, so rgb[0] is the top-left pixel as Cell
    // promises.
    info.bmiHeader.biHeight = -b.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // GetDIBits needs a device context for the conversion; the screen DC is borrowed only for this
    // call and released straight after.
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, cell.height, cell.rgb.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A partial read becomes an empty rgb rather than half-filled pixels; expect_picture and the
    // other checks treat empty rgb as a failed thumbnail.
    if (rows != static_cast<int>(cell.height))
        cell.rgb.clear();
    return cell;
}

// Compares the blue, green and red bytes separately against the tolerance and ignores the top
// byte. For example, 0xFF1010 against kRed with tolerance 72 gives differences 0, 16 and 16, so it
// returns true.
bool close_to(uint32_t pixel, uint32_t rgb, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

// The quadrant colours that expect_picture probes for in the fixtures.
const uint32_t kRed = 0xFF0000, kLime = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kMagenta = 0xFF00FF;
// The exact fill expected around the picture in the 200 x 200 mode and across the whole bitmap of
// a broken file.
const uint32_t kGrey = 0xC0C0C0;

// QUARTERS is red, lime, blue and yellow from top-left to bottom-right. THUMB_QUARTERS has magenta
// at bottom-right, as the EXIF thumbnail shows. TALL is red above blue.
enum Layout { QUARTERS, THUMB_QUARTERS, TALL };

// embedded is the EXIF thumbnail setting handed to apply. fit_width and fit_height are the
// expected picture size after fitting: 196 x 49 for the wide sources and 1 x 196 for the tall
// ones.
struct Source {
    const wchar_t* file;
    int embedded;
    uint32_t fit_width, fit_height;
    Layout layout;
};

// Every source kind once; the JPEGs with the EXIF thumbnail mode off and on.
const Source kSources[] = {
    {L"wide.png", 0, 196, 49, QUARTERS},         {L"wide.tif", 0, 196, 49, QUARTERS},
    {L"wide.gif", 0, 196, 49, QUARTERS},         {L"wide.webp", 0, 196, 49, QUARTERS},
    {L"wide.avif", 0, 196, 49, QUARTERS},        {L"icon.ico", 0, 196, 49, QUARTERS},
    {L"wide-orient6.jpg", 0, 196, 49, QUARTERS}, {L"wide-orient6.jpg", 1, 196, 49, THUMB_QUARTERS},
    {L"thumb-ifd1.jpg", 0, 196, 49, QUARTERS},   {L"thumb-ifd1.jpg", 1, 196, 49, THUMB_QUARTERS},
    {L"tall.png", 0, 1, 196, TALL},              {L"tall.tif", 0, 1, 196, TALL},
    // The EXIF thumbnail announces 60000 x 60000: not decoded, the photo is used.
    {L"huge-thumb.jpg", 1, 196, 49, QUARTERS},
};

std::wstring data(const wchar_t* name) { return test_data_dir() + L"thumbs\\" + name; }

// The first ThumbSettings field is always 1 here; only the EXIF thumbnail mode, colour mode and
// compression vary between calls.
void apply(int mode, int embedded, int compression = 1)
{
    ThumbSettings s = {1, embedded, mode, compression};
    thumbs_apply_settings_values(&s);
}

// Checks where the picture lies in the bitmap of `mode` and that it shows upright.
void expect_picture(const Cell& cell, int mode, const Source& s, const std::string& what)
{
    // An ASSERT in a void helper ends only this function. The calling test carries on, with the
    // failure recorded.
    ASSERT_FALSE(cell.rgb.empty()) << what;
    uint32_t x0 = 0, y0 = 0;
    // In this mode the picture is centred in a grey 200 x 200 bitmap. For 196 x 49 that gives x0 =
    // 2 and y0 = 75, because (200 - 49) / 2 truncates to 75.
    if (mode == THUMBS_COLOUR_NORMAL) {
        ASSERT_EQ(cell.width, 200u) << what;
        ASSERT_EQ(cell.height, 200u) << what;
        x0 = (200 - s.fit_width) / 2;
        y0 = (200 - s.fit_height) / 2;
        EXPECT_TRUE(close_to(cell.at(0, 0), kGrey, 2)) << what;
        EXPECT_TRUE(close_to(cell.at(199, 199), kGrey, 2)) << what;
    } else {
        EXPECT_EQ(cell.width, s.fit_width) << what;
        EXPECT_EQ(cell.height, s.fit_height) << what;
        EXPECT_EQ(cell.bits, mode == THUMBS_COLOUR_256 ? 8u : 32u) << what;
        if (cell.width != s.fit_width || cell.height != s.fit_height)
            return;
    }
    const uint32_t w = s.fit_width, h = s.fit_height;
    // JPEG's subsampled chroma and the 256-colour palette move colours a little.
    const int tolerance = 72;
    // A tall picture is one pixel wide, so only column x0 is probed, at a quarter and three
    // quarters of the height: rows 49 and 147 for h = 196.
    if (s.layout == TALL) {
        EXPECT_TRUE(close_to(cell.at(x0, y0 + h / 4), kRed, tolerance)) << what << std::hex << cell.at(x0, y0 + h / 4);
        EXPECT_TRUE(close_to(cell.at(x0, y0 + 3 * h / 4), kBlue, tolerance)) << what;
        return;
    }
    // The probes sit at the centre of each quadrant. For 196 x 49 they are (49,12), (147,12),
    // (49,36) and (147,36), offset by x0 and y0.
    const uint32_t corner = s.layout == THUMB_QUARTERS ? kMagenta : kYellow;
    const struct {
        uint32_t x, y, rgb;
    } probes[] = {{w / 4, h / 4, kRed}, {3 * w / 4, h / 4, kLime}, {w / 4, 3 * h / 4, kBlue},
                  {3 * w / 4, 3 * h / 4, corner}};
    for (const auto& p : probes)
        EXPECT_TRUE(close_to(cell.at(x0 + p.x, y0 + p.y), p.rgb, tolerance))
            << what << " at " << p.x << "," << p.y << ": " << std::hex << cell.at(x0 + p.x, y0 + p.y) << " for "
            << p.rgb;
}

// Narrows each wchar_t to a char by truncation, which keeps the ASCII fixture names readable in
// failure messages.
std::string name_of(const wchar_t* file)
{
    std::string s;
    for (const wchar_t* p = file; *p; ++p)
        s += static_cast<char>(*p);
    return s;
}

// A thumbnail worker's context on this thread (its apartment and WIC factory).
class ThumbProduce : public ::testing::Test {
protected:
    // Every test of this fixture gets one worker context built on the test thread and passes it,
    // or nullptr, to the loader.
    void SetUp() override { worker_ = static_cast<ThumbWorkerContext*>(thumbs_worker_com_create(nullptr)); }
    void TearDown() override
    {
        thumbs_worker_com_destroy(nullptr, worker_);
        // Puts the settings back to the 256-colour mode with EXIF thumbnails off, so no test
        // inherits the mode of another test's last case.
        apply(THUMBS_COLOUR_256, 0);
    }
    ThumbWorkerContext* worker_ = nullptr;
};

// 13 sources, 3 colour modes and 2 loader paths make 78 loads. As the other expectations show,
// mode 0 is the grey 200 x 200 form, 1 the fitted 32-bit form and 2 the 8-bit form.
TEST_F(ThumbProduce, EverySourceFittedAndUprightInEveryMode)
{
    ASSERT_NE(worker_, nullptr);
    for (const Source& s : kSources)
        for (int mode = 0; mode <= 2; ++mode)
            for (int with_wic = 0; with_wic <= 1; ++with_wic) {
                apply(mode, s.embedded);
                // Passing nullptr instead of the worker context exercises the loader without the
                // WIC factory.
                HBITMAP b = thumbcache_load_thumbnail(data(s.file).c_str(), with_wic ? worker_ : nullptr);
                ASSERT_NE(b, nullptr) << name_of(s.file);
                expect_picture(read_cell(b), mode, s,
                               name_of(s.file) + " embedded " + std::to_string(s.embedded) + " mode " +
                                   std::to_string(mode) + (with_wic ? " WIC" : " no WIC"));
                // The caller owns each returned HBITMAP and deletes it after reading.
                DeleteObject(b);
            }
}

TEST_F(ThumbProduce, ExactPaletteForFewColours)
{
    // 196 colours in 14 x 14 blocks, fitted at its own size: the 256-colour
    // form keeps every pixel of the 32-bit form.
    apply(THUMBS_COLOUR_COMPACT, 0);
    // The handles are not null-checked. read_cell yields an empty Cell for a null handle, and the
    // width assertions below then fail.
    HBITMAP full = thumbcache_load_thumbnail(data(L"palette.png").c_str(), worker_);
    apply(THUMBS_COLOUR_256, 0);
    HBITMAP reduced = thumbcache_load_thumbnail(data(L"palette.png").c_str(), worker_);
    const Cell a = read_cell(full), b = read_cell(reduced);
    DeleteObject(full);
    DeleteObject(reduced);
    ASSERT_EQ(a.width, 196u);
    ASSERT_EQ(b.width, 196u);
    ASSERT_EQ(b.bits, 8u);
    // Equal sizes guarantee the loop below indexes both pixel vectors within range.
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    size_t different = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        different += (a.rgb[i] & 0xFFFFFF) != (b.rgb[i] & 0xFFFFFF);
    EXPECT_EQ(different, 0u);
    // The first block's colour as the file has it.
    EXPECT_EQ(b.at(7, 7), 0x040200u);
}

TEST_F(ThumbProduce, OversizedHeadersNeverReachGdiplus)
{
    const struct {
        std::wstring path;
        bool may;
    } cases[] = {
        {data(L"huge-header.jpg"), false},
        {test_data_dir() + L"decode\\bmp-huge-header.bmp", false},
        {test_data_dir() + L"decode\\gif-huge-header.gif", false},
        {test_data_dir() + L"decode\\jpeg-60000-fill-padded.jpg", false},
        {test_data_dir() + L"decode\\jpeg-60000-comment-padded.jpg", false},
        {test_data_dir() + L"decode\\jpeg-60000-stray-zero.jpg", false},
        {test_data_dir() + L"decode\\jpeg-60000-behind-ff00.jpg", false},
        {test_data_dir() + L"decode\\bmp-huge-reserved.bmp", false},
        {test_data_dir() + L"decode\\gif-no-colour-table.gif", false},
        {test_data_dir() + L"decode\\jpeg-stray-text.jpg", true},   // stray bytes decoders read past
        {test_data_dir() + L"decode\\jpeg-stray-zeros.jpg", true},
        {data(L"wide-orient6.jpg"), true},
        {data(L"huge-thumb.jpg"), true},  // only its EXIF thumbnail is oversized
        {data(L"wide.tif"), true},
        {data(L"icon.ico"), true},
    };
    // thumbcache_gdiplus_may_open judges each file from its headers alone. false means the file
    // must not be handed to GDI+.
    for (const auto& c : cases)
        EXPECT_EQ(thumbcache_gdiplus_may_open(c.path.c_str()), c.may) << name_of(c.path.c_str());
}

// A root with its cache in a temporary folder: the fixtures copied in.
class ThumbProduceCached : public ThumbProduce {
protected:
    // Builds the cache root in a fresh temporary folder, opens it, and requires it to be writable
    // before any test writes entries. Trailing backslashes are trimmed because base_ is later
    // joined with a separator and used as the root's key.
    void SetUp() override
    {
        ThumbProduce::SetUp();
        base_ = test_temp_dir(L"thumbproduce");
        while (!base_.empty() && base_.back() == L'\\')
            base_.pop_back();
        ASSERT_TRUE(thumbcache_write_root(base_.c_str(), 1, 1));
        thumbcache_open_for_folder(base_.c_str());
        ASSERT_EQ(g_thumbcache_writable, 1);
        // The hook is installed only after the cache is open. It counts every thumbnail actually
        // produced, which is how the tests tell a new decode from a cache hit.
        thumbcache_set_produced_hook(count_produced, this);
    }
    void TearDown() override
    {
        // The hook is removed first so that nothing calls back into a fixture being torn down. The
        // cache globals are then cleared under the same lock the loader takes.
        thumbcache_set_produced_hook(nullptr, nullptr);
        AcquireSRWLockExclusive(&g_thumbcache_lock);
        thumbcache_close();
        g_thumbcache_active = 0;
        g_thumbcache_root[0] = g_thumbcache_file[0] = g_thumbcache_folder[0] = 0;
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
        // 16 characters plus the terminating null.
        wchar_t digits[17];
        // Deletes the registry entry that was made for this root, so temporary roots do not pile
        // up under the caches key.
        if (thumbcache_root_key(base_.c_str(), digits))
            RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(SETTINGS_KEY_THUMBNAIL_CACHES) + L"\\" + digits).c_str());
        test_remove_tree(base_ + L"\\");
        ThumbProduce::TearDown();
    }
    std::wstring copy_in(const std::wstring& from, const wchar_t* name)
    {
        const std::wstring to = base_ + L"\\" + name;
        // FALSE lets the copy overwrite an existing file of the same name.
        EXPECT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE));
        return to;
    }
    // The record of a file in the cache: its data, or empty.
    std::vector<uint8_t> record(const std::wstring& path, uint32_t kind)
    {
        // Returns empty when the file cannot be stamped, the key cannot be built, the store is
        // closed, or no record is read. The stamp passed is the file's current one, taken at the
        // moment of the call.
        std::vector<uint8_t> out;
        uint64_t a = 0, b = 0;
        char key[1024];
        if (!thumbcache_file_stamp(path.c_str(), &a, &b) ||
            !thumbcache_record_key(path.c_str(), base_.c_str(), key, sizeof key))
            return out;
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        AcquireSRWLockExclusive(&g_thumbcache_lock);
        // The store is read under the exclusive cache lock, and the bytes are copied out before
        // the lock is released.
        if (g_thumbcache_store && recstore_read(g_thumbcache_store, key, kind, a, b, &bytes, &length))
            out.assign(bytes, bytes + length);
        ReleaseSRWLockExclusive(&g_thumbcache_lock);
        recstore_free_data(bytes);
        return out;
    }
    // Runs when a thumbnail is reported produced. If touch_ is set, it changes the file at that
    // moment, before the load returns.
    static void count_produced(void* context, const wchar_t*)
    {
        ThumbProduceCached* self = static_cast<ThumbProduceCached*>(context);
        ++self->produced_;
        if (self->touch_)
            self->touch_(self->touch_path_);
    }
    std::wstring base_;
    int produced_ = 0;
    // Set by a test only around a single load, together with touch_path_.
    void (*touch_)(const std::wstring& path) = nullptr;
    std::wstring touch_path_;
};

TEST_F(ThumbProduceCached, EntryOfEachModeAndServedFromCache)
{
    const std::wstring png = copy_in(data(L"wide.png"), L"wide.png");
    const std::wstring jpg = copy_in(data(L"wide-orient6.jpg"), L"photo.jpg");
    struct Case {
        const std::wstring* path;
        int mode, embedded, compression;
        uint32_t kind, width, height, bits;
    } const cases[] = {
        {&png, 0, 0, 0, 0x7700C800, 200, 200, 32}, {&png, 1, 0, 0, 0x7700C801, 196, 49, 32},
        {&png, 2, 0, 0, 0x7700C802, 196, 49, 8},   {&png, 1, 1, 1, 0x7700C801, 196, 49, 32},
        {&jpg, 2, 1, 1, 0x7700C812, 196, 49, 8},   {&jpg, 0, 1, 1, 0x7700C810, 200, 200, 32},
    };
    // Each case is loaded twice. The first load must produce once and leave a record of the
    // expected kind, size and depth; the second must come from the cache, with no new production
    // and identical pixels.
    for (const Case& c : cases) {
        const std::string what = name_of(c.path->c_str()) + " mode " + std::to_string(c.mode) + " embedded " +
                                 std::to_string(c.embedded) + " compression " + std::to_string(c.compression);
        apply(c.mode, c.embedded, c.compression);
        produced_ = 0;
        HBITMAP made = thumbcache_load_thumbnail(c.path->c_str(), worker_);
        EXPECT_EQ(produced_, 1) << what;
        const std::vector<uint8_t> entry = record(*c.path, c.kind);
        ASSERT_FALSE(entry.empty()) << what;
        // The literal has seven characters plus its terminating null, so memcmp over 8 bytes also
        // checks that the null is present.
        const bool compressed = entry.size() >= 8 && std::memcmp(entry.data(), "VLKZ82!", 8) == 0;
        // Rows are padded to a multiple of 4 bytes. At 196 pixels and 32 bits that is 784, at 196
        // and 8 bits it is 196, and at 200 and 32 bits it is 800.
        const uint32_t stride = ((c.width * c.bits + 31) / 32) * 4;
        // A 16-byte header, then a 1024-byte palette of 256 four-byte entries for 8-bit entries
        // only, then the rows. For example, 196 x 49 at 8 bits gives 16 + 1024 + 9604 = 10644, and
        // 200 x 200 at 32 bits gives 160016.
        const uint32_t raw = 16 + (c.bits == 8 ? 1024 : 0) + c.height * stride;
        if (c.compression) {
            EXPECT_TRUE(compressed) << what;
            EXPECT_LT(entry.size(), raw) << what;
        } else {
            EXPECT_FALSE(compressed) << what;
            EXPECT_EQ(entry.size(), raw) << what;
        }
        ThumbCacheEntryView view;
        // The entry must parse back to the same width, height and depth. The view is released
        // before the next load.
        ASSERT_TRUE(thumbcache_entry_read(entry.data(), entry.size(), &view)) << what;
        EXPECT_EQ(view.width, c.width) << what;
        EXPECT_EQ(view.height, c.height) << what;
        EXPECT_EQ(view.bits, c.bits) << what;
        thumbcache_entry_release(&view);
        // Served again from the cache, pixel for pixel.
        HBITMAP again = thumbcache_load_thumbnail(c.path->c_str(), worker_);
        EXPECT_EQ(produced_, 1) << what;
        const Cell first = read_cell(made), second = read_cell(again);
        EXPECT_EQ(first.rgb, second.rgb) << what;
        // A cached 8-bit entry must come back as an 8-bit bitmap, not expanded to 32 bits.
        EXPECT_EQ(second.bits, c.bits == 8 ? 8u : 32u) << what;
        DeleteObject(made);
        DeleteObject(again);
    }
}

TEST_F(ThumbProduceCached, DamagedEntryIsMadeAgain)
{
    const std::wstring png = copy_in(data(L"wide.png"), L"wide.png");
    apply(THUMBS_COLOUR_COMPACT, 0, 0);
    uint64_t a = 0, b = 0;
    ASSERT_TRUE(thumbcache_file_stamp(png.c_str(), &a, &b));
    // A raw entry whose stride does not belong to its width.
    std::vector<uint8_t> bad(16 + 49 * 800, 0x55);
    const uint32_t header[4] = {196, 49, 32, 800};
    std::memcpy(bad.data(), header, sizeof header);
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    // Stored under the file's current stamp and the compact mode's kind, with the key written out
    // as the bare file name. The next load therefore finds this entry first.
    ASSERT_TRUE(recstore_append(g_thumbcache_store, "wide.png", 0x7700C801, a, b, bad.data(),
                                static_cast<uint32_t>(bad.size())));
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    HBITMAP made = thumbcache_load_thumbnail(png.c_str(), worker_);
    // The bad entry is not drawn. The file is decoded once more, and the picture must still be
    // correct.
    EXPECT_EQ(produced_, 1);
    expect_picture(read_cell(made), THUMBS_COLOUR_COMPACT, kSources[0], "after a damaged entry");
    DeleteObject(made);
    // The replacement record is the uncompressed raw form, 16 + 49 * 784 = 38432 bytes, because
    // compression is 0 here.
    EXPECT_EQ(record(png, 0x7700C801).size(), 16u + 49 * 784);
}

TEST_F(ThumbProduceCached, BrokenFilesGreyAndUncached)
{
    const struct {
        std::wstring path;
        int embedded;
    } files[] = {{copy_in(data(L"broken.jpg"), L"broken.jpg"), 1},
                 {copy_in(data(L"huge-header.jpg"), L"huge.jpg"), 0},
                 {copy_in(test_data_dir() + L"decode\\jpeg-60000-fill-padded.jpg", L"padded.jpg"), 0},
                 {copy_in(test_data_dir() + L"decode\\jpeg-60000-comment-padded.jpg", L"comments.jpg"), 1},
                 {copy_in(test_data_dir() + L"decode\\jpeg-60000-stray-zero.jpg", L"stray.jpg"), 0},
                 {copy_in(test_data_dir() + L"decode\\jpeg-60000-behind-ff00.jpg", L"ff00.jpg"), 1},
                 {copy_in(test_data_dir() + L"decode\\bmp-huge-reserved.bmp", L"reserved.bmp"), 0},
                 {copy_in(test_data_dir() + L"decode\\gif-no-colour-table.gif", L"colourless.gif"), 0},
                 {copy_in(test_data_dir() + L"decode\\png-truncated.png", L"cut.png"), 0},
                 {copy_in(test_data_dir() + L"decode\\webp-lossless-truncated.webp", L"cut.webp"), 0}};
    // Every broken or refused file, in every mode, gives a 200 x 200 bitmap of exact grey, with no
    // tolerance, even in the modes that otherwise return a fitted size.
    for (const auto& file : files)
        for (int mode = 0; mode <= 2; ++mode) {
            const std::wstring& path = file.path;
            apply(mode, file.embedded);
            produced_ = 0;
            HBITMAP b = thumbcache_load_thumbnail(path.c_str(), worker_);
            const Cell cell = read_cell(b);
            DeleteObject(b);
            const std::string what = name_of(path.c_str()) + " mode " + std::to_string(mode);
            ASSERT_EQ(cell.width, 200u) << what;
            ASSERT_EQ(cell.height, 200u) << what;
            size_t not_grey = 0;
            for (uint32_t px : cell.rgb)
                not_grey += (px & 0xFFFFFF) != kGrey;
            EXPECT_EQ(not_grey, 0u) << what;
            // thumbcache_record_kind supplies the kind, so the lookup follows the loader's own
            // choice of kind for this mode, EXIF mode and file.
            EXPECT_TRUE(record(path, thumbcache_record_kind(mode, file.embedded, path.c_str())).empty()) << what;
            // Not cached: tried again the next time.
            HBITMAP again = thumbcache_load_thumbnail(path.c_str(), worker_);
            DeleteObject(again);
            // Two productions in total: the failed file was not cached, so the second load decoded
            // it again.
            EXPECT_EQ(produced_, 2) << what;
        }
}

TEST_F(ThumbProduceCached, NothingCachedWhenTheFileChangesMeanwhile)
{
    // The fixture file is only a source; each case copies it to its own name first.
    const std::wstring png = copy_in(data(L"wide.png"), L"wide.png");
    struct Case {
        const char* name;
        void (*touch)(const std::wstring& path);
        bool cached;
    } const cases[] = {
        {"untouched", nullptr, true},
        {"appended",
         [](const std::wstring& path) {
             // Appending a byte changes the file's size after the thumbnail was made.
             HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
             DWORD wrote = 0;
             WriteFile(f, "x", 1, &wrote, nullptr);
             CloseHandle(f);
         },
         false},
        {"rewritten in place",
         [](const std::wstring& path) {
             // The size stays the same and only the last-write time moves. This checks that a
             // change of time alone also prevents the entry.
             HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             FILETIME later;
             GetFileTime(f, nullptr, nullptr, &later);
             later.dwHighDateTime += 1;  // about seven minutes on
             SetFileTime(f, nullptr, nullptr, &later);
             CloseHandle(f);
         },
         false},
    };
    for (int mode = 0; mode <= 2; ++mode)
        for (const Case& c : cases) {
            apply(mode, 0);
            // Names such as 1-2.png, built from the mode and the case index, so a record left by
            // an earlier case cannot answer for this one.
            const std::wstring path = base_ + L"\\" + std::to_wstring(mode) + L"-" + std::to_wstring(&c - cases) +
                                      L".png";
            ASSERT_TRUE(CopyFileW(png.c_str(), path.c_str(), FALSE));
            // touch_ runs inside the production hook, so the file changes between the decode and
            // the loader's decision to store it. It is cleared before any assertion can end the
            // test.
            touch_ = c.touch;
            touch_path_ = path;
            HBITMAP b = thumbcache_load_thumbnail(path.c_str(), worker_);
            touch_ = nullptr;
            ASSERT_NE(b, nullptr);
            DeleteObject(b);
            // Whatever was kept would carry the stamp of either state.
            EXPECT_EQ(!record(path, 0x7700C800u | mode).empty(), c.cached) << c.name << " mode " << mode;
            AcquireSRWLockExclusive(&g_thumbcache_lock);
            // Large enough for these short relative names. thumbcache_record_key reports failure
            // through the assertion.
            char key[64];
            ASSERT_TRUE(thumbcache_record_key(path.c_str(), base_.c_str(), key, sizeof key));
            // The returned entry is read only while the lock is still held.
            const RecordStoreEntry* e = recstore_find(g_thumbcache_store, key);
            EXPECT_EQ(e != nullptr && e->data_length > 0, c.cached) << c.name << " mode " << mode;
            ReleaseSRWLockExclusive(&g_thumbcache_lock);
        }
}

// A pool worker whose batch is superseded (the user left the folder) while
// it holds an item: it makes nothing of the item and caches nothing, so
// that the newly shown folder's items do not wait behind it. The same file
// is made and cached as usual afterwards.
struct SupersededItem {
    // Auto-reset events. entered is set when the worker starts an item, dropped when the test has
    // superseded the batch, and done when the worker has finished.
    HANDLE entered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE dropped = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    int returned = -1;
    // Setting dropped first releases a worker still waiting for it after an assertion failed, so
    // the pool can stop within its 30-second wait.
    ~SupersededItem()
    {
        SetEvent(dropped);  // a failed check leaves no worker waiting
        thumbs_pool_stop(30000);
        CloseHandle(entered);
        CloseHandle(dropped);
        CloseHandle(done);
    }
};

// The pool's work hook. It reports that it holds an item, waits until the test has dropped the
// batch, and only then calls the loader, which by that point works for a superseded batch.
HBITMAP produce_after_drop(void* context, const wchar_t* path, void* worker)
{
    SupersededItem* item = static_cast<SupersededItem*>(context);
    SetEvent(item->entered);
    WaitForSingleObject(item->dropped, 30000);
    HBITMAP made = thumbcache_load_thumbnail(path, static_cast<const ThumbWorkerContext*>(worker));
    // 1 if a bitmap came back, 0 if not; -1 means the hook never ran.
    item->returned = made != nullptr;
    SetEvent(item->done);
    return made;  // the pool deletes what a superseded batch gets
}

// One worker thread makes the order fixed. For each file and mode, an item is queued, the batch is
// dropped while the worker holds it, the worker is released, and its result is checked before the
// same file is loaded directly.
TEST_F(ThumbProduceCached, SupersededWorkerMakesAndCachesNothing)
{
    SupersededItem item;
    ThumbPoolHooks hooks = {};
    hooks.work = produce_after_drop;
    hooks.context = &item;
    hooks.processor_count = 1;
    ASSERT_TRUE(thumbs_pool_start(&hooks));
    const std::wstring files[] = {copy_in(data(L"wide-orient6.jpg"), L"photo.jpg"),
                                  copy_in(data(L"wide.png"), L"wide.png")};
    for (const std::wstring& path : files)
        for (int mode = 0; mode <= 2; ++mode) {
            const std::string what = name_of(path.c_str()) + " mode " + std::to_string(mode);
            apply(mode, 0);
            produced_ = 0;
            const wchar_t* one[] = {path.c_str()};
            ASSERT_TRUE(thumbs_pool_make_current(nullptr, mode, one, 1, 0)) << what;
            // Waiting for entered ensures the drop happens while the worker holds the item, not
            // before the item was taken.
            ASSERT_EQ(WaitForSingleObject(item.entered, 30000), WAIT_OBJECT_0) << what;
            thumbs_drop_pending_batch();
            SetEvent(item.dropped);
            ASSERT_EQ(WaitForSingleObject(item.done, 30000), WAIT_OBJECT_0) << what;
            EXPECT_EQ(item.returned, 0) << what;
            EXPECT_EQ(produced_, 0) << what << ": nothing drawn for a superseded batch";
            EXPECT_TRUE(record(path, thumbcache_record_kind(mode, 0, path.c_str())).empty()) << what;
            // Shown again: made and cached, nothing was remembered against it.
            HBITMAP made = thumbcache_load_thumbnail(path.c_str(), worker_);
            EXPECT_NE(made, nullptr) << what;
            DeleteObject(made);
            EXPECT_EQ(produced_, 1) << what;
            EXPECT_FALSE(record(path, thumbcache_record_kind(mode, 0, path.c_str())).empty()) << what;
        }
}

// The gate of GDI+'s decode: a job superseded in the middle of the decode
// stops at its next read, with no picture; unasked, the same file decodes.
struct ReadPolls {
    int polls = 0;
    int cancel_at = 0;  // 0: never
};

// Returns true, meaning stop, from poll cancel_at onwards. With cancel_at = 3, polls 1 and 2
// return false and poll 3 returns true; with 0 it never refuses.
bool poll_read(void* context)
{
    ReadPolls* p = static_cast<ReadPolls*>(context);
    ++p->polls;
    return p->cancel_at > 0 && p->polls >= p->cancel_at;
}

TEST_F(ThumbProduce, SupersededDecodeStopsAtItsNextRead)
{
    const std::wstring photo = data(L"wide-orient6.jpg");
    ReadPolls whole;
    // The third field counts refusals and starts at 0. The checked loader sets it when the gate
    // refuses a read.
    ThumbReadGate open_gate = {poll_read, &whole, 0};
    GpImage* image = nullptr;
    ASSERT_TRUE(thumbcache_load_gdiplus_checked(photo.c_str(), &image, &open_gate));
    UINT width = 0;
    EXPECT_EQ(GdipGetImageWidth(image, &width), Ok);
    EXPECT_GT(width, 0u);
    GdipDisposeImage(image);
    EXPECT_EQ(open_gate.refused, 0);
    // More than six polls prove the decode reads in several pieces, so a refusal at the third poll
    // lands in the middle of it.
    ASSERT_GT(whole.polls, 6) << "the decode reads the file in pieces";

    ReadPolls cut;
    cut.cancel_at = 3;
    ThumbReadGate gate = {poll_read, &cut, 0};
    image = nullptr;
    EXPECT_FALSE(thumbcache_load_gdiplus_checked(photo.c_str(), &image, &gate));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(gate.refused, 1);
    // Exactly three polls: once a read is refused, the decode asks no more.
    EXPECT_EQ(cut.polls, 3) << "no read asks again once one was refused";
}

TEST_F(ThumbProduceCached, VideosWithoutFramesRecordedAsFailures)
{
    // Neither ffmpeg (not enabled) nor the preview child gets a frame out of
    // this file: it is remembered as a failure, not as a thumbnail.
    const std::wstring video = base_ + L"\\clip.mp4";
    // An 11-byte file with an .mp4 name, whose content is plain text.
    HANDLE f = CreateFileW(video.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    WriteFile(f, "not a video", 11, &wrote, nullptr);
    CloseHandle(f);
    // The same settings apply(THUMBS_COLOUR_256, 0, 1) would set.
    ThumbSettings s = {1, 0, THUMBS_COLOUR_256, 1};
    thumbs_apply_settings_values(&s);
    EXPECT_EQ(thumbcache_load_thumbnail(video.c_str(), worker_), nullptr);
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    const RecordStoreEntry* e = recstore_find(g_thumbcache_store, "clip.mp4");
    ASSERT_NE(e, nullptr);
    // The record exists but holds only a failure marker of THUMBCACHE_FAILURE_LENGTH bytes, so
    // nothing is drawn from it.
    EXPECT_EQ(e->data_length, static_cast<uint32_t>(THUMBCACHE_FAILURE_LENGTH)) << "a failure marker";
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
}

// With the scripted fake tool as ffmpeg: a video it fails on is tried once
// and then skipped while the tools stay the same; a changed ffmpeg.exe
// changes the tools' signature, and the video is tried again.
TEST_F(ThumbProduceCached, FailedVideoRetriedOnlyWhenTheToolsChange)
{
    // The returned folder ends with a separator, so file names are appended to it directly.
    const std::wstring tools = test_temp_dir(L"thumbproduce_tools");
    const std::wstring ffmpeg = tools + L"ffmpeg.exe";
    ASSERT_TRUE(CopyFileW((test_bin_dir() + L"fake_tool.exe").c_str(), ffmpeg.c_str(), FALSE));
    // In the C literal, \\n writes a backslash and an n, so the version value stays on one script
    // line; only the plain \n characters end lines. frame selects whether the fake tool fails or
    // gives a frame.
    auto script = [&](const char* frame) {
        FILE* f = _wfopen((tools + L"ffmpeg.script").c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fprintf(f, "version=ffmpeg version n5.1\\nlibavcodec 59\\nlibavformat 59\\n\nframe=%s\n", frame);
        fclose(f);
    };
    // Counts "-ss " in the fake tool's log, one per frame grab it was asked for.
    auto grabs = [&] {
        const std::string log = test_read_file(tools + L"ffmpeg.log");
        int count = 0;
        for (size_t at = log.find("-ss "); at != std::string::npos; at = log.find("-ss ", at + 1))
            ++count;
        return count;
    };
    SettingsOverride settings;
    settings.set(L"VideoExternalTools", 1);
    ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFmpeg", ffmpeg.c_str()), 0);
    // Forgets what was known about the previous tools, so the ffmpeg path just written is used.
    video_tool_cache_clear();
    script("fail");
    // Opened again after the tool settings changed.
    thumbcache_open_for_folder(base_.c_str());
    const std::wstring video = copy_in(test_data_dir() + L"video\\clip-h264.mp4", L"clip.mp4");
    ThumbSettings s = {1, 0, THUMBS_COLOUR_256, 1};
    thumbs_apply_settings_values(&s);

    EXPECT_EQ(thumbcache_load_thumbnail(video.c_str(), worker_), nullptr);
    // One failed thumbnail attempt makes three grab calls. The second load must add none, because
    // the marker answers it.
    EXPECT_EQ(grabs(), 3);
    EXPECT_EQ(thumbcache_load_thumbnail(video.c_str(), worker_), nullptr);
    EXPECT_EQ(grabs(), 3) << "the failure marker was not honoured";

    script("colour");
    // FILE_WRITE_ATTRIBUTES is enough for SetFileTime. Giving ffmpeg.exe a fixed, different
    // last-write time changes the tools' signature.
    HANDLE file = CreateFileW(ffmpeg.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME time = {0x12345678, 0x01D00000};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
    // The folder is opened again so the changed signature is taken into account before the next
    // load.
    thumbcache_open_for_folder(base_.c_str());
    HBITMAP thumbnail = thumbcache_load_thumbnail(video.c_str(), worker_);
    EXPECT_NE(thumbnail, nullptr);
    if (thumbnail)
        DeleteObject(thumbnail);
    // Exactly one more grab: the retry succeeds on its first call.
    EXPECT_EQ(grabs(), 4);
    AcquireSRWLockExclusive(&g_thumbcache_lock);
    const RecordStoreEntry* e = recstore_find(g_thumbcache_store, "clip.mp4");
    ASSERT_NE(e, nullptr);
    EXPECT_GT(e->data_length, static_cast<uint32_t>(THUMBCACHE_FAILURE_LENGTH)) << "the thumbnail replaced the marker";
    ReleaseSRWLockExclusive(&g_thumbcache_lock);
    // Clears the ffmpeg path written outside SettingsOverride and forgets the cached tool, so
    // later tests do not see the fake.
    settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFmpeg", L"");
    video_tool_cache_clear();
    test_remove_tree(tools);
}

// All three modes (and the EXIF thumbnail mode for the JPEGs) side by side
// on a dark background, one row per source.
TEST_F(ThumbProduce, ModesSheetForAPerson)
{
    // 204-pixel cells give a 2-pixel dark margin around a 200-pixel thumbnail. 3 columns by 13
    // rows make a 612 x 2652 sheet, filled with an opaque dark grey.
    const uint32_t cell = 204, columns = 3, rows = sizeof kSources / sizeof kSources[0];
    const uint32_t width = cell * columns, height = cell * rows;
    std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, 0xFF303030);
    for (uint32_t r = 0; r < rows; ++r)
        for (int mode = 0; mode <= 2; ++mode) {
            apply(mode, kSources[r].embedded);
            HBITMAP b = thumbcache_load_thumbnail(data(kSources[r].file).c_str(), worker_);
            const Cell c = read_cell(b);
            DeleteObject(b);
            // An empty cell is skipped. Smaller fitted bitmaps are placed at the top-left of their
            // cell, 2 pixels in.
            for (uint32_t y = 0; y < c.height && !c.rgb.empty(); ++y)
                for (uint32_t x = 0; x < c.width; ++x)
                    sheet[static_cast<size_t>(r * cell + 2 + y) * width + mode * cell + 2 + x] = 0xFF000000 | c.at(x, y);
        }
    GpBitmap* bitmap = nullptr;
    // The GDI+ bitmap uses the sheet's memory directly, with a stride of 4 bytes per pixel, so
    // sheet must live until the bitmap is disposed.
    ASSERT_EQ(GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), static_cast<INT>(width * 4),
                                        PixelFormat32bppARGB, reinterpret_cast<BYTE*>(sheet.data()), &bitmap),
              Ok);
    // The first call gives the count and byte size. The buffer then holds the ImageCodecInfo array
    // together with the strings it points to.
    UINT count = 0, size = 0;
    GdipGetImageEncodersSize(&count, &size);
    std::vector<uint8_t> buffer(size);
    ImageCodecInfo* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    ASSERT_EQ(GdipGetImageEncoders(count, size, codecs), Ok);
    const CLSID* png = nullptr;
    for (UINT i = 0; i < count; ++i)
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0)
            png = &codecs[i].Clsid;
    ASSERT_NE(png, nullptr);
    // Fails harmlessly when the folder already exists; the save below reports any real problem.
    CreateDirectoryW(test_output_dir().c_str(), nullptr);
    const std::wstring out = test_output_dir() + L"thumbs-modes.png";
    EXPECT_EQ(GdipSaveImageToFile(bitmap, out.c_str(), png, nullptr), Ok);
    GdipDisposeImage(bitmap);
}

}  // namespace
