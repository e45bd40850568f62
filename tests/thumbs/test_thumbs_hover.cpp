// The hover preview for real: the picture (all eight EXIF orientations
// upright, a 4000 x 3000 photo stored for orientation 6 scaled to 375 x 500,
// files only our own decoders read, hostile headers refused without a huge
// allocation), and the popup over a list view in a window of this process
// under Wine: the delay counted on an injected clock, the popup beside the
// cursor showing the file's pixels on screen, a result of an item already
// left dropped, every way of hiding it, and the end of the program waiting
// for a loader still running.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/image/gdiplus_fixture.h"
#include "tests/support/gui_driver.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"
#include "thumbs/thumbs_hover.h"
#include "thumbs/thumbs_hover_rules.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Holds a bitmap's pixels as read back. A width and height of zero with an empty rgb means the
// read failed.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB, top row first
    // Indexes y * width + x with no bounds check; the tests call it only after asserting the size,
    // because rgb is empty when the read failed.
    uint32_t at(uint32_t x, uint32_t y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// Copies any GDI bitmap into a Picture by asking GDI for a 32-bit top-down DIB of the same size. A
// null handle, a failed GetObjectW or a short row count all give an empty Picture.
Picture read_bitmap(HBITMAP bitmap)
{
    Picture picture;
    BITMAP info = {};
    // GetObjectW supplies the bitmap's own width and height, which size the DIB request below.
    if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info))
        return picture;
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof(header.bmiHeader);
    header.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for a top-down DIB, so row 0 of the buffer is the picture's top row,
    // as Picture expects.
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    // At 32 bits per pixel each pixel fills exactly one uint32_t, and rows need no padding, so the
    // buffer maps straight onto rgb.
    header.bmiHeader.biBitCount = 32;
    // The buffer must be sized before GetDIBits writes into it.
    picture.rgb.resize(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    // GetDIBits needs a device context for the format conversion; the screen DC serves and is
    // released right after.
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, info.bmHeight, picture.rgb.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // A partial copy counts as a failure, so the size asserts in the tests catch it.
    if (rows != info.bmHeight)
        return Picture();
    // Drops the top byte, whatever GDI left there, so comparisons see plain 0x00RRGGBB.
    for (uint32_t& pixel : picture.rgb)
        pixel &= 0xFFFFFF;
    // Width and height are set only after a full copy, which keeps a failed read at 0 x 0.
    picture.width = info.bmWidth;
    picture.height = info.bmHeight;
    return picture;
}

// Within 64 of rgb in every channel (JPEG blurs colours a little).
bool near_colour(uint32_t pixel, uint32_t rgb)
{
    // Shifts 0, 8 and 16 cover blue, green and red. For example, 0xE01010 against kRed differs by
    // 31, 16 and 16, so it counts as near.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = (pixel >> shift) & 0xFF, b = (rgb >> shift) & 0xFF;
        if (a - b > 64 || b - a > 64)
            return false;
    }
    return true;
}

// Written as 0x00RRGGBB to match what read_bitmap stores.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// Initialises apartment-threaded COM for one test's scope and uninitialises it when the scope
// ends.
struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope() { CoUninitialize(); }
};

std::wstring fixture(const wchar_t* name) { return test_data_dir() + L"decode\\" + name; }

// Passes no "still wanted" callback and no context, so the preview is always made.
HBITMAP make_preview(const std::wstring& path, uint32_t* width, uint32_t* height)
{
    return thumbs_hover_make_preview(path.c_str(), nullptr, nullptr, width, height);
}

TEST(ThumbHoverPicture, EveryExifOrientationPreviewsUpright)
{
    ComScope com;
    // The sample points (3,7), (12,7), (3,24) and (12,24) sit well inside the four 8 x 16 quarters
    // of the 16 x 32 result.
    for (int n = 1; n <= 8; ++n) {
        const std::wstring name = L"orient-" + std::to_wstring(n) + L".jpg";
        uint32_t width = 0, height = 0;
        HBITMAP bitmap = make_preview(fixture(name.c_str()), &width, &height);
        ASSERT_NE(bitmap, nullptr) << "orientation " << n;
        const Picture p = read_bitmap(bitmap);
        // The bitmap is freed before the asserts, so a failing assert leaks no GDI handle.
        DeleteObject(bitmap);
        ASSERT_EQ(width, 16u) << "orientation " << n;
        ASSERT_EQ(height, 32u) << "orientation " << n;
        ASSERT_EQ(p.width, 16u);
        ASSERT_EQ(p.height, 32u);
        // The upright picture: red, green / blue, yellow quarters.
        EXPECT_TRUE(near_colour(p.at(3, 7), kRed)) << "orientation " << n << std::hex << " " << p.at(3, 7);
        EXPECT_TRUE(near_colour(p.at(12, 7), kGreen)) << "orientation " << n << std::hex << " " << p.at(12, 7);
        EXPECT_TRUE(near_colour(p.at(3, 24), kBlue)) << "orientation " << n << std::hex << " " << p.at(3, 24);
        EXPECT_TRUE(near_colour(p.at(12, 24), kYellow)) << "orientation " << n << std::hex << " " << p.at(12, 24);
    }
}

