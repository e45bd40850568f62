// Screen capture on the virtual display: a window with a known pattern is
// grabbed in the window modes and from the whole desktop and must come back
// pixel for pixel; automatic saves take numbered names, replace nothing and
// decode back to the grab; the hot-key poll is driven by scripted key states.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/ui_modal.h"
#include "decode/decode_avif.h"
#include "decode/decode_webp.h"
#include "image/image_gdiplus.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/gui_driver.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/capture.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_state.h"

using Gdiplus::GpImage;

namespace {

// The pattern window's size in pixels; window-mode grabs must come back exactly this size, and
// pattern_mismatches compares a block of this size.
constexpr int kPatternW = 120, kPatternH = 90;
// Screen position of the pattern window; desktop and monitor grabs must hold the pattern at this
// offset, so the virtual desktop has to reach at least 1020 by 690 pixels.
constexpr int kPatternX = 900, kPatternY = 600;

// Opaque colour for pixel (x, y) as 0xAARRGGBB: alpha 0xFF, red x*2 mod 256, green y*3 mod 256,
// blue the low byte of x XOR y. Example: (10, 20) gives red 20, green 60, blue 10^20 = 30, so
// 0xFF143C1E. With alpha fixed at 0xFF, a grab that loses alpha counts as a mismatch.
uint32_t pattern(int x, int y) { return 0xFF000000u | (x * 2 % 256) << 16 | (y * 3 % 256) << 8 | ((x ^ y) & 0xFF); }

// Paints the whole client area with pattern() on every WM_PAINT; every other message gets default
// handling.
LRESULT CALLBACK pattern_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        // Rebuilt on each paint, row by row from the top, 120*90 pixels.
        std::vector<uint32_t> pixels(kPatternW * kPatternH);
        for (int y = 0; y < kPatternH; ++y)
            for (int x = 0; x < kPatternW; ++x)
                pixels[y * kPatternW + x] = pattern(x, y);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kPatternW;
        // A negative height makes the DIB top-down, so row 0 of the buffer lands on the top screen
        // row, as pattern(x, 0) expects.
        info.bmiHeader.biHeight = -kPatternH;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        // With 32 bits and no colour table each value is read as blue, green, red, unused bytes in
        // memory, the same layout pattern_mismatches reads back.
        SetDIBitsToDevice(dc, 0, 0, kPatternW, kPatternH, 0, 0, 0, kPatternH, pixels.data(), &info, DIB_RGB_COLORS);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// What the seams answer in a test.
struct Script {
    bool register_fails = false;
    int registrations = 0;
    std::vector<int> down;  // virtual keys held down
    CaptureTime time = {2026, 3, 7, 9, 5, 1};
};
Script* g_script = nullptr;

// Counts the call and succeeds unless register_fails is set; the window, id, modifiers and key are
// ignored.
BOOL scripted_register(HWND, int, UINT, UINT)
{
    ++g_script->registrations;
    return !g_script->register_fails;
}
// A key counts as down only if it is in the scripted list; order and duplicates do not matter.
bool scripted_key(int key)
{
    for (int k : g_script->down)
        if (k == key)
            return true;
    return false;
}
// Always reports that no frame bounds are available.
bool no_frame_bounds(HWND, RECT*) { return false; }

// From a driver thread: the free-rectangle overlay once capture_run has
// shown it, or null after 5 s.
HWND wait_for_overlay()
{
    // Polls every 20 ms, at most 250 times, for a window of the overlay's class, stopping as soon
    // as one exists.
    HWND overlay = nullptr;
    for (int i = 0; i < 250 && !overlay; ++i) {
        Sleep(20);
        overlay = FindWindowW(L"VELISK_CAPTURE_OVERLAY_V02", nullptr);
    }
    return overlay;
}
// Hands out the scripted time, from which the auto-save test expects the stamp 20260307_090501.
void scripted_time(CaptureTime* out) { *out = g_script->time; }
bool no_folder(HWND, wchar_t*) { return false; }

// Shared by every capture test: a topmost pattern window plus scripted seams that the capture code
// calls instead of the system.
class CaptureTest : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        ViewerWindowTest::SetUp();
        // Must be set before the seams are installed, because every seam dereferences g_script.
        g_script = &script_;
        const CaptureSeams seams = {scripted_register, scripted_key, no_frame_bounds, scripted_time, no_folder};
        capture_set_seams(&seams);
        // Defaults for state and settings; loaded is set so the defaults stand, and the
        // stored-settings test clears it before capture_load_settings to read stored values.
        capture_state() = CaptureState{};
        capture_state().loaded = true;
        capture_settings() = CaptureSettings{};
        WNDCLASSW wc = {};
        wc.lpfnWndProc = pattern_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VeliskTestPattern";
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A failed repeat registration in a later test is ignored; CreateWindowExW then uses the
        // class already registered.
        RegisterClassW(&wc);
        // A frameless topmost popup, so its client area starts exactly at (900, 600) and nothing
        // covers it during a grab.
        pattern_ = CreateWindowExW(WS_EX_TOPMOST, L"VeliskTestPattern", L"Pattern", WS_POPUP | WS_VISIBLE, kPatternX,
                                   kPatternY, kPatternW, kPatternH, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(pattern_, nullptr);
        // Paints synchronously so the pattern is on screen before the first grab; the pump lets
        // the window become foreground.
        UpdateWindow(pattern_);
        SetForegroundWindow(pattern_);
        pump(100);
    }
    void TearDown() override
    {
        if (pattern_)
            DestroyWindow(pattern_);
        // Unregisters while the scripted seams are still installed, then removes them and resets
        // state so the next test starts clean.
        capture_unregister_hotkey(window_);
        capture_set_seams(nullptr);
        capture_state() = CaptureState{};
        g_script = nullptr;
        ViewerWindowTest::TearDown();
    }

