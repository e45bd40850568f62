// Full screen, slideshow and animation playback in the main window built in
// the test process. Animations are checked by counting the frames timer 78
// shows and the delays it sets, not by measuring time.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <avif/avif.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "core/ui_frame.h"
#include "core/ui_modal.h"
#include "decode/gif_frames.h"
#include "resources/resource_ids.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_main.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Builds the path of a file in the test data's viewer folder.
std::wstring fixture(const wchar_t* name) { return test_data_dir() + L"viewer\\" + name; }

// 'r', 'g' or 'b' for the strongest channel of the shown image at (1, 1)
// (the AVIF frames are lossy), '?' when it cannot be read.
char shown_colour(void)
{
    ARGB argb = 0;
    if (!g_viewer.image || GdipBitmapGetPixel(static_cast<GpBitmap*>(g_viewer.image), 1, 1, &argb) != Ok)
        return '?';
    // For example, ARGB 0xFF1FE010 gives r 31, g 224 and b 16, which is 'g'. The 160 and 96
    // thresholds leave room for the lossy AVIF frames.
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    if (r > 160 && g < 96 && b < 96)
        return 'r';
    if (g > 160 && r < 96 && b < 96)
        return 'g';
    if (b > 160 && r < 96 && g < 96)
        return 'b';
    return '?';
}

// delays and colours grow together, one entry for each newly shown frame.
struct Played {
    std::vector<uint32_t> delays;  // frame_delay_ms after each new frame
    std::string colours;           // the frame shown after each new frame
};

class PlaybackTest : public ViewerWindowTest {
protected:
    // Runs the program's message loop one message at a time until the
    // animation stops or `frames` new frames were shown (a time cap only
    // guards against a hang).
    Played play(size_t frames)
    {
        // The count starts at the frames already shown, so only frames shown from here on are
        // recorded.
        Played played;
        uint32_t seen = viewer_animation_frames_shown();
        const ULONGLONG until = GetTickCount64() + 15000;
        while (GetTickCount64() < until && viewer_has_animation() && played.delays.size() < frames) {
            MSG msg;
            // When no message is waiting, the loop waits up to 10 ms for any input instead of
            // spinning. With zero handles, MsgWaitForMultipleObjects returns on a new message or
            // on the timeout.
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                continue;
            }
            if (msg.message == WM_QUIT)
                break;
            viewer_process_message(&msg);
            const uint32_t now = viewer_animation_frames_shown();
            // frame_delay_ms is read right after the frame changes, so each entry is the delay set
            // for the frame just shown. In the red 20, lime 50, blue 30 sequence, the first new
            // frame (lime) records 50.
            if (now != seen) {
                EXPECT_EQ(now, seen + 1) << "one frame per timer tick";
                seen = now;
                played.delays.push_back(g_viewer.frame_delay_ms);
                played.colours.push_back(shown_colour());
            }
        }
        return played;
    }

    // A 3-frame GIF straight from GDI+ with a frame table of the test's own.
    AnimationFrameTable* show_gif_with_table(uint32_t claimed_frames, const uint8_t* loop)
    {
        GpImage* image = nullptr;
        // The GIF is loaded straight through GDI+ and never goes through viewer_open_path, so the
        // test chooses the frame table itself. It passes the claimed frame count and, when loop is
        // given, its 2 bytes, or no bytes when it is null. Width and height are set to 4 by hand,
        // not read from the image.
        EXPECT_EQ(GdipLoadImageFromFile(fixture(L"play-loop1.gif").c_str(), &image), Ok);
        if (!image)
            return nullptr;
        g_viewer.image = image;
        g_viewer.width = g_viewer.height = 4;
        g_viewer.generation += 1;
        g_viewer.gif_frames = decode_gif_table_create(image, claimed_frames, nullptr, 0, loop, loop ? 2 : 0);
        g_viewer.frame_delay_ms = 100;
        return g_viewer.gif_frames;
    }

public:
    using ViewerWindowTest::write_png;

protected:
    // Each call delivers one animation timer tick synchronously through the window procedure.
    // Tests built on it therefore count frames without depending on real time.
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            SendMessageW(window_, WM_TIMER, VIEWER_TIMER_ANIMATION, 0);
    }
};