// Uses the two-call pattern: first the encoder count and byte size, then one buffer holding the
// codec array together with the strings it points to. The JPEG encoder is chosen by its MIME type.
bool jpeg_encoder(CLSID* out)
{
    UINT count = 0, bytes = 0;
    // A zero byte size would leave nothing to read, so it is treated as failure.
    if (GdipGetImageEncodersSize(&count, &bytes) != Ok || !bytes)
        return false;
    std::vector<uint8_t> buffer(bytes);
    ImageCodecInfo* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    if (GdipGetImageEncoders(count, bytes, codecs) != Ok)
        return false;
    for (UINT i = 0; i < count; ++i)
        if (std::wcscmp(codecs[i].MimeType, L"image/jpeg") == 0) {
            *out = codecs[i].Clsid;
            return true;
        }
    return false;
}

// A 4000 x 3000 JPEG, left half red and right half blue, with an EXIF block
// giving orientation 6 (shown turned 90 degrees clockwise: red on top).
bool write_camera_jpeg(const std::wstring& path)
{
    GpBitmap* bitmap = nullptr;
    GpGraphics* graphics = nullptr;
    GpSolidFill* blue = nullptr;
    CLSID encoder;
    // The && chain stops at the first failure. The canvas is cleared red, then x 2000..3999 is
    // filled blue. The cleanup below still runs on every path, because each pointer starts null.
    bool ok = GdipCreateBitmapFromScan0(4000, 3000, 0, PixelFormat24bppRGB, nullptr, &bitmap) == Ok &&
              GdipGetImageGraphicsContext(bitmap, &graphics) == Ok && GdipGraphicsClear(graphics, 0xFFFF0000) == Ok &&
              GdipCreateSolidFill(0xFF0000FF, &blue) == Ok &&
              GdipFillRectangleI(graphics, blue, 2000, 0, 2000, 3000) == Ok && jpeg_encoder(&encoder);
    if (blue)
        GdipDeleteBrush(blue);
    if (graphics)
        GdipDeleteGraphics(graphics);
    // GDI+ writes the plain JPEG to a side file; it is then read back, spliced and deleted.
    const std::wstring plain = path + L".plain";
    ok = ok && GdipSaveImageToFile(bitmap, plain.c_str(), &encoder, nullptr) == Ok;
    if (bitmap)
        GdipDisposeImage(bitmap);
    if (!ok)
        return false;
    const std::string bytes = test_read_file(plain);
    DeleteFileW(plain.c_str());
    // At least the two-byte start marker must be present for the splice below.
    if (bytes.size() < 4)
        return false;
    // The segment goes in unchanged; its bytes are not built or checked here.
    const uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0,
                            1,    0,    0x12, 0x01, 3,   0,   1,   0,   0, 0, 6,   0,   0,    0, 0, 0, 0, 0};
    // Copies only the start marker, so the new segment becomes the first one after it and the rest
    // of the file follows unchanged.
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + 2);
    out.insert(out.end(), app1, app1 + sizeof(app1));
    out.insert(out.end(), bytes.begin() + 2, bytes.end());
    return test_write_file(path, std::string(out.begin(), out.end()));
}