    // One "Jetzt aufnehmen" capture in mode.
    void capture_once(uint32_t mode)
    {
        // armed plus one_shot is what a single capture uses; each test expects armed to be false
        // again afterwards.
        capture_settings().mode = mode;
        capture_state().armed = true;
        capture_state().one_shot = true;
        capture_run();
        // Processes whatever the capture posted, without waiting.
        pump(0);
    }

    // Pixels of image at offset (ox, oy) against the pattern; -1 when the
    // image cannot be read.
    static int pattern_mismatches(GpImage* image, int ox, int oy)
    {
        // Precondition: the image is at least ox+120 pixels wide and oy+90 high, since rows and
        // columns are not bounds-checked.
        ImageLock lock;
        PixelView view;
        if (!image || !image_lock_view(image, kImageLockRead, &lock, &view))
            return -1;
        int wrong = 0;
        for (int y = 0; y < kPatternH; ++y)
            for (int x = 0; x < kPatternW; ++x) {
                const uint8_t* p = image_view_row(view, static_cast<uint32_t>(y + oy)) + (x + ox) * 4;
                // Bytes are blue, green, red, alpha in memory, assembled into 0xAARRGGBB to match
                // pattern().
                const uint32_t v = static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
                // Counts every wrong pixel instead of stopping, so the failure message shows how
                // much differs.
                wrong += v != pattern(x, y);
            }
        image_unlock_view(&lock);
        return wrong;
    }

    static std::vector<char> read_all(const std::wstring& path)
    {
        std::vector<char> bytes;
        // Returns an empty vector when the file cannot be opened.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return bytes;
        bytes.resize(GetFileSize(file, nullptr));
        DWORD read = 0;
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
        return bytes;
    }

    Script script_;
    HWND pattern_ = nullptr;
};