TEST_F(PlaybackTest, StandInTableWithLimitTwoAdvancesFiveTimesAndStopsOnTheLastFrame)
{
    // The loop count is read from the bytes {1, 0}. Starting on frame 0 (red), two plays show
    // frames 1, 2, 0, 1 and 2, which is five ticks giving green, blue, red, green, blue.
    const uint8_t loop_once_more[2] = {1, 0};  // the file's count 1: two plays
    AnimationFrameTable* table = show_gif_with_table(3, loop_once_more);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->loop_limit, 2u);
    const uint32_t start = viewer_animation_frames_shown();

    std::vector<uint32_t> frames;
    std::string colours;
    for (int i = 0; i < 5; ++i) {
        tick();
        ASSERT_EQ(g_viewer.gif_frames, table) << "tick " << i + 1;
        frames.push_back(table->current_frame);
        colours.push_back(shown_colour());
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 2, 0, 1, 2}));
    EXPECT_EQ(colours, "gbrgb");
    tick();
    // The tick after the last frame ends playback and drops the table. The later ticks show
    // nothing new, so the total stays 5 and blue stays on screen.
    EXPECT_EQ(g_viewer.gif_frames, nullptr) << "the sixth tick ends playback";
    EXPECT_FALSE(viewer_has_animation());
    tick(3);
    EXPECT_EQ(viewer_animation_frames_shown() - start, 5u);
    EXPECT_EQ(shown_colour(), 'b') << "the last frame stays shown";
}

TEST_F(PlaybackTest, SelectionDragsDialogsAndFirstPaintPauseTheAnimation)
{
    // Without loop bytes the file plays once: ticks show frame 1, then frame 2, and the next tick
    // ends.
    ASSERT_NE(show_gif_with_table(3, nullptr), nullptr);  // no loop count: frames 1 and 2, then the end
    const uint32_t start = viewer_animation_frames_shown();
    tick();
    ASSERT_EQ(viewer_animation_frames_shown() - start, 1u);

    g_viewer.selection.active = 1;
    g_viewer.selection.rect = RECT{0, 0, 2, 2};
    tick(4);
    EXPECT_EQ(viewer_animation_frames_shown() - start, 1u) << "a selection pauses";
    EXPECT_EQ(g_viewer.gif_frames->current_frame, 1u);
    // Value-initialising the whole selection clears both active and rect before the next pause is
    // tried.
    g_viewer.selection = ViewSelection{};

    g_viewer.panning = 1;
    tick(2);
    g_viewer.panning = 0;
    // A disabled main window is how a modal dialog shows to the animation timer.
    EnableWindow(window_, FALSE);
    tick(2);
    EnableWindow(window_, TRUE);
    g_viewer.load_time_pending = 1;
    tick(2);
    g_viewer.load_time_pending = 0;
    EXPECT_EQ(viewer_animation_frames_shown() - start, 1u) << "panning, a modal dialog, the first paint pause";
    ASSERT_TRUE(viewer_has_animation());

    // The paused ticks left current_frame at 1, so the first tick after all pauses clear shows
    // frame 2 (blue). The one after that ends the animation.
    tick();
    EXPECT_EQ(viewer_animation_frames_shown() - start, 2u) << "continues once cleared";
    EXPECT_EQ(shown_colour(), 'b');
    tick();
    EXPECT_FALSE(viewer_has_animation());
}

TEST_F(PlaybackTest, FrameThatCannotBeSelectedEndsOnTheLastGoodFrame)
{
    const uint8_t forever[2] = {0, 0};
    // The table claims 5 frames, but the GIF has 3. Ticks 1 and 2 show frames 1 and 2. Tick 3
    // cannot select frame 3 and ends playback, so blue stays shown and only 2 frames count.
    ASSERT_NE(show_gif_with_table(5, forever), nullptr);  // claims 5 frames; the file has 3
    const uint32_t start = viewer_animation_frames_shown();
    tick(3);
    EXPECT_FALSE(viewer_has_animation());
    EXPECT_EQ(viewer_animation_frames_shown() - start, 2u);
    EXPECT_EQ(shown_colour(), 'b');

    // A table left over from another image stops at once.
    ASSERT_NE(show_gif_with_table(3, forever), nullptr);
    int other = 0;
    // The table's image pointer is set to an address that cannot match g_viewer.image. The next
    // tick must notice the mismatch and stop without showing a frame.
    g_viewer.gif_frames->image = reinterpret_cast<GpImage*>(&other);
    tick();
    EXPECT_FALSE(viewer_has_animation());
}