// Turned upright, the 4000 x 3000 photo is 3000 x 4000. Scaled to 500 high, that gives 3000 * 500
// / 4000 = 375 wide.
TEST(ThumbHoverPicture, PortraitPhotoStoredSidewaysPreviewsUprightAt375By500)
{
    ComScope com;
    const std::wstring folder = test_temp_dir(L"hover-camera");
    const std::wstring path = folder + L"camera.jpg";
    ASSERT_TRUE(write_camera_jpeg(path));
    uint32_t width = 0, height = 0;
    HBITMAP bitmap = make_preview(path, &width, &height);
    ASSERT_NE(bitmap, nullptr);
    const Picture p = read_bitmap(bitmap);
    DeleteObject(bitmap);
    EXPECT_EQ(width, 375u);
    EXPECT_EQ(height, 500u);
    ASSERT_EQ(p.width, 375u);
    ASSERT_EQ(p.height, 500u);
    // With the picture turned clockwise, the red left half lands on top. Row 100 lies in the upper
    // half and row 400 in the lower one.
    EXPECT_TRUE(near_colour(p.at(187, 100), kRed)) << std::hex << p.at(187, 100);
    EXPECT_TRUE(near_colour(p.at(187, 400), kBlue)) << std::hex << p.at(187, 400);
    // Row 240 lies just above the halfway line at 250, so this pixel near the left edge checks
    // that the split sits at half height.
    EXPECT_TRUE(near_colour(p.at(10, 240), kRed)) << "upright, not mirrored: " << std::hex << p.at(10, 240);
    // The folder is removed only when no ASSERT ended the test earlier.
    test_remove_tree(folder);
}

// Computes a bitwise CRC without a table. Each byte is XORed in and then shifted out over eight
// steps. 0u - (crc & 1u) is all ones or all zeros, which decides without a branch whether the
// constant is applied. The register starts at all ones and is inverted at the end.
uint32_t crc32_of(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends one PNG chunk: a 4-byte big-endian length, the type, the data, and a big-endian CRC. The
// CRC covers only the type and data, because start is taken after the length.
void put_chunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data)
{
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png->push_back(static_cast<uint8_t>(length >> shift));
    const size_t start = png->size();
    png->insert(png->end(), type, type + 4);
    png->insert(png->end(), data.begin(), data.end());
    const uint32_t crc = crc32_of(png->data() + start, png->size() - start);
    for (int shift = 24; shift >= 0; shift -= 8)
        png->push_back(static_cast<uint8_t>(crc >> shift));
}

// 60000 x 60000 RGBA announced by a PNG of a few dozen bytes.
std::vector<uint8_t> huge_png()
{
    // The 8-byte PNG signature that every chunk must follow.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    put_chunk(&png, "IHDR", {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60, 8, 6, 0, 0, 0});
    put_chunk(&png, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    // IEND carries no data, so its chunk is just a zero length, the type and the CRC.
    put_chunk(&png, "IEND", {});
    return png;
}

// PeakPagefileUsage is the process's peak commit so far. It is a high-water mark, so comparing two
// readings shows only new peaks. A failed query gives 0.
SIZE_T peak_memory()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) ? counters.PeakPagefileUsage : 0;
}

// Each case must give a null bitmap and write 0 into both sizes. Over all cases, the peak commit
// may grow by less than 256 MiB (256 << 20 = 268,435,456 bytes).
TEST(ThumbHoverPicture, HostileOrUnreadableFilesGiveNoPreviewAndNoHugeAllocation)
{
    ComScope com;
    const std::wstring folder = test_temp_dir(L"hover-hostile");
    const std::wstring png = folder + L"huge.png";
    const std::vector<uint8_t> huge = huge_png();
    ASSERT_TRUE(test_write_file(png, std::string(huge.begin(), huge.end())));
    const std::wstring cases[] = {
        png,                                // 60000 x 60000 announced
        fixture(L"png-10000x10000.png"),    // 100 megapixels: past the common limit
        fixture(L"jpeg-65000-header.jpg"),  // crashes Wine's JPEG decoders when handed over
        fixture(L"jpeg-60000-fill-padded.jpg"),     // the same behind 1,100 fill bytes
        fixture(L"jpeg-60000-comment-padded.jpg"),  // and behind 1,100 empty comments
        fixture(L"jpeg-60000-stray-zero.jpg"),      // and behind a stray 00 after SOI
        fixture(L"jpeg-60000-behind-ff00.jpg"),     // and behind FF 00 and a fake frame in a comment
        fixture(L"bmp-huge-reserved.bmp"),          // 30000 x 30000 with reserved fields set
        fixture(L"gif-no-colour-table.gif"),        // kills the system's GIF decoder
        fixture(L"not-an-image.jpg"),
        fixture(L"png-truncated.png"),
        folder + L"missing.jpg",
    };
    const SIZE_T before = peak_memory();
    // A zero reading would make the growth check meaningless, so the test stops there.
    ASSERT_GT(before, 0u) << "the peak commit is reported";
    for (const std::wstring& path : cases) {
        // 7 is a sentinel: the maker must overwrite it with 0 on failure.
        uint32_t width = 7, height = 7;
        HBITMAP bitmap = make_preview(path, &width, &height);
        EXPECT_EQ(bitmap, nullptr) << std::string(path.begin(), path.end());
        if (bitmap)
            DeleteObject(bitmap);
        EXPECT_EQ(width, 0u);
        EXPECT_EQ(height, 0u);
    }
    const SIZE_T after = peak_memory();
    EXPECT_LT(after - before, static_cast<SIZE_T>(256) << 20) << "peak commit grew by " << (after - before);
    test_remove_tree(folder);
}