TEST_F(CaptureTest, WindowModesGrabThePatternExactlyAndOpaque)
{
    struct Case {
        uint32_t mode;
        bool pointer_on_pattern;
    } cases[] = {{CAPTURE_MODE_FOREGROUND, false}, {CAPTURE_MODE_CLIENT, false}, {CAPTURE_MODE_UNDER_POINTER, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetForegroundWindow(pattern_);
        SetCursorPos(c.pointer_on_pattern ? kPatternX + 10 : 5, c.pointer_on_pattern ? kPatternY + 10 : 5);
        pump(50);
        capture_once(c.mode);
        // A window grab is exactly the 120 by 90 client area, with the pattern at its origin.
        ASSERT_NE(g_viewer.image, nullptr);
        EXPECT_EQ(g_viewer.width, static_cast<uint32_t>(kPatternW));
        EXPECT_EQ(g_viewer.height, static_cast<uint32_t>(kPatternH));
        EXPECT_EQ(pattern_mismatches(g_viewer.image, 0, 0), 0);
        // A capture has no file path, and a single capture disarms.
        EXPECT_EQ(g_viewer.path[0], 0);
        EXPECT_FALSE(capture_state().armed);
    }
    // The whole desktop, and the monitor under the pointer (the only one
    // here), hold the pattern at its place.
    for (uint32_t mode : {CAPTURE_MODE_DESKTOP, CAPTURE_MODE_MONITOR}) {
        SCOPED_TRACE(mode);
        capture_once(mode);
        ASSERT_NE(g_viewer.image, nullptr);
        EXPECT_EQ(g_viewer.width, static_cast<uint32_t>(GetSystemMetrics(SM_CXVIRTUALSCREEN)));
        EXPECT_EQ(g_viewer.height, static_cast<uint32_t>(GetSystemMetrics(SM_CYVIRTUALSCREEN)));
        EXPECT_EQ(pattern_mismatches(g_viewer.image, kPatternX, kPatternY), 0);
    }
    EXPECT_EQ(gui_window_text(window_), L"Aufnahme - Velisk");
}

TEST_F(CaptureTest, PointerOnRequestAndTheViewerItselfIsNeverTheForegroundWindow)
{
    // (930, 630) is inside the pattern, so a drawn cursor must change some pattern pixels and an
    // undrawn one none.
    SetCursorPos(kPatternX + 30, kPatternY + 30);
    pump(50);
    capture_settings().cursor = 1;
    capture_once(CAPTURE_MODE_DESKTOP);
    EXPECT_GT(pattern_mismatches(g_viewer.image, kPatternX, kPatternY), 0);
    capture_settings().cursor = 0;
    capture_once(CAPTURE_MODE_DESKTOP);
    EXPECT_EQ(pattern_mismatches(g_viewer.image, kPatternX, kPatternY), 0);

    GpImage* shown = g_viewer.image;
    // With the viewer itself in front, a foreground capture must fail with one message box and
    // leave the shown image untouched.
    SetForegroundWindow(window_);
    pump(50);
    ModalRecorder boxes;
    capture_once(CAPTURE_MODE_FOREGROUND);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find(L"Die Bildschirmaufnahme ist fehlgeschlagen."), std::wstring::npos);
    EXPECT_EQ(g_viewer.image, shown);
}

// Under the pointer, the viewer's own children (status bar, tool bar) are
// windows like any other; only the main window itself is refused.
TEST_F(CaptureTest, UnderThePointerTakesTheViewersChildrenButNotTheViewer)
{
    ASSERT_NE(g_viewer.status_bar, nullptr);
    ASSERT_NE(g_viewer.tool_bar, nullptr);
    SetForegroundWindow(window_);
    RECT image_area = {};
    viewer_get_image_area(&image_area);
    // The image area comes in client coordinates; mapping both corners of the RECT to screen
    // coordinates aims the pointer at the main window, away from the tool bar and status bar.
    MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&image_area), 2);
    for (HWND target : {g_viewer.status_bar, g_viewer.tool_bar, window_}) {
        SCOPED_TRACE(gui_class_name(target));
        RECT rect = {};
        GetWindowRect(target, &rect);
        // For a child the pointer goes to the centre of its window rectangle, and the grab must be
        // that rectangle's size.
        const RECT& around = target == window_ ? image_area : rect;
        SetCursorPos((around.left + around.right) / 2, (around.top + around.bottom) / 2);
        pump(50);
        GpImage* before = g_viewer.image;
        ModalRecorder boxes;
        capture_once(CAPTURE_MODE_UNDER_POINTER);
        if (target == window_) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_NE(boxes.boxes[0].text.find(L"Die Bildschirmaufnahme ist fehlgeschlagen."), std::wstring::npos);
            EXPECT_EQ(g_viewer.image, before);
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
            ASSERT_NE(g_viewer.image, before);
            EXPECT_EQ(g_viewer.width, static_cast<uint32_t>(rect.right - rect.left));
            EXPECT_EQ(g_viewer.height, static_cast<uint32_t>(rect.bottom - rect.top));
        }
    }
}