TEST_F(PlaybackTest, AnimatedGifPlaysTwiceWithItsDelays)
{
    // Opening through the viewer builds the GIF's own frame table. The first frame shown is red
    // with 20 ms. play asks for up to 20 frames but returns after 5, when the second play ends.
    ASSERT_EQ(viewer_open_path(fixture(L"play-loop1.gif").c_str()), 1);
    ASSERT_NE(g_viewer.gif_frames, nullptr);
    EXPECT_EQ(g_viewer.frame_delay_ms, 20u);
    const Played played = play(20);
    EXPECT_EQ(played.delays, (std::vector<uint32_t>{50, 30, 20, 50, 30}));
    EXPECT_EQ(played.colours, "gbrgb");
    EXPECT_FALSE(viewer_has_animation());
    EXPECT_EQ(shown_colour(), 'b');
    EXPECT_NE(g_viewer.image, nullptr);
}

TEST_F(PlaybackTest, AnimatedWebpPlaysItsLoopCountWithItsDelays)
{
    // The WebP goes through its own animation state, not a GIF frame table, yet must give the same
    // frames and delays as the GIF.
    ASSERT_EQ(viewer_open_path(fixture(L"play-loop2.webp").c_str()), 1);
    ASSERT_NE(g_viewer.webp_animation, nullptr);
    EXPECT_EQ(g_viewer.frame_delay_ms, 20u);
    const Played played = play(20);
    EXPECT_EQ(played.delays, (std::vector<uint32_t>{50, 30, 20, 50, 30}));
    EXPECT_EQ(played.colours, "gbrgb");
    EXPECT_FALSE(viewer_has_animation());
    EXPECT_EQ(shown_colour(), 'b');
}

TEST_F(PlaybackTest, AnimatedAvifWithoutRepetitionCountLoopsOn)
{
    // With no repetition count the AVIF keeps looping. play stops only because 8 frames were asked
    // for, and the animation is still running afterwards.
    ASSERT_EQ(viewer_open_path(fixture(L"play-endless.avif").c_str()), 1);
    ASSERT_NE(g_viewer.avif_animation, nullptr);
    EXPECT_EQ(g_viewer.frame_delay_ms, 20u);
    const Played played = play(8);
    EXPECT_EQ(played.delays, (std::vector<uint32_t>{50, 30, 20, 50, 30, 20, 50, 30}));
    EXPECT_EQ(played.colours, "gbrgbrgb");
    EXPECT_TRUE(viewer_has_animation());
}

// An AVIF sequence of red, lime and blue 4 x 4 frames shown for 20, 50 and
// 30 ms, repeated `repetitions` times after the first play, by libavif.
bool write_avif_sequence(const std::wstring& path, int repetitions)
{
    // The timescale of 1000 makes each duration passed to avifEncoderAddImage a count of
    // milliseconds. ok short-circuits, so one failed frame skips the remaining frames and the
    // finish.
    avifEncoder* encoder = avifEncoderCreate();
    if (!encoder)
        return false;
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->speed = AVIF_SPEED_FASTEST;
    encoder->timescale = 1000;
    encoder->repetitionCount = repetitions;
    encoder->quality = 90;
    const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    const uint64_t durations[3] = {20, 50, 30};
    bool ok = true;
    for (int f = 0; f < 3 && ok; ++f) {
        avifImage* image = avifImageCreate(4, 4, 8, AVIF_PIXEL_FORMAT_YUV444);
        // Each 0xRRGGBB colour is written in BGRA byte order: blue from the low byte, then green,
        // then red, then alpha 255. A row is 4 pixels of 4 bytes, hence rowBytes 16.
        uint8_t bgra[4 * 4 * 4];
        for (int i = 0; i < 16; ++i) {
            bgra[i * 4] = static_cast<uint8_t>(colours[f]);
            bgra[i * 4 + 1] = static_cast<uint8_t>(colours[f] >> 8);
            bgra[i * 4 + 2] = static_cast<uint8_t>(colours[f] >> 16);
            bgra[i * 4 + 3] = 255;
        }
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = AVIF_RGB_FORMAT_BGRA;
        rgb.pixels = bgra;
        rgb.rowBytes = 16;
        ok = image && avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK &&
             avifEncoderAddImage(encoder, image, durations[f], AVIF_ADD_IMAGE_FLAG_NONE) == AVIF_RESULT_OK;
        if (image)
            avifImageDestroy(image);
    }
    avifRWData output = AVIF_DATA_EMPTY;
    ok = ok && avifEncoderFinish(encoder, &output) == AVIF_RESULT_OK;
    if (ok) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        // The write counts as good only if every encoded byte was written.
        ok = file != INVALID_HANDLE_VALUE && WriteFile(file, output.data, static_cast<DWORD>(output.size), &written,
                                                       nullptr) && written == output.size;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    avifRWDataFree(&output);
    avifEncoderDestroy(encoder);
    return ok;
}