TEST(ThumbHoverPicture, FilesWicCannotReadComeFromOurDecoders)
{
    ComScope com;
    // The upright 16 x 32 quarters picture as WebP and AVIF, which Wine's WIC
    // has no decoder for.
    for (const wchar_t* name : {L"webp-lossy.webp", L"avif-lossy.avif"}) {
        const std::string label(name, name + std::wcslen(name));
        uint32_t width = 0, height = 0;
        HBITMAP bitmap = make_preview(fixture(name), &width, &height);
        ASSERT_NE(bitmap, nullptr) << label;
        const Picture p = read_bitmap(bitmap);
        DeleteObject(bitmap);
        EXPECT_EQ(width, 16u) << label;
        EXPECT_EQ(height, 32u) << label;
        ASSERT_EQ(p.width, 16u) << label;
        ASSERT_EQ(p.height, 32u) << label;
        EXPECT_TRUE(near_colour(p.at(3, 7), kRed)) << label << std::hex << " " << p.at(3, 7);
        EXPECT_TRUE(near_colour(p.at(12, 7), kGreen)) << label << std::hex << " " << p.at(12, 7);
        EXPECT_TRUE(near_colour(p.at(3, 24), kBlue)) << label << std::hex << " " << p.at(3, 24);
        EXPECT_TRUE(near_colour(p.at(12, 24), kYellow)) << label << std::hex << " " << p.at(12, 24);
    }
    bool asked = false;
    uint32_t width = 0, height = 0;
    // The lambda records that it was asked, then returns !true, which is false ("not wanted"). The
    // maker must consult it and give back nothing.
    EXPECT_EQ(thumbs_hover_make_preview(fixture(L"orient-1.jpg").c_str(),
                                        [](void* c) { return !(*static_cast<bool*>(c) = true); }, &asked, &width,
                                        &height),
              nullptr)
        << "nothing is made for a job no longer wanted";
    EXPECT_TRUE(asked);
}

// ---- the popup over a real list view --------------------------------------

std::atomic<DWORD> g_tick{100000};
// Reads the atomic tick. The tests advance g_tick to move the hover's time forward without
// waiting.
DWORD fake_clock() { return g_tick; }

// calls is atomic because the loader thread increments it while the test thread reads it.
// Resetting gate holds every loader; setting it releases them.
struct FakeMaker {
    std::atomic<int> calls{0};
    HANDLE gate = nullptr;  // manual reset; the maker waits for it
    bool real = false;      // pass through to thumbs_hover_make_preview
};
// A global, because the maker seam is a plain function pointer with no context slot for the fake.
FakeMaker* g_fake = nullptr;

// Counts the call before waiting at the gate, so a test can see that a loader started even while
// it is still held.
HBITMAP fake_make(const wchar_t* path, ThumbHoverWanted wanted, void* context, uint32_t* width, uint32_t* height)
{
    ++g_fake->calls;
    // The 10 s timeout keeps a loader from hanging forever if a test never opens the gate.
    WaitForSingleObject(g_fake->gate, 10000);
    if (g_fake->real)
        return thumbs_hover_make_preview(path, wanted, context, width, height);
    // The first item previews 40 x 30 red, the others 30 x 60 blue.
    const bool first = std::wcsstr(path, L"orient-6") != nullptr;
    *width = first ? 40 : 30;
    *height = first ? 30 : 60;
    void* bits = nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(*width);
    info.bmiHeader.biHeight = -static_cast<LONG>(*height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // Builds a 32-bit top-down DIB section of the announced size. In memory each pixel is B, G, R,
    // A, so 0xFFFF0000 is opaque red and 0xFF0000FF is opaque blue.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The bitmap check in the loop guards against CreateDIBSection failing and bits staying null.
    for (uint32_t i = 0; bitmap && i < *width * *height; ++i)
        static_cast<uint32_t*>(bits)[i] = first ? 0xFFFF0000 : 0xFF0000FF;
    return bitmap;
}

LRESULT CALLBACK root_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcW(window, message, wparam, lparam);
}

