// The whole road from the command line: Velisk.exe opens an image (title
// names the file, its pixels on the screen) or reports a broken one in a
// message box and stays empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/decode/decode_win_support.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"

namespace {

const wchar_t kViewerClass[] = L"VELISK_WINDOW_V01";

// Waits until the window's title equals `title`, or only starts with it
// when `prefix` is set (at most timeout_ms).
bool wait_title(HWND window, const std::wstring& title, DWORD timeout_ms, bool prefix = false)
{
    for (DWORD waited = 0; waited < timeout_ms; waited += 50) {
        const std::wstring text = gui_window_text(window);
        if (prefix ? text.compare(0, title.size(), title) == 0 : text == title)
            return true;
        Sleep(50);
    }
    return false;
}

// A pixel of the picture relative to a point of it, as the screen must show
// it at 100 %.
struct ScreenPixel {
    int dx, dy;
    uint32_t rgb;
};

// True when some place of the capture shows all of `expected`.
bool capture_shows(const GuiPixels& capture, const std::vector<ScreenPixel>& expected, int tolerance)
{
    for (int y = 0; y + 1 < capture.height; ++y) {
        for (int x = 0; x + 2 < capture.width; ++x) {
            bool all = true;
            for (const ScreenPixel& p : expected) {
                const int px = x + p.dx, py = y + p.dy;
                if (px >= capture.width || py >= capture.height ||
                    !decode_test_near(capture.rgb[static_cast<size_t>(py) * capture.width + px], p.rgb, tolerance)) {
                    all = false;
                    break;
                }
            }
            if (all)
                return true;
        }
    }
    return false;
}

// Polls captures until the window shows the pixels (painting follows the
// title by a moment).
bool window_shows(HWND window, const std::vector<ScreenPixel>& expected, int tolerance, DWORD timeout_ms)
{
    GuiPixels capture;
    for (DWORD waited = 0; waited < timeout_ms; waited += 100) {
        if (gui_capture_pixels(window, &capture) && capture_shows(capture, expected, tolerance))
            return true;
        Sleep(100);
    }
    return false;
}

// The first three pixels of the first row of GIMP's own composite of an
// XCF fixture (raw RGBA beside it).
std::vector<ScreenPixel> xcf_first_row(const std::string& rgba_name)
{
    std::vector<ScreenPixel> pixels;
    const std::vector<uint8_t> bytes = test_data_read("xcf/" + rgba_name);
    for (size_t i = 0; i < 3 && bytes.size() >= 12; ++i)
        pixels.push_back({static_cast<int>(i), 0,
                          (uint32_t(bytes[i * 4]) << 16) | (uint32_t(bytes[i * 4 + 1]) << 8) | bytes[i * 4 + 2]});
    return pixels;
}

}  // namespace