TEST_F(PlaybackTest, AnimatedAvifWithRepetitionCountOnePlaysTwice)
{
    const std::wstring folder = test_temp_dir(L"viewer_avif_repeat");
    const std::wstring path = folder + L"repeat1.avif";
    // A repetition count of 1 means one repeat after the first play. Starting on red, that is 5
    // new frames: 50, 30, 20, 50 and 30 ms.
    ASSERT_TRUE(write_avif_sequence(path, 1));
    ASSERT_EQ(viewer_open_path(path.c_str()), 1);
    ASSERT_NE(g_viewer.avif_animation, nullptr);
    const Played played = play(20);
    EXPECT_EQ(played.delays, (std::vector<uint32_t>{50, 30, 20, 50, 30}));
    EXPECT_EQ(played.colours, "gbrgb");
    EXPECT_FALSE(viewer_has_animation());
    EXPECT_EQ(shown_colour(), 'b');
    viewer_clear_display();
    test_remove_tree(folder);
}

// ---- Full screen

struct WindowLook {
    // A snapshot of everything full screen may change. The test takes it before entering and after
    // leaving, and the two must match.
    WINDOWPLACEMENT placement;
    RECT rect;
    LONG_PTR style, ex_style;
    bool menubar, tool_bar, status_bar, zoomed;
    int borderless;  // -1 without the custom frame
};

WindowLook look(HWND window)
{
    WindowLook l = {};
    // GetWindowPlacement needs the length field set before the call.
    l.placement.length = sizeof l.placement;
    GetWindowPlacement(window, &l.placement);
    GetWindowRect(window, &l.rect);
    l.style = GetWindowLongPtrW(window, GWL_STYLE);
    l.ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    l.menubar = IsWindowVisible(g_viewer.menubar) != 0;
    l.tool_bar = IsWindowVisible(g_viewer.tool_bar) != 0;
    l.status_bar = IsWindowVisible(g_viewer.status_bar) != 0;
    l.zoomed = IsZoomed(window) != 0;
    const FrameState* frame = ui_frame_state(window);
    l.borderless = frame ? frame->borderless : -1;
    return l;
}

// From the placement only the normal-position rect and showCmd are compared. The mismatch message
// prints both window rects.
void expect_same(const WindowLook& a, const WindowLook& b, const char* what)
{
    EXPECT_TRUE(EqualRect(&a.rect, &b.rect)) << what << ": window " << b.rect.left << "," << b.rect.top << " "
                                             << b.rect.right << "," << b.rect.bottom << " instead of "
                                             << a.rect.left << "," << a.rect.top << " " << a.rect.right << ","
                                             << a.rect.bottom;
    EXPECT_TRUE(EqualRect(&a.placement.rcNormalPosition, &b.placement.rcNormalPosition)) << what;
    EXPECT_EQ(a.placement.showCmd, b.placement.showCmd) << what;
    EXPECT_EQ(a.style, b.style) << what;
    EXPECT_EQ(a.ex_style, b.ex_style) << what;
    EXPECT_EQ(a.menubar, b.menubar) << what;
    EXPECT_EQ(a.tool_bar, b.tool_bar) << what;
    EXPECT_EQ(a.status_bar, b.status_bar) << what;
    EXPECT_EQ(a.zoomed, b.zoomed) << what;
    EXPECT_EQ(a.borderless, b.borderless) << what;
}

// rcMonitor is the whole monitor, including the task bar, not the work area.
RECT monitor_of(HWND window)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcMonitor;
}