// Each test gets a visible top window with an icon list view holding three items in two groups.
// The fake clock and maker are installed and the hover is attached. paths_ must outlive the items,
// because each item's lParam points into it.
class HoverWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSW cls = {};
        cls.lpfnWndProc = root_proc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        cls.lpszClassName = L"VeliskHoverTestRoot";
        // The result is not checked: from the second test on, the class already exists, and the
        // first registration stays in use.
        RegisterClassW(&cls);
        root_ = CreateWindowExW(WS_EX_APPWINDOW, cls.lpszClassName, L"Hover test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                100, 100, 760, 520, nullptr, nullptr, cls.hInstance, nullptr);
        ASSERT_NE(root_, nullptr);
        RECT client;
        GetClientRect(root_, &client);
        // The list fills the root window's whole client area, so every item lies on screen.
        list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SHOWSELALWAYS,
                                0, 0, client.right, client.bottom, root_, reinterpret_cast<HMENU>(0x13EE),
                                cls.hInstance, nullptr);
        ASSERT_NE(list_, nullptr);
        // Placeholder pictures as the browser's list has them: the list view
        // hit-tests an icon only where its image lies.
        images_ = ImageList_Create(96, 96, ILC_COLOR32, 1, 1);
        void* bits = nullptr;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 96;
        info.bmiHeader.biHeight = -96;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        HBITMAP grey = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(grey, nullptr);
        for (int i = 0; i < 96 * 96; ++i)
            static_cast<uint32_t*>(bits)[i] = 0xFFC0C0C0;
        ImageList_Add(images_, grey, nullptr);
        DeleteObject(grey);
        SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
        // Assigned before any item is inserted and never changed afterwards, so the c_str pointers
        // stored in lParam stay valid.
        paths_ = {fixture(L"orient-6.jpg"), fixture(L"orient-3.jpg"), fixture(L"video.mp4")};
        // Group view is on and both groups exist before the items name their group ids.
        SendMessageW(list_, LVM_ENABLEGROUPVIEW, TRUE, 0);
        for (int group = 0; group < 2; ++group) {
            LVGROUP g = {};
            g.cbSize = sizeof(g);
            g.mask = LVGF_GROUPID | LVGF_HEADER;
            g.iGroupId = group;
            g.pszHeader = const_cast<wchar_t*>(group ? L"Videos ohne Vorschaubild" : L"Bilder");
            SendMessageW(list_, LVM_INSERTGROUP, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&g));
        }
        for (int i = 0; i < 3; ++i) {
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_GROUPID | LVIF_IMAGE;
            item.iItem = i;
            item.iImage = 0;
            item.pszText = const_cast<wchar_t*>(i == 0 ? L"orient-6.jpg" : i == 1 ? L"orient-3.jpg" : L"video.mp4");
            item.lParam = reinterpret_cast<LPARAM>(paths_[i].c_str());
            // Only the third item, the video, goes into group 1.
            item.iGroupId = i == 2 ? 1 : 0;
            ASSERT_EQ(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), i);
        }
        settings_.set(L"ThumbnailHover", 1);
        // A setting of 0 seconds still gives a one-second delay, as the delay test shows.
        settings_.set(L"ThumbnailHoverSeconds", 0);
        // A manual-reset event that starts signalled, so loaders pass straight through unless a
        // test resets it.
        fake_.gate = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        g_fake = &fake_;
        // The seams must be in place before attach, so the first hover already uses the fake clock
        // and maker.
        thumbs_hover_set_seams(fake_clock, fake_make);
        SetForegroundWindow(root_);
        pump(100);
        // The root must be in front, because no preview shows while another window is.
        ASSERT_EQ(GetForegroundWindow(), root_);
        thumbs_hover_attach(list_);
    }

    void TearDown() override
    {
        // Opens the gate first, so a loader still held can end before thumbs_hover_stop waits for
        // it. g_fake is cleared only after the stop, because fake_make dereferences it.
        SetEvent(fake_.gate);
        if (root_)
            DestroyWindow(root_);
        if (images_)
            ImageList_Destroy(images_);
        EXPECT_TRUE(thumbs_hover_stop(10000));
        thumbs_hover_set_seams(nullptr, nullptr);
        g_fake = nullptr;
        CloseHandle(fake_.gate);
        CoUninitialize();
    }

    void pump(DWORD ms)
    {
        // The signed difference keeps the loop right across a tick wrap, and do/while pumps at
        // least once even for 0 ms.
        const DWORD until = GetTickCount() + ms;
        do {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(5);
        } while (static_cast<LONG>(until - GetTickCount()) > 0);
    }

    // Puts the pointer on item i's icon, for real and as the list sees it.
    POINT hover_item(int i)
    {
        RECT icon = {};
        // LVM_GETITEMRECT takes the wanted part in rect.left; LVIR_ICON asks for the icon's
        // rectangle only.
        icon.left = LVIR_ICON;
        SendMessageW(list_, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&icon));
        POINT point = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
        POINT screen = point;
        ClientToScreen(list_, &screen);
        // The warp reaches the list as real moves (and, while the pointer
        // was elsewhere, a leave): let those pass before the move that
        // starts the delay on the injected clock.
        SetCursorPos(screen.x, screen.y);
        pump(60);
        // The list gets this move in client coordinates as the last one, so the delay starts at
        // the current g_tick.
        SendMessageW(list_, WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
        return screen;
    }

    // Sends the hover timer message directly instead of waiting for a real timer; g_tick alone
    // decides whether the delay has passed.
    void timer() { SendMessageW(list_, WM_TIMER, THUMBS_HOVER_TIMER, 0); }

    bool popup_visible()
    {
        HWND popup = thumbs_hover_popup();
        return popup && IsWindowVisible(popup);
    }

    // Timer ticks (and messages) until the popup shows, at most 10 s.
    bool wait_shown()
    {
        // 1000 rounds of about 10 ms bound the wait near 10 s.
        for (int i = 0; i < 1000 && !popup_visible(); ++i) {
            timer();
            pump(10);
        }
        return popup_visible();
    }

    bool wait_calls(int calls)
    {
        for (int i = 0; i < 500 && fake_.calls < calls; ++i)
            Sleep(10);
        // True only for exactly the given count, so an extra loader also fails.
        return fake_.calls == calls;
    }

    // Hovers item i and lets its delay pass until the popup shows.
    bool show_preview(int i)
    {
        hover_item(i);
        // 1000 ms is the whole delay for the 0-second setting.
        g_tick += 1000;
        return wait_shown();
    }

    HWND root_ = nullptr, list_ = nullptr;
    HIMAGELIST images_ = nullptr;
    std::vector<std::wstring> paths_;
    SettingsOverride settings_;
    FakeMaker fake_;
};