// Every decoder road of the table, from the command line to the screen: each
// fixture's characteristic pixels (distinct neighbours, so they cannot come
// from anything else on the screen) must appear unscaled.
TEST(DecodeViewerStart, EveryFormatOpensFromTheCommandLineWithItsPixels)
{
    // The 6 x 4 pattern of the decoder fixtures: (40x + 10, 60y + 20, 255 - 30x - 20y).
    const std::vector<ScreenPixel> pattern = {{0, 0, 0x0A14FF}, {1, 0, 0x3214E1}, {2, 0, 0x5A14C3}, {0, 1, 0x0A50EB}};
    // The 4 x 2 pattern of the by-extension fixtures, and its grey form.
    const std::vector<ScreenPixel> colours = {{0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {2, 0, 0x0000FF}, {0, 1, 0x000000}};
    const std::vector<ScreenPixel> greys = {{0, 0, 0x000000}, {1, 0, 0x3C3C3C}, {2, 0, 0x787878}, {0, 1, 0xF0F0F0}};
    // The upright orientation picture where its four blocks meet.
    const std::vector<ScreenPixel> upright = {{0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {0, 1, 0x0000FF}, {1, 1, 0xFFFF00}};
    // 2 x 2 indexed PSD: red, blue / lime, white.
    const std::vector<ScreenPixel> square = {{0, 0, 0xFF0000}, {1, 0, 0x0000FF}, {0, 1, 0x00FF00}, {1, 1, 0xFFFFFF}};
    // The transparent GIF over the checkerboard, whose 12-pixel cells start
    // light at the picture's corner: red, light, dark, lime along the first
    // row; dark, blue down the first column; light again from (12, 12). Its
    // transparent colour (magenta, in the palette only) must not show.
    const std::vector<ScreenPixel> over_checker = {{0, 0, 0xFF0000},   {1, 0, 0xEEEEEE},  {12, 0, 0xCDCDCD},
                                                   {13, 0, 0x00FF00},  {0, 12, 0xCDCDCD}, {0, 13, 0x0000FF},
                                                   {12, 12, 0xEEEEEE}, {15, 13, 0xEEEEEE}};
    const std::wstring byext = test_data_dir() + L"byext\\", xcf = test_data_dir() + L"xcf\\";
    struct Row {
        std::wstring path;
        std::vector<ScreenPixel> pixels;
        int tolerance;
    };
    const Row rows[] = {
        {decode_fixture(L"png8-rgb.png"), pattern, 0},
        {decode_fixture(L"png16-rgb.png"), pattern, 0},
        {decode_fixture(L"pattern.bmp"), pattern, 0},
        {decode_fixture(L"pattern.gif"), pattern, 0},
        {decode_fixture(L"gif-transparent.gif"), over_checker, 0},
        {decode_fixture(L"webp-lossless.webp"), pattern, 0},
        {decode_fixture(L"avif-lossless.avif"), pattern, 2},
        {decode_fixture(L"orient-6.jpg"), upright, 24},  // turned upright by its EXIF orientation
        {decode_fixture(L"pages.tif"), upright, 0},
        {byext + L"pattern.tga", colours, 0},
        {byext + L"pattern-rle.tga", colours, 0},
        {byext + L"pattern.ppm", colours, 0},
        {byext + L"pattern.pnm", colours, 0},
        {byext + L"pattern.pgm", greys, 0},
        {byext + L"pattern.hdr", colours, 1},
        {byext + L"pattern.pic", colours, 0},
        {byext + L"pattern.qoi", colours, 0},
        {byext + L"pattern.svg", colours, 0},
        {byext + L"indexed-rle.psd", square, 0},
        {byext + L"pattern.dds", colours, 0},
        {xcf + L"layers-u8-rle.xcf", xcf_first_row("layers-u8-rle.rgba"), 1},
        {byext + L"icons.ico", {{0, 0, 0xFF0000}, {1, 0, 0xFF0000}, {0, 1, 0xFF0000}, {1, 1, 0xFF0000}}, 0},
    };
    // Any message box (none is expected) is answered with Cancel and logged.
    const std::wstring folder = test_temp_dir(L"viewer-formats");
    const std::wstring script = folder + L"answers.txt";
    ASSERT_TRUE(gui_begin_answer_script(script));
    for (const Row& row : rows) {
        const std::wstring name = row.path.substr(row.path.find_last_of(L'\\') + 1);
        const std::string label(name.begin(), name.end());
        ASSERT_FALSE(row.pixels.empty()) << label;
        GuiProcess process = {};
        ASSERT_TRUE(gui_start(test_velisk_exe(), L"\"" + row.path + L"\"", &process)) << label;
        HWND window = gui_wait_window(process, kViewerClass, nullptr, 20000);
        EXPECT_NE(window, nullptr) << label << ": exit code " << std::hex << gui_wait_exit(&process, 0);
        if (window) {
            EXPECT_TRUE(wait_title(window, name, 20000, true)) << label;
            EXPECT_TRUE(window_shows(window, row.pixels, row.tolerance, 5000)) << label;
            PostMessageW(window, WM_CLOSE, 0, 0);
            EXPECT_EQ(gui_wait_exit(&process, 20000), 0u) << label;
        }
        gui_close(&process);
    }
    EXPECT_EQ(gui_answer_log(script), "");
    gui_end_answer_script();
    test_remove_tree(folder);
}

TEST(DecodeViewerStart, CommandLineOpensAnImageOrReportsAFailure)
{
    const std::wstring folder = test_temp_dir(L"viewer-start");
    const std::wstring script = folder + L"answers.txt";
    ASSERT_TRUE(gui_begin_answer_script(script));

    GuiProcess good = {};
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"\"" + decode_fixture(L"webp-anim3.webp") + L"\"", &good));
    HWND window = gui_wait_window(good, kViewerClass, nullptr, 20000);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(wait_title(window, L"webp-anim3.webp - Velisk", 20000)) << "title: " << gui_window_text(window).size();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&good, 20000), 0u);
    gui_close(&good);

    GuiProcess bad = {};
    ASSERT_TRUE(gui_start(test_velisk_exe(), L"\"" + decode_fixture(L"png-actl.png") + L"\"", &bad));
    window = gui_wait_window(bad, kViewerClass, nullptr, 20000);
    ASSERT_NE(window, nullptr);
    // The box is answered from the script and logged beside it.
    std::string log;
    for (int i = 0; i < 400 && log.empty(); ++i) {
        Sleep(50);
        log = gui_answer_log(script);
    }
    // In the interface language the process chose (English on an English system).
    EXPECT_TRUE(log.find("Die Bilddatei konnte nicht geladen werden.") != std::string::npos ||
                log.find("The image file could not be loaded.") != std::string::npos)
        << log;
    EXPECT_EQ(gui_window_text(window), L"Velisk");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(gui_wait_exit(&bad, 20000), 0u);
    gui_close(&bad);

    gui_end_answer_script();
    test_remove_tree(folder);
}