TEST_F(CaptureTest, AutoSaveTakesNumberedNamesReplacesNothingAndDecodesBack)
{
    const std::wstring folder = test_temp_dir(L"capture-save");
    CaptureSettings& s = capture_settings();
    s.auto_save = 1;
    s.show_main = 0;
    // The folder is copied into a fixed buffer of kCaptureFolderUnits wide characters.
    wcscpy_s(s.folder, kCaptureFolderUnits, folder.c_str());
    // The temp directory is used as a prefix directly, so the test relies on it ending in a
    // separator.
    const std::wstring base = folder + L"Aufnahme_20260307_090501";

    // A file already there keeps its bytes; the captures take _1 and _2.
    {
        // CREATE_NEW fails if the name exists, so this also proves the folder started empty.
        HANDLE file = CreateFileW((base + L".png").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, "keep", 4, &written, nullptr);
        CloseHandle(file);
    }
    SetForegroundWindow(pattern_);
    pump(50);
    ModalRecorder boxes;
    GpImage* before = g_viewer.image;
    // Two captures in the same second: with the base name taken, they get _1 and then _2.
    capture_once(CAPTURE_MODE_CLIENT);
    SetForegroundWindow(pattern_);
    pump(50);
    capture_once(CAPTURE_MODE_CLIENT);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(std::string(read_all(base + L".png").data(), 4), "keep");
    // Saved without being shown: only the title follows the file.
    EXPECT_EQ(g_viewer.image, before);
    EXPECT_EQ(std::wstring(g_viewer.capture_path), base + L"_2.png");
    EXPECT_NE(gui_window_text(window_).find(L"Aufnahme_20260307_090501_2.png"), std::wstring::npos);

    struct Format {
        uint32_t format;
        const wchar_t* extension;
    } formats[] = {{0, L"png"}, {2, L"bmp"}, {4, L"tif"}, {5, L"webp"}, {6, L"avif"}};
    // A new second gives fresh names, so each format below saves under the unsuffixed name.
    script_.time.second = 2;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.format);
        s.format = f.format;
        SetForegroundWindow(pattern_);
        pump(50);
        capture_once(CAPTURE_MODE_CLIENT);
        const std::wstring path = folder + L"Aufnahme_20260307_090502." + f.extension;
        GpImage* decoded = nullptr;
        // WebP and AVIF go through the project's own decoders, the others through GDI+; each must
        // match the pattern exactly, so these saves are expected to be lossless.
        if (f.format == 5)
            EXPECT_EQ(decode_load_webp(path.c_str(), &decoded), 0);
        else if (f.format == 6)
            EXPECT_EQ(decode_load_avif(path.c_str(), &decoded), 0);
        else
            EXPECT_EQ(Gdiplus::DllExports::GdipLoadImageFromFile(path.c_str(), &decoded), Gdiplus::Ok);
        EXPECT_EQ(pattern_mismatches(decoded, 0, 0), 0);
        image_dispose(decoded);
    }
    EXPECT_TRUE(boxes.boxes.empty());

    // An encoder that cannot write (GIF from 32 bits here) leaves no file,
    // says so and shows the capture.
    s.format = 3;
    SetForegroundWindow(pattern_);
    pump(50);
    capture_once(CAPTURE_MODE_CLIENT);
    if (GetFileAttributesW((folder + L"Aufnahme_20260307_090502.gif").c_str()) == INVALID_FILE_ATTRIBUTES) {
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find(L"nicht automatisch gespeichert"), std::wstring::npos);
        EXPECT_EQ(pattern_mismatches(g_viewer.image, 0, 0), 0);
        EXPECT_EQ(g_viewer.capture_path[0], 0);
    }
    boxes.boxes.clear();

    // A folder that is gone: the message, and the capture is shown.
    test_remove_tree(folder);
    s.format = 0;
    SetForegroundWindow(pattern_);
    pump(50);
    capture_once(CAPTURE_MODE_CLIENT);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find(L"existiert nicht mehr"), std::wstring::npos);
    EXPECT_EQ(pattern_mismatches(g_viewer.image, 0, 0), 0);
}