TEST_F(HoverWindowTest, PreviewShowsTheFilesPixelsBesideTheCursorAfterTheDelay)
{
    fake_.real = true;
    const POINT cursor = hover_item(0);
    g_tick += 999;
    timer();
    pump(200);
    // With the delay at 1000 ms, 999 ms is one short and the next 1 ms reaches it.
    EXPECT_EQ(fake_.calls, 0) << "0 seconds count as one: not yet after 999 ms";
    g_tick += 1;
    ASSERT_TRUE(wait_shown());
    EXPECT_EQ(fake_.calls, 1);
    HWND popup = thumbs_hover_popup();
    RECT rect;
    GetWindowRect(popup, &rect);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
    const ThumbHoverRect work = {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom};
    // Placement is checked against the rules function for the cursor's monitor work area and the
    // 16 x 32 picture.
    const ThumbHoverRect expected = thumbs_hover_place(cursor.x, cursor.y, 16, 32, work);
    EXPECT_EQ(rect.left, expected.left);
    EXPECT_EQ(rect.top, expected.top);
    // 18 x 34 is the 16 x 32 picture plus a one-pixel border on each side.
    EXPECT_EQ(rect.right - rect.left, 18);
    EXPECT_EQ(rect.bottom - rect.top, 34);
    EXPECT_EQ(GetForegroundWindow(), root_) << "the popup does not take the activation";
    EXPECT_EQ(GetWindow(popup, GW_OWNER), root_);

    // Lets the popup paint before its pixels are captured.
    pump(100);
    gui_capture_png(root_, test_output_dir() + L"hover-window.png");
    GuiPixels pixels;
    ASSERT_TRUE(gui_capture_pixels(popup, &pixels));
    ASSERT_EQ(pixels.width, 18);
    auto at = [&](int x, int y) { return pixels.rgb[static_cast<size_t>(y) * pixels.width + x]; };
    // Inside the one-pixel border: the upright picture of orient-6.jpg.
    EXPECT_TRUE(near_colour(at(4, 8), kRed)) << std::hex << at(4, 8);
    EXPECT_TRUE(near_colour(at(13, 8), kGreen)) << std::hex << at(13, 8);
    EXPECT_TRUE(near_colour(at(4, 25), kBlue)) << std::hex << at(4, 25);
    EXPECT_TRUE(near_colour(at(13, 25), kYellow)) << std::hex << at(13, 25);

    // The next item replaces the picture after its own delay.
    hover_item(1);
    EXPECT_FALSE(popup_visible()) << "moving to another item hides the preview";
    g_tick += 1000;
    ASSERT_TRUE(wait_shown());
    EXPECT_EQ(fake_.calls, 2);
    // The same handle after the second show shows the popup is reused, not recreated.
    EXPECT_EQ(thumbs_hover_popup(), popup) << "one popup, made once";
}