TEST_F(PlaybackTest, FullScreenCoversTheMonitorAndLeavingRestoresEverything)
{
    // As the program runs: with its custom frame.
    ui_skin_init(window_);
    const std::wstring folder = test_temp_dir(L"viewer_full_screen");
    const std::wstring first = write_png(folder, L"first.png", 900, 600);
    const std::wstring second = write_png(folder, L"second.png", 300, 200);
    ASSERT_EQ(viewer_open_path(first.c_str()), 1);
    pump();

    // The maximised pass starts from the window the normal pass left after Escape. It can
    // therefore only pass if that pass restored everything.
    for (const bool maximised : {false, true}) {
        const char* what = maximised ? "maximised" : "normal";
        if (maximised) {
            ShowWindow(window_, SW_MAXIMIZE);
            pump();
            ASSERT_TRUE(IsZoomed(window_));
        }
        const WindowLook before = look(window_);
        ASSERT_TRUE(before.menubar && before.tool_bar && before.status_bar) << what;

        PostMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
        pump(150);
        ASSERT_EQ(g_viewer.fullscreen, 1) << what;
        const WindowLook full = look(window_);
        const RECT monitor = monitor_of(window_);
        // Full screen must cover the entire monitor, task bar included, with no frame, and all
        // three bars must be hidden.
        EXPECT_TRUE(EqualRect(&full.rect, &monitor)) << what << ": the whole monitor, task bar included";
        EXPECT_TRUE(full.style & WS_POPUP) << what;
        EXPECT_FALSE(full.style & (WS_CAPTION | WS_THICKFRAME)) << what;
        EXPECT_FALSE(full.menubar || full.tool_bar || full.status_bar) << what;
        if (before.borderless >= 0) {
            EXPECT_EQ(full.borderless, 1) << what;
        }
        RECT client = {};
        GetClientRect(window_, &client);
        EXPECT_EQ(client.right, monitor.right - monitor.left) << what << ": no frame left";
        EXPECT_EQ(client.bottom, monitor.bottom - monitor.top) << what;
        if (!maximised)
            gui_capture_png(window_, test_output_dir() + L"viewer_full_screen.png");

        // A new image keeps full screen and the window's size.
        ASSERT_EQ(viewer_open_path(maximised ? first.c_str() : second.c_str()), 1);
        pump();
        EXPECT_EQ(g_viewer.fullscreen, 1) << what;
        const WindowLook after_load = look(window_);
        EXPECT_TRUE(EqualRect(&after_load.rect, &monitor)) << what;

        PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
        pump(150);
        EXPECT_EQ(g_viewer.fullscreen, 0) << what;
        // Escape has to restore the style, placement, rect, bars, zoom and frame state exactly as
        // they were before.
        expect_same(before, look(window_), what);
    }
    viewer_clear_display();
    test_remove_tree(folder);
}

TEST_F(PlaybackTest, EscapeStopsTheSlideshowFirstThenLeavesFullScreen)
{
    // The slideshow is marked as running by hand. Its timer's 100000 ms interval keeps it from
    // firing during the test.
    viewer_toggle_full_screen();
    ASSERT_EQ(g_viewer.fullscreen, 1);
    g_viewer.slideshow_running = 1;
    SetTimer(window_, VIEWER_TIMER_SLIDESHOW, 100000, nullptr);
    PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    // The first Escape only stops the slideshow and leaves full screen on; the second one leaves
    // full screen.
    EXPECT_EQ(g_viewer.slideshow_running, 0);
    EXPECT_EQ(g_viewer.fullscreen, 1);
    PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_EQ(g_viewer.fullscreen, 0);
}

// ---- Slideshow

struct SlideshowDrive {
    // The preset fields and caption are read from the dialog before anything is typed. boxes
    // records every message box as "caption|text". dialog stays null if the dialog never opens.
    std::wstring folder;         // typed into the folder field ("" keeps the preset)
    std::wstring interval;       // typed into the interval field
    bool cancel_after_box = false;
    std::wstring preset_folder, preset_interval, caption;
    std::vector<std::wstring> boxes;
    HWND dialog = nullptr;
};