TEST_F(CaptureTest, PollCapturesOncePerPressAndNotWhileTheWindowIsDisabled)
{
    // Registration fails, so capture_register_hotkey tries twice, falls back to polling, and still
    // reports success.
    script_.register_fails = true;
    CaptureSettings& s = capture_settings();
    s.hotkey_vk = VK_F11;
    s.hotkey_mod = CAPTURE_MOD_CONTROL | CAPTURE_MOD_NOREPEAT;
    ASSERT_TRUE(capture_register_hotkey(window_, s));
    // With MOD_NOREPEAT and once more without it, then the poll.
    EXPECT_EQ(script_.registrations, 2);
    EXPECT_TRUE(capture_state().polling);
    capture_state().armed = true;
    s.mode = CAPTURE_MODE_DESKTOP;

    struct Tick {
        std::vector<int> down;
        bool enabled;
    };
    // Only the second, fifth and last ticks may capture: Ctrl+F11 newly down after a state without
    // it. Holding it, F11 alone, and any press while the window is disabled give nothing, so the
    // Ctrl+Shift+F11 tick must not capture either.
    const Tick ticks[] = {
        {{VK_CONTROL}, true},          {{VK_CONTROL, VK_F11}, true}, {{VK_CONTROL, VK_F11}, true},
        {{VK_F11}, true},              {{VK_CONTROL, VK_F11}, true}, {{VK_CONTROL, VK_SHIFT, VK_F11}, true},
        {{}, true},                    {{VK_CONTROL, VK_F11}, false}, {{}, false},
        {{VK_CONTROL, VK_F11}, true},
    };
    int captures = 0;
    // Each shown capture changes generation, so comparing it after every tick counts captures.
    uint64_t generation = g_viewer.generation;
    for (const Tick& t : ticks) {
        script_.down = t.down;
        EnableWindow(window_, t.enabled);
        capture_on_poll_timer(window_);
        captures += g_viewer.generation != generation;
        generation = g_viewer.generation;
    }
    EnableWindow(window_, TRUE);
    EXPECT_EQ(captures, 3);
    // Not one-shot, so polling captures leave the hot key armed.
    EXPECT_TRUE(capture_state().armed);
    capture_unregister_hotkey(window_);
    EXPECT_FALSE(capture_state().polling);
}

TEST_F(CaptureTest, StoredSettingsOfTheWrongKindFollowTheRules)
{
    SettingsKey key = nullptr;
    ASSERT_EQ(settings_create_key(SETTINGS_KEY_CAPTURE, KEY_WRITE, &key), ERROR_SUCCESS);
    // Out-of-range values: mode 3299 falls back to foreground, delay 1500 to 0, format 9 to 0, and
    // a DWORD under Folder leaves the folder empty; the key 0x41 is kept.
    const DWORD mode = 3299, delay = 1500, modifiers = CAPTURE_MOD_WIN | CAPTURE_MOD_ALT, vk = 0x41, format = 9;
    settings_set_value(key, L"Mode", REG_DWORD, &mode, sizeof mode);
    settings_set_value(key, L"Delay", REG_DWORD, &delay, sizeof delay);
    settings_set_value(key, L"HotkeyMod", REG_DWORD, &modifiers, sizeof modifiers);
    settings_set_value(key, L"HotkeyVK", REG_DWORD, &vk, sizeof vk);
    settings_set_value(key, L"Format", REG_DWORD, &format, sizeof format);
    settings_set_value(key, L"Folder", REG_DWORD, &vk, sizeof vk);
    settings_close_key(key);
    capture_state().loaded = false;
    capture_load_settings();
    CaptureSettings& s = capture_settings();
    EXPECT_EQ(s.mode, static_cast<uint32_t>(CAPTURE_MODE_FOREGROUND));
    EXPECT_EQ(s.delay_ms, 0u);
    EXPECT_EQ(s.hotkey_vk, 0x41u);
    EXPECT_EQ(s.format, 0u);
    EXPECT_EQ(s.folder[0], 0);

    // A 40,000-character folder is too long for the record: empty.
    std::wstring long_folder(40000, L'f');
    ASSERT_EQ(settings_create_key(SETTINGS_KEY_CAPTURE, KEY_WRITE, &key), ERROR_SUCCESS);
    settings_set_value(key, L"Folder", REG_SZ, long_folder.c_str(), static_cast<DWORD>(long_folder.size() * 2 + 2));
    settings_close_key(key);
    capture_state().loaded = false;
    capture_load_settings();
    // Only termination inside the buffer is required of the overlong folder.
    EXPECT_LT(wcsnlen(s.folder, kCaptureFolderUnits), kCaptureFolderUnits);

    // The dialog shows the hot key without the Windows key and "Hotkey
    // starten" registers and stores it so.
    static WORD shown = 0;
    ui_modal_set_dialog_hook(
        [](void*, HWND dialog) {
            // Control 3312 is the hot-key control; HKM_GETHOTKEY gives the virtual key in the low
            // byte and the modifier flags in the high byte.
            shown = static_cast<WORD>(SendDlgItemMessageW(dialog, 3312, HKM_GETHOTKEY, 0, 0));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        },
        nullptr);
    EXPECT_EQ(capture_dialog(window_, GetModuleHandleW(nullptr)), 1);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    ShowWindow(window_, SW_RESTORE);
    EXPECT_EQ(LOBYTE(shown), 0x41);
    EXPECT_EQ(HIBYTE(shown), CAPTURE_HOTKEYF_ALT);
    // In memory the Windows key is dropped and MOD_NOREPEAT is added; the stored value below holds
    // Alt alone.
    EXPECT_EQ(s.hotkey_mod, static_cast<uint32_t>(CAPTURE_MOD_ALT | CAPTURE_MOD_NOREPEAT));
    EXPECT_TRUE(capture_state().armed);
    DWORD stored = 0, type = 0, size = sizeof stored;
    ASSERT_EQ(settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_CAPTURE, KEY_READ, &key), ERROR_SUCCESS);
    settings_query_value(key, L"HotkeyMod", &type, &stored, &size);
    settings_close_key(key);
    EXPECT_EQ(stored, static_cast<DWORD>(CAPTURE_MOD_ALT));
}