TEST_F(HoverWindowTest, DelayIsTheSettingInWholeSecondsFromOneToThirty)
{
    const struct {
        DWORD setting, delay_ms;
    } cases[] = {{0, 1000}, {2, 2000}, {99, 30000}};
    int calls = 0;
    for (const auto& c : cases) {
        settings_.set(L"ThumbnailHoverSeconds", c.setting);
        // Hides the previous case's popup, so wait_shown waits for this case's own show. calls
        // grows by one per case.
        thumbs_hover_hide();
        hover_item(0);
        g_tick += c.delay_ms - 1;
        timer();
        // Gives a loader started too early time to reach the counter before the check.
        Sleep(150);
        EXPECT_EQ(fake_.calls, calls) << "setting " << c.setting << ": started early";
        g_tick += 1;
        timer();
        EXPECT_TRUE(wait_calls(++calls)) << "setting " << c.setting;
        EXPECT_TRUE(wait_shown()) << "setting " << c.setting;
    }
}

TEST_F(HoverWindowTest, ResultOfAnItemLeftBeforeItsLoaderEndedIsDropped)
{
    // Holds the first loader at the gate, so it is still running when the pointer moves on.
    ResetEvent(fake_.gate);
    hover_item(0);
    g_tick += 1000;
    timer();
    ASSERT_TRUE(wait_calls(1));  // the loader for item 0 now waits at the gate
    hover_item(1);
    g_tick += 1000;
    timer();
    EXPECT_EQ(fake_.calls, 1) << "one loader at a time";
    SetEvent(fake_.gate);
    // Up to 20 rounds until the second loader starts. In each round the popup must stay hidden,
    // because item 0's result is not shown for item 1.
    for (int i = 0; i < 20; ++i) {
        pump(10);
        if (fake_.calls == 2)
            break;
        timer();
        EXPECT_FALSE(popup_visible()) << "item 0's picture arrived for item 1";
    }
    ASSERT_TRUE(wait_shown());
    EXPECT_EQ(fake_.calls, 2);
    RECT rect;
    GetWindowRect(thumbs_hover_popup(), &rect);
    // 32 x 62 is item 1's 30 x 60 fake picture plus the border, not item 0's 40 x 30.
    EXPECT_EQ(rect.right - rect.left, 32) << "item 1's picture (30 x 60) is shown";
    EXPECT_EQ(rect.bottom - rect.top, 62);
}