// Runs as the dialog hook once the slideshow dialog exists. It records the presets, types the
// folder (only when one is given) and the interval, then clicks Start. The click is posted, not
// sent, so the dialog handles it in its own loop after the hook returns.
void drive_dialog(void* context, HWND dialog)
{
    auto* d = static_cast<SlideshowDrive*>(context);
    d->dialog = dialog;
    d->preset_folder = gui_dialog_item_text(dialog, IDC_SLIDESHOW_FOLDER);
    d->preset_interval = gui_dialog_item_text(dialog, IDC_SLIDESHOW_INTERVAL);
    d->caption = gui_window_text(dialog);
    if (!d->folder.empty())
        SetDlgItemTextW(dialog, IDC_SLIDESHOW_FOLDER, d->folder.c_str());
    SetDlgItemTextW(dialog, IDC_SLIDESHOW_INTERVAL, d->interval.c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SLIDESHOW_START, BN_CLICKED), 0);
}

// Runs in place of each message box. Every box must carry the information icon and appear while
// the dialog is still open. With cancel_after_box set, a posted Cancel closes the dialog after the
// box, so the command can return.
int answer_box(void* context, const wchar_t* caption, const wchar_t* text, UINT type)
{
    auto* d = static_cast<SlideshowDrive*>(context);
    d->boxes.push_back(std::wstring(caption) + L"|" + text);
    EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_TRUE(IsWindow(d->dialog)) << "the dialog stays open";
    if (d->cancel_after_box)
        PostMessageW(d->dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return IDOK;
}

// The modal dialog runs inside SendMessageW. Both hooks are removed once it returns, so later
// modal calls go unhooked.
void run_slideshow_command(HWND window, SlideshowDrive* drive)
{
    ui_modal_set_dialog_hook(drive_dialog, drive);
    ui_modal_set_hook(answer_box, drive);
    SendMessageW(window, WM_COMMAND, VCMD_SLIDESHOW, 0);
    ui_modal_set_hook(nullptr, nullptr);
    ui_modal_set_dialog_hook(nullptr, nullptr);
}

// FALSE lets the copy overwrite an existing file.
bool copy_fixture(const std::wstring& from, const std::wstring& to) { return CopyFileW(from.c_str(), to.c_str(), FALSE); }

// Returns the part after the last backslash, or the whole path when there is none.
std::wstring name_of(const wchar_t* path)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

// b.JPG, A.png, c.gif, a sub-folder named like an image and a text file.
std::wstring make_show_folder(void)
{
    // Sorted by name ignoring case, the images are A.png, b.JPG and c.gif. The folder named 0.jpg
    // and x.txt must both be left out of the show.
    const std::wstring folder = test_temp_dir(L"viewer_slideshow");
    EXPECT_TRUE(copy_fixture(test_data_dir() + L"decode\\orient-1.jpg", folder + L"b.JPG"));
    PlaybackTest::write_png(folder, L"A.png", 40, 30);
    EXPECT_TRUE(copy_fixture(test_data_dir() + L"decode\\still.gif", folder + L"c.gif"));
    EXPECT_TRUE(CreateDirectoryW((folder + L"0.jpg").c_str(), nullptr));
    HANDLE text = CreateFileW((folder + L"x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(text, INVALID_HANDLE_VALUE);
    CloseHandle(text);
    return folder;
}

// FILETIME counts 100 ns units, so one minute is 60 * 10,000,000 ticks; 30 minutes moves the time
// back 18,000,000,000 ticks. Only the last-write time is changed.
void set_write_time(const std::wstring& path, int minutes_ago)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(minutes_ago) * 60 * 10000000;
    FILETIME when = {t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
    CloseHandle(file);
}

TEST_F(PlaybackTest, SlideshowStartsAtTheFolderListsFirstFileAndStepsOnInItsOrder)
{
    const std::wstring folder = make_show_folder();
    // The sort setting is saved here, set to name order (0) and written back at the end, so the
    // machine's setting is kept.
    const DWORD sort_by_date = settings_read_dword(L"ThumbnailSortDate", 0);
    settings_write_dword(L"ThumbnailSortDate", 0);
    // Opening c.gif makes its folder the dialog's preset. The preset has no trailing backslash,
    // hence the one appended in the check.
    ASSERT_EQ(viewer_open_path((folder + L"c.gif").c_str()), 1);

    SlideshowDrive drive;
    drive.interval = L"2";
    run_slideshow_command(window_, &drive);
    EXPECT_EQ(drive.caption, L"Velisk - Diashow");
    EXPECT_EQ(drive.preset_folder + L"\\", folder) << "the folder of the shown image";
    EXPECT_EQ(drive.preset_interval, L"5");
    EXPECT_TRUE(drive.boxes.empty());
    // The show starts on the first file of the list, not on the image that was already open.
    EXPECT_EQ(name_of(g_viewer.path), L"A.png") << "by name, ignoring case; folders and other files left out";
    EXPECT_EQ(g_viewer.slideshow_running, 1);
    EXPECT_EQ(viewer_slideshow_interval(), 2);

    // Each slideshow timer message steps to the next file in list order, and after c.gif it wraps
    // back to A.png.
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"b.JPG");
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"c.gif");
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"A.png") << "wraps at the end";

    // Command 1022 while it runs stops it instead of opening the dialog.
    SlideshowDrive unused;
    // While the show runs, the command stops it without opening the dialog, so the dialog hook
    // never runs. After that, a timer message no longer changes the image.
    run_slideshow_command(window_, &unused);
    EXPECT_EQ(unused.dialog, nullptr);
    EXPECT_EQ(g_viewer.slideshow_running, 0);
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"A.png");

    // Newest first: the show starts with the newest file, as its steps do.
    set_write_time(folder + L"A.png", 30);
    set_write_time(folder + L"b.JPG", 20);
    set_write_time(folder + L"c.gif", 10);
    settings_write_dword(L"ThumbnailSortDate", 1);
    SlideshowDrive newest;
    newest.interval = L"1";
    run_slideshow_command(window_, &newest);
    EXPECT_EQ(name_of(g_viewer.path), L"c.gif");
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"b.JPG");
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"A.png");
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"c.gif");
    viewer_stop_slideshow();

    settings_write_dword(L"ThumbnailSortDate", sort_by_date);
    viewer_clear_display();
    test_remove_tree(folder);
}