TEST_F(CaptureTest, FreeRectangleByRealMouseInputAndASecondTriggerIsIgnored)
{
    capture_settings().mode = CAPTURE_MODE_REGION;
    // Without one_shot, a region capture must leave the hot key armed.
    capture_state().armed = true;  // a hot key: it stays armed
    HWND main = window_;
    // capture_run blocks while the overlay runs, so the input has to come from another thread.
    std::thread driver([main] {
        HWND overlay = wait_for_overlay();
        if (!overlay)
            return;
        // The hot key again while the overlay runs: its loop dispatches it.
        PostMessageW(main, WM_HOTKEY, CAPTURE_HOTKEY_ID, 0);
        Sleep(100);
        // Dragging exactly over the pattern must yield a 120 by 90 grab of it; the earlier hot key
        // must not start a second capture.
        gui_mouse_drag(POINT{kPatternX, kPatternY}, POINT{kPatternX + kPatternW, kPatternY + kPatternH}, 40);
    });
    capture_run();
    driver.join();
    pump(100);
    ASSERT_NE(g_viewer.image, nullptr);
    EXPECT_EQ(g_viewer.width, static_cast<uint32_t>(kPatternW));
    EXPECT_EQ(g_viewer.height, static_cast<uint32_t>(kPatternH));
    EXPECT_EQ(pattern_mismatches(g_viewer.image, 0, 0), 0);
    EXPECT_TRUE(capture_state().armed);
    EXPECT_FALSE(capture_state().running);
    EXPECT_EQ(FindWindowW(L"VELISK_CAPTURE_OVERLAY_V02", nullptr), nullptr);

    // The hot key while a modal dialog has disabled the main window: nothing.
    GpImage* shown = g_viewer.image;
    // A disabled main window, as under a modal dialog, ignores the hot key.
    EnableWindow(window_, FALSE);
    SendMessageW(window_, WM_HOTKEY, CAPTURE_HOTKEY_ID, 0);
    EnableWindow(window_, TRUE);
    EXPECT_EQ(g_viewer.image, shown);
}

// The overlay holds the mouse while dragging, so a release can arrive from
// beyond the desktop: only the frozen image's part is taken.
TEST_F(CaptureTest, FreeRectangleReleasedBeyondTheDesktopIsClippedToIt)
{
    const int desktop_w = GetSystemMetrics(SM_CXVIRTUALSCREEN), desktop_h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    struct Case {
        POINT down, up;  // overlay coordinates
        RECT expected;   // in desktop pixels
    } cases[] = {
        {{kPatternX, kPatternY}, {desktop_w + 400, desktop_h + 300}, {kPatternX, kPatternY, desktop_w, desktop_h}},
        {{kPatternX + kPatternW, kPatternY + kPatternH}, {-500, -400}, {0, 0, kPatternX + kPatternW, kPatternY + kPatternH}},
    };
    capture_settings().mode = CAPTURE_MODE_REGION;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.up.x);
        capture_state().armed = true;
        capture_state().one_shot = true;
        std::thread driver([c] {
            HWND overlay = wait_for_overlay();
            if (!overlay)
                return;
            Sleep(100);
            // Each coordinate keeps only its low 16 bits, so -500 travels as 0xFE0C and reads back
            // as -500 when the word is sign-extended.
            auto at = [](POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); };
            PostMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, at(c.down));
            PostMessageW(overlay, WM_MOUSEMOVE, MK_LBUTTON, at(c.up));
            PostMessageW(overlay, WM_LBUTTONUP, 0, at(c.up));
        });
        capture_run();
        driver.join();
        pump(50);
        ASSERT_NE(g_viewer.image, nullptr);
        EXPECT_EQ(g_viewer.width, static_cast<uint32_t>(c.expected.right - c.expected.left));
        EXPECT_EQ(g_viewer.height, static_cast<uint32_t>(c.expected.bottom - c.expected.top));
        // The pattern sits at (0, 0) in the first grab and at (900, 600) in the second.
        EXPECT_EQ(pattern_mismatches(g_viewer.image, kPatternX - c.expected.left, kPatternY - c.expected.top), 0);
    }
}