TEST_F(HoverWindowTest, ScrollingKeysClicksLeavingAndDeactivationHideThePreview)
{
    const struct {
        const char* name;
        UINT message;
        WPARAM wparam;
    } cases[] = {
        {"key", WM_KEYDOWN, VK_RIGHT},         {"wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA)},
        {"scroll", WM_VSCROLL, SB_LINEDOWN},   {"leave", WM_MOUSELEAVE, 0},
        {"click", WM_LBUTTONDOWN, MK_LBUTTON}, {"items deleted", LVM_DELETEALLITEMS, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(show_preview(0)) << c.name;
        // The list view's button-down handling waits for the release, so the button-up is posted
        // before the send for that loop to find it queued.
        if (c.message == WM_LBUTTONDOWN)  // the list view waits for the button's release
            PostMessageW(list_, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        SendMessageW(list_, c.message, c.wparam, c.message == WM_LBUTTONDOWN ? MAKELPARAM(5, 5) : 0);
        EXPECT_FALSE(popup_visible()) << c.name;
        pump(20);
    }
}

TEST_F(HoverWindowTest, BrowserLosingTheForegroundOrMinimisedHidesThePreview)
{
    ASSERT_TRUE(show_preview(0));
    // Uses the class registered in SetUp; this second window is what takes the foreground.
    HWND other = CreateWindowExW(0, L"VeliskHoverTestRoot", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300,
                                 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    pump(100);
    EXPECT_FALSE(popup_visible()) << "deactivated";
    hover_item(0);
    g_tick += 1000;
    timer();
    pump(200);
    timer();
    EXPECT_FALSE(popup_visible()) << "no preview while another window is in front";
    // Still 1: hovering while another window is in front started no loader.
    EXPECT_EQ(fake_.calls, 1);
    DestroyWindow(other);

    SetForegroundWindow(root_);
    pump(100);
    ASSERT_TRUE(show_preview(0));
    ShowWindow(root_, SW_MINIMIZE);
    pump(100);
    EXPECT_FALSE(popup_visible()) << "minimised";

    ShowWindow(root_, SW_RESTORE);
    SetForegroundWindow(root_);
    pump(100);
    ASSERT_TRUE(show_preview(1));
    // Hiding the window is checked right away, without a pump.
    ShowWindow(root_, SW_HIDE);
    EXPECT_FALSE(popup_visible()) << "the browser hidden";
}

TEST_F(HoverWindowTest, NoPreviewForVideosWithoutPreviewOrWithTheSettingOff)
{
    // Wine's list view answers group 0 for every item; Windows answers the
    // group the item was put in. A subclass gives the Windows answer.
    SUBCLASSPROC windows_groups = [](HWND list, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                     DWORD_PTR) -> LRESULT {
        // Lets the list view answer first, then patches only successful group queries: item 2
        // reports group 1 and the others group 0.
        const LRESULT result = DefSubclassProc(list, message, wparam, lparam);
        LVITEMW* item = reinterpret_cast<LVITEMW*>(lparam);
        if (message == LVM_GETITEMW && result && (item->mask & LVIF_GROUPID))
            item->iGroupId = item->iItem == 2 ? 1 : 0;
        return result;
    };
    ASSERT_TRUE(SetWindowSubclass(list_, windows_groups, 1, 0));
    hover_item(2);
    // Even 5 s on the video in group 1 must start no loader.
    g_tick += 5000;
    timer();
    pump(200);
    EXPECT_EQ(fake_.calls, 0) << "group 1 holds videos without a preview";
    hover_item(1);
    g_tick += 1000;
    EXPECT_TRUE(wait_shown()) << "an item of group 0 previews";
    EXPECT_EQ(fake_.calls, 1);
    // Hides item 1's popup before the setting is turned off, so the final visibility check sees
    // only what happens after.
    thumbs_hover_hide();

    settings_.set(L"ThumbnailHover", 0);
    hover_item(0);
    g_tick += 5000;
    timer();
    pump(200);
    EXPECT_EQ(fake_.calls, 1) << "ThumbnailHover off";
    EXPECT_FALSE(popup_visible());
}

TEST_F(HoverWindowTest, DestroyingTheListTakesThePopupAlong)
{
    ASSERT_TRUE(show_preview(0));
    HWND popup = thumbs_hover_popup();
    DestroyWindow(list_);
    // Cleared because the handle is gone along with the list.
    list_ = nullptr;
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(thumbs_hover_popup(), nullptr);
}

TEST_F(HoverWindowTest, EndOfTheProgramWaitsForALoaderStillRunning)
{
    ResetEvent(fake_.gate);
    hover_item(0);
    g_tick += 1000;
    timer();
    ASSERT_TRUE(wait_calls(1));
    // A stop with 100 ms to spare must fail while the loader is held.
    EXPECT_FALSE(thumbs_hover_stop(100)) << "a loader held at the gate has not ended";
    SetEvent(fake_.gate);
    // Gives the released loader time to end before the hover is attached again for the second
    // round.
    Sleep(100);

    thumbs_hover_attach(list_);
    ResetEvent(fake_.gate);
    hover_item(1);
    g_tick += 1000;
    timer();
    ASSERT_TRUE(wait_calls(2));
    // Opens the gate after 300 ms from another thread, while the test thread blocks in
    // thumbs_hover_stop.
    std::thread opener([this] {
        Sleep(300);
        SetEvent(fake_.gate);
    });
    const DWORD start = GetTickCount();
    EXPECT_TRUE(thumbs_hover_stop(10000));
    // 250 rather than 300 leaves room for the tick's coarse resolution.
    EXPECT_GE(GetTickCount() - start, 250u) << "stop returned before the loader ended";
    opener.join();
    // Delivers a timer message after the stop, so a late result would have had its chance to show.
    timer();
    EXPECT_FALSE(popup_visible()) << "a loader that ends after the stop delivers nothing";
}

}  // namespace