TEST_F(PlaybackTest, SlideshowIntervalIsClampedToOneSecondToOneHour)
{
    const std::wstring folder = make_show_folder();
    const struct {
        const wchar_t* typed;
        int32_t seconds;
    } cases[] = {{L"0", 1}, {L"abc", 1}, {L"", 1}, {L"-3", 1}, {L"5000", 3600}, {L"17", 17}};
    for (const auto& c : cases) {
        SlideshowDrive drive;
        drive.folder = folder;
        drive.interval = c.typed;
        run_slideshow_command(window_, &drive);
        EXPECT_EQ(g_viewer.slideshow_running, 1) << c.typed;
        EXPECT_EQ(viewer_slideshow_interval(), c.seconds) << c.typed;
        viewer_stop_slideshow();
    }
    SlideshowDrive again;
    again.folder = folder;
    again.interval = L"4";
    run_slideshow_command(window_, &again);
    // The last case left 17 seconds, so the next dialog opens with 17 as its preset interval.
    EXPECT_EQ(again.preset_interval, L"17") << "the interval is kept for the next dialog";
    viewer_stop_slideshow();
    viewer_clear_display();
    test_remove_tree(folder);
}

TEST_F(PlaybackTest, FolderWithoutImagesKeepsTheDialogOpenWithAMessage)
{
    const std::wstring folder = test_temp_dir(L"viewer_slideshow_empty");
    CreateDirectoryW((folder + L"0.jpg").c_str(), nullptr);
    HANDLE text = CreateFileW((folder + L"x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(text);
    // This runs for both the folder holding only a sub-folder and a text file, and for a path that
    // does not exist. Each must show exactly one information box while the dialog stays open,
    // start no show and leave no image loaded.
    for (const std::wstring& typed : {folder, folder + L"missing"}) {
        SlideshowDrive drive;
        drive.folder = typed;
        drive.interval = L"3";
        drive.cancel_after_box = true;
        run_slideshow_command(window_, &drive);
        ASSERT_EQ(drive.boxes.size(), 1u);
        EXPECT_EQ(drive.boxes[0], L"Velisk|In diesem Ordner wurden keine unterstützten Bilder gefunden.");
        EXPECT_EQ(g_viewer.slideshow_running, 0);
        EXPECT_EQ(g_viewer.image, nullptr);
    }
    test_remove_tree(folder);
}

}  // namespace