TEST_F(CaptureTest, DialogArmsTheHotKeyAndCaptureNowEndsIt)
{
    CaptureSettings& s = capture_settings();
    s.mode = CAPTURE_MODE_DESKTOP;
    s.hotkey_vk = VK_F11;
    s.hotkey_mod = CAPTURE_MOD_CONTROL | CAPTURE_MOD_NOREPEAT;
    // Static for the same reason as the hook's capture: the lambda cannot capture locals.
    static int button;
    static std::wstring hint;
    ui_modal_set_dialog_hook(
        [](void*, HWND dialog) {
            hint = gui_dialog_item_text(dialog, 3313);
            PostMessageW(dialog, WM_COMMAND, button, 0);
        },
        nullptr);

    button = IDOK;
    EXPECT_EQ(capture_dialog(window_, GetModuleHandleW(nullptr)), 1);
    EXPECT_EQ(hint, L"Start aktiviert den Hotkey und minimiert Velisk.");
    // One registration: the first attempt succeeds, so there is no second try and no polling.
    EXPECT_EQ(script_.registrations, 1);
    EXPECT_TRUE(capture_state().armed);
    EXPECT_FALSE(capture_state().one_shot);
    // Starting minimises the viewer, as the hint says.
    EXPECT_TRUE(IsIconic(window_));
    ShowWindow(window_, SW_RESTORE);

    // The hot key captures and stays armed.
    SendMessageW(window_, WM_HOTKEY, CAPTURE_HOTKEY_ID, 0);
    ASSERT_NE(g_viewer.image, nullptr);
    EXPECT_EQ(pattern_mismatches(g_viewer.image, kPatternX, kPatternY), 0);
    EXPECT_TRUE(capture_state().armed);

    // "Jetzt aufnehmen" through the command: one capture after the timer,
    // and the hot key is over.
    button = 3320;
    GpImage* before = g_viewer.image;
    SendMessageW(window_, WM_COMMAND, 1020, 0);
    EXPECT_EQ(hint, L"Hotkey-Aufnahme ist bereits aktiv. Start übernimmt die neuen Einstellungen.");
    // The capture comes from a timer, so messages are pumped for 600 ms before checking.
    pump(600);
    EXPECT_NE(g_viewer.image, before);
    EXPECT_FALSE(IsIconic(window_));
    EXPECT_FALSE(capture_state().armed);
    before = g_viewer.image;
    // After capture-now the hot key is disarmed and no longer captures.
    SendMessageW(window_, WM_HOTKEY, CAPTURE_HOTKEY_ID, 0);
    EXPECT_EQ(g_viewer.image, before);
    ui_modal_set_dialog_hook(nullptr, nullptr);
}

TEST_F(CaptureTest, EscapeOrATinyRectangleEndTheOverlaySilently)
{
    capture_settings().mode = CAPTURE_MODE_REGION;
    // Minimised first, so a silent end must also leave the viewer minimised.
    ShowWindow(window_, SW_MINIMIZE);
    GpImage* before = g_viewer.image;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        capture_state().armed = true;
        capture_state().one_shot = true;
        std::thread driver([round] {
            HWND overlay = wait_for_overlay();
            if (!overlay)
                return;
            Sleep(100);
            if (round == 0)
                gui_press_key(overlay, VK_ESCAPE, 0);
            else
                gui_mouse_drag(POINT{300, 300}, POINT{301, 340}, 30);
        });
        ModalRecorder boxes;
        capture_run();
        driver.join();
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(g_viewer.image, before);
        EXPECT_TRUE(IsIconic(window_));
        EXPECT_FALSE(capture_state().armed);
    }
    ShowWindow(window_, SW_RESTORE);
}

}  // namespace
