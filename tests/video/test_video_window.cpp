// The video window with the scripted Media Foundation player: opening,
// events, seeking, volume, the time label, layout, full screen and closing.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <thread>

#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui_text.h"
#include "tests/support/gui_driver.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"
#include "tests/video/fake_mf_player.h"
#include "video/video_positions.h"
#include "video/video_window.h"
#include "viewer/viewer_main.h"

namespace {

// Media Foundation times count 100-ns units, so one second is 10,000,000.
constexpr ULONGLONG kSecond = 10000000;

// Counts messages 0x82D5 that reach the owner; reset in SetUp.
int g_closed_messages;

LRESULT CALLBACK owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == 0x82D5)
        ++g_closed_messages;
    return DefWindowProcW(window, message, wparam, lparam);
}

// Dispatches every queued message for at least ms milliseconds, so timers and posted messages take
// effect. The do-while pass runs once even for 0.
void pump(DWORD ms)
{
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

// Looks the control up by id inside the panel. It returns nullptr when the class differs, so a
// control with a moved id fails the test instead of being read by mistake.
HWND child(HWND window, const wchar_t* cls, int id)
{
    HWND panel = FindWindowExW(window, nullptr, L"Velisk.VideoPanel", nullptr);
    HWND c = GetDlgItem(panel, id);
    return c && gui_class_name(c) == cls ? c : nullptr;
}

std::wstring text_of(HWND window, int id)
{
    HWND panel = FindWindowExW(window, nullptr, L"Velisk.VideoPanel", nullptr);
    return gui_window_text(GetDlgItem(panel, id));
}

class VideoWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trackbars need the common controls registered before the window is built.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        settings_.set(L"VideoPreferFFplay", 0);
        settings_.set(L"VideoExternalTools", 0);
        // Reset before installing the scripted player, so the log and script start empty.
        fake_mf_reset();
        video_mf_override_for_test(fake_mf_entries(), 1);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = owner_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VideoTestOwner";
        RegisterClassW(&wc);
        owner_ = CreateWindowW(L"VideoTestOwner", L"owner", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                               wc.hInstance, nullptr);
        g_closed_messages = 0;
    }
    void TearDown() override
    {
        // The pump lets messages posted while closing reach the owner before it is destroyed. Only
        // then can the count of unreleased players be checked.
        video_destroy_window();
        pump(50);
        DestroyWindow(owner_);
        fake_mf_reset();
        EXPECT_EQ(g_fake_mf_log.live_players, 0) << "a player was never released";
        // -1 undoes the override installed in SetUp.
        video_mf_override_for_test(nullptr, -1);
        g_ui_english.store(0);
    }
    HWND open()
    {
        EXPECT_TRUE(video_open_player(owner_, GetModuleHandleW(nullptr), L"C:\\videos\\clip.mp4"));
        return video_window_handle();
    }
    // Item created and set, playing, duration known.
    HWND open_playing(ULONGLONG duration)
    {
        HWND w = open();
        fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_CREATED);
        g_fake_mf_script.duration = duration;
        fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_SET);
        fake_mf_fire(MFP_EVENT_TYPE_PLAY);
        return w;
    }
    SettingsOverride settings_;
    HWND owner_ = nullptr;
};

TEST_F(VideoWindow, OpensPlaysAndFollowsThePlayer)
{
    HWND w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gui_window_text(w), L"clip.mp4 - Velisk Video (Windows)");
    EXPECT_EQ(g_fake_mf_log.opened, L"C:\\videos\\clip.mp4");
    EXPECT_EQ(g_fake_mf_log.video_window, FindWindowExW(w, nullptr, L"Velisk.VideoSurface", nullptr));
    ASSERT_FALSE(g_fake_mf_log.volumes.empty());
    // A newly opened player gets volume 0.30.
    EXPECT_FLOAT_EQ(g_fake_mf_log.volumes.back(), 0.30f);
    EXPECT_FALSE(IsWindowEnabled(child(w, TRACKBAR_CLASSW, 3)));

    // Timer ticks before the item is set, and while the duration is
    // unknown, leave the slider alone.
    g_fake_mf_script.position = 7 * kSecond;
    pump(350);
    fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_CREATED);
    // The created event alone makes the window set the item once; the set event then starts
    // playing.
    EXPECT_EQ(g_fake_mf_log.items_set, 1);
    fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_SET);
    EXPECT_EQ(g_fake_mf_log.plays, 1);
    pump(250);
    EXPECT_EQ(SendMessageW(child(w, TRACKBAR_CLASSW, 3), TBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(text_of(w, 12), L"00:00:07 / --:--:--");

    // Duration 65.5 s and position 11.9 s. The label truncates both to whole seconds, and the
    // slider shows 11.9 / 65.5 of 1,000,000 = 181679.39, truncated to 181679.
    g_fake_mf_script.duration = 65 * kSecond + 5000000;
    g_fake_mf_script.position = 11 * kSecond + 9000000;
    pump(350);
    EXPECT_EQ(text_of(w, 12), L"00:00:11 / 00:01:05");
    EXPECT_EQ(SendMessageW(child(w, TRACKBAR_CLASSW, 3), TBM_GETPOS, 0, 0), 181679);
    EXPECT_TRUE(IsWindowEnabled(child(w, TRACKBAR_CLASSW, 3)));
    // Only the play event from the player switches the button label to "Pause".
    fake_mf_fire(MFP_EVENT_TYPE_PLAY);
    EXPECT_EQ(text_of(w, 1), L"Pause");
}

TEST_F(VideoWindow, SeeksQueueAndClamp)
{
    HWND w = open_playing(65 * kSecond + 5000000);
    g_fake_mf_script.position = 10 * kSecond;
    pump(250);
    // From 10 s, +5 gives 15 s, applied at once because no seek is running.
    video_action_seek(5);
    ASSERT_EQ(g_fake_mf_log.positions_set.size(), 1u);
    EXPECT_EQ(g_fake_mf_log.positions_set[0], static_cast<LONGLONG>(15 * kSecond));
    // Two more while the first runs: only the latest is applied, from the
    // pending target on.
    video_action_seek(30);
    video_action_seek(-1);
    EXPECT_EQ(g_fake_mf_log.positions_set.size(), 1u);
    fake_mf_fire(MFP_EVENT_TYPE_POSITION_SET);
    ASSERT_EQ(g_fake_mf_log.positions_set.size(), 2u);
    EXPECT_EQ(g_fake_mf_log.positions_set[1], static_cast<LONGLONG>(44 * kSecond));
    fake_mf_fire(MFP_EVENT_TYPE_POSITION_SET);

    HWND field = child(w, WC_EDITW, 8);
    struct Case {
        const wchar_t* text;
        LONGLONG target;  // -1: refused
    } cases[] = {{L"1:02", 62 * static_cast<LONGLONG>(kSecond)},
                 {L"1:60", -1},
                 {L"2:00", static_cast<LONGLONG>(65 * kSecond + 5000000 - 10000)},
                 {L"1,5", 15000000}};
    for (const Case& c : cases) {
        const size_t before = g_fake_mf_log.positions_set.size();
        SetWindowTextW(field, c.text);
        video_action_goto_time();
        if (c.target < 0) {
            EXPECT_EQ(g_fake_mf_log.positions_set.size(), before) << c.text;
            // A refused entry sends no seek and shows this hint in the status line.
            EXPECT_EQ(text_of(w, 11), L"Zeit als Sekunden, mm:ss oder hh:mm:ss.mmm eingeben.");
        } else {
            ASSERT_EQ(g_fake_mf_log.positions_set.size(), before + 1) << c.text;
            EXPECT_EQ(g_fake_mf_log.positions_set.back(), c.target) << c.text;
            // Completing each seek keeps the next case from being queued behind it.
            fake_mf_fire(MFP_EVENT_TYPE_POSITION_SET);
        }
    }

    // A click at the middle of the channel seeks to half the clip on release.
    HWND slider = child(w, TRACKBAR_CLASSW, 3);
    RECT channel = {};
    SendMessageW(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    const int x = channel.left + (channel.right - channel.left) / 2;
    const size_t before = g_fake_mf_log.positions_set.size();
    // Pressing the mouse button does not seek; only the release does, at the released position.
    SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 10));
    EXPECT_EQ(g_fake_mf_log.positions_set.size(), before);
    SendMessageW(slider, WM_LBUTTONUP, 0, MAKELPARAM(x, 10));
    ASSERT_EQ(g_fake_mf_log.positions_set.size(), before + 1);
    // Half of 65.5 s is 32.75 s; 0.01 s allows for pixel rounding in the channel.
    EXPECT_NEAR(static_cast<double>(g_fake_mf_log.positions_set.back()), 32.75 * kSecond, 0.01 * kSecond);
}

TEST_F(VideoWindow, VolumeStepsWheelAndRefusal)
{
    HWND w = open_playing(60 * kSecond);
    // One step moves the volume by 5 points: 0.30 to 0.35.
    video_action_volume_step(1);
    EXPECT_FLOAT_EQ(g_fake_mf_log.volumes.back(), 0.35f);
    EXPECT_EQ(text_of(w, 13), L"35 %");
    HWND volume = child(w, TRACKBAR_CLASSW, 6);
    // Two wheel messages of 60 add up to one 120 notch, so together they make one step, to 0.40.
    SendMessageW(volume, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
    SendMessageW(volume, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
    EXPECT_FLOAT_EQ(g_fake_mf_log.volumes.back(), 0.40f);
    // -240 is two notches down, back to 0.30, and the slider follows to 30.
    video_action_volume_wheel(-240);
    EXPECT_FLOAT_EQ(g_fake_mf_log.volumes.back(), 0.30f);
    EXPECT_EQ(SendMessageW(volume, TBM_GETPOS, 0, 0), 30);

    // A player that refuses the volume fails over: one report, then (no
    // ffplay here) the information box and the window closes.
    ModalRecorder boxes;
    // The first refused volume call reports the failure and starts the failover; the second adds
    // no further report. With no ffplay available, one information box follows and the window
    // closes, and the owner receives one message 0x82D5.
    g_fake_mf_script.volume_result = E_NOTIMPL;
    video_action_volume_step(1);
    video_action_volume_step(1);
    EXPECT_EQ(text_of(w, 11), L"Kein abspielbares Videobild – Windows-Codec fehlt oder Format nicht unterstützt.");
    pump(200);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    if (!boxes.boxes.empty()) {
        EXPECT_EQ(boxes.boxes[0].text,
                  L"Windows und die eingestellten FFmpeg-Werkzeuge konnten diese Datei nicht wiedergeben.");
    }
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(video_window_handle(), nullptr);
    EXPECT_EQ(g_closed_messages, 1);
}

// A remembered position is resumed when the player's duration leaves more
// than 5 s after it: 60 s of a 64-s clip plays from the start, 30 s seeks
// first and plays once the seek is done. Closing stores where it stood.
TEST_F(VideoWindow, ResumesARememberedPositionWithEnoughLeft)
{
    settings_.set(L"VideoRememberPosition", 1);
    wchar_t data_path[FILE_PATH_CAPACITY];
    // The positions file is deleted so that only the entry saved below exists.
    ASSERT_TRUE(settings_data_path(data_path, L"video_positions.dat"));
    DeleteFileW(data_path);
    const std::wstring dir = test_temp_dir(L"video_window_resume");
    const std::wstring clip = dir + L"clip.mp4";
    ASSERT_TRUE(test_write_file(clip, "not really a video"));
    struct Row {
        uint64_t saved_ms;  // stored without a known duration
        bool seeks;
    };
    // 60 s of a 64-s clip leaves 4 s, not more than 5, so play starts at 0. 30 s leaves 34 s, so
    // the window seeks first and plays only after the position-set event.
    for (const Row r : {Row{60000, false}, Row{30000, true}}) {
        ASSERT_TRUE(video_positions_save(clip.c_str(), r.saved_ms, 0, false));
        fake_mf_reset();
        ASSERT_TRUE(video_open_player(owner_, GetModuleHandleW(nullptr), clip.c_str()));
        fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_CREATED);
        g_fake_mf_script.duration = 64 * kSecond;
        fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_SET);
        if (r.seeks) {
            ASSERT_EQ(g_fake_mf_log.positions_set.size(), 1u);
            EXPECT_EQ(g_fake_mf_log.positions_set[0], static_cast<LONGLONG>(30 * kSecond));
            EXPECT_EQ(g_fake_mf_log.plays, 0);
            fake_mf_fire(MFP_EVENT_TYPE_POSITION_SET);
        } else {
            EXPECT_TRUE(g_fake_mf_log.positions_set.empty());
        }
        EXPECT_EQ(g_fake_mf_log.plays, 1) << r.saved_ms;
        fake_mf_fire(MFP_EVENT_TYPE_PLAY);
        // Milliseconds times 10000 gives 100-ns units: 12 s past the saved position.
        g_fake_mf_script.position = r.saved_ms * 10000 + 12 * kSecond;
        pump(250);
        video_destroy_window();
        pump(50);
        // The first row closes at 72 s, and 72 + 5 is not below 64, so 0 is stored. The second
        // closes at 42 s, and 47 is below 64, so 42000 is kept.
        const uint64_t closed_at = r.saved_ms + 12000;
        EXPECT_EQ(video_positions_load(clip.c_str()), closed_at + 5000 < 64000 ? closed_at : 0u) << r.saved_ms;
    }
    DeleteFileW(data_path);
    test_remove_tree(dir);
}

TEST_F(VideoWindow, ItemWithoutSelectedVideoAndStrayCallbacks)
{
    ModalRecorder boxes;
    HWND w = open();
    // From another thread: logged and ignored.
    std::thread other([] { fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_CREATED); });
    other.join();
    EXPECT_EQ(g_fake_mf_log.items_set, 0);
    // A created item with these flags sets no item and starts closing the window.
    fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_CREATED, S_OK, TRUE, FALSE);
    EXPECT_EQ(g_fake_mf_log.items_set, 0);
    // Once closing, further events change nothing.
    fake_mf_fire(MFP_EVENT_TYPE_MEDIAITEM_CREATED);
    EXPECT_EQ(g_fake_mf_log.items_set, 0);
    MSG msg;
    int failures = 0;
    // Exactly one message 0x82CF was posted. It is removed here without being dispatched, which is
    // why the window still exists.
    while (PeekMessageW(&msg, w, 0x82CF, 0x82CF, PM_REMOVE))
        ++failures;
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(VideoWindow, LayoutFullScreenAndRestore)
{
    HWND w = open_playing(60 * kSecond);
    // At a fixed size, the expected places below follow from a known client width.
    SetWindowPos(w, nullptr, 40, 30, 900, 600, SWP_NOZORDER);
    pump(50);
    RECT client;
    GetClientRect(w, &client);
    HWND panel = FindWindowExW(w, nullptr, L"Velisk.VideoPanel", nullptr);
    HWND surface = FindWindowExW(w, nullptr, L"Velisk.VideoSurface", nullptr);
    auto rect_in = [](HWND c, HWND parent) {
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    RECT p = rect_in(panel, w), s = rect_in(surface, w);
    // The panel takes the bottom 116 pixels, and the picture surface ends exactly where the panel
    // starts.
    EXPECT_EQ(p.top, client.bottom - 116);
    EXPECT_EQ(s.bottom, client.bottom - 116);
    struct Place {
        int id;
        const wchar_t* cls;
        int x, y, width, height;
    } places[] = {
        {3, TRACKBAR_CLASSW, 6, 1, client.right - 12, 24}, {1, WC_BUTTONW, 6, 28, 92, 24},
        {7, WC_BUTTONW, client.right - 114, 28, 108, 24}, {10, WC_BUTTONW, client.right - 66, 89, 54, 20},
        {11, WC_STATICW, 6, 90, client.right - 84, 20},     {8, WC_EDITW, 242, 58, 96, 24},
    };
    for (const Place& place : places) {
        RECT r = rect_in(child(w, place.cls, place.id), panel);
        EXPECT_EQ(r.left, place.x) << place.id;
        EXPECT_EQ(r.top, place.y) << place.id;
        EXPECT_EQ(r.right - r.left, place.width) << place.id;
        EXPECT_EQ(r.bottom - r.top, place.height) << place.id;
    }
    MINMAXINFO mmi = {};
    SendMessageW(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The window cannot be dragged smaller than 560 by 280.
    EXPECT_EQ(mmi.ptMinTrackSize.x, 560);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 280);

    RECT before;
    GetWindowRect(w, &before);
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    // Full screen covers the screen width, switches to WS_POPUP and relabels the button. Leaving
    // full screen restores the exact rectangle and the style; WS_VISIBLE is masked out of that
    // comparison.
    video_action_toggle_fullscreen();
    RECT full;
    GetWindowRect(w, &full);
    EXPECT_EQ(full.right - full.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(text_of(w, 7), L"Fenster");
    EXPECT_TRUE(GetWindowLongPtrW(w, GWL_STYLE) & WS_POPUP);
    video_action_leave_fullscreen();
    RECT after;
    GetWindowRect(w, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(GetWindowLongPtrW(w, GWL_STYLE) & ~WS_VISIBLE, style & ~WS_VISIBLE);
    EXPECT_EQ(text_of(w, 7), L"Vollbild");
}

// Keys reach the window through the viewer's message loop, as in Velisk.exe.
TEST_F(VideoWindow, KeysThroughTheViewerLoop)
{
    HWND w = open_playing(60 * kSecond);
    g_fake_mf_script.position = 20 * kSecond;
    pump(250);
    auto key = [](HWND target, UINT vk) {
        // Fields in order: window, message, virtual key as wParam, and lParam 1 (repeat count 1).
        MSG msg = {target, WM_KEYDOWN, vk, 1, GetTickCount(), {0, 0}};
        viewer_process_message(&msg);
    };
    // Right arrow steps +5 s: 20 s to 25 s.
    key(w, VK_RIGHT);
    ASSERT_EQ(g_fake_mf_log.positions_set.size(), 1u);
    EXPECT_EQ(g_fake_mf_log.positions_set[0], static_cast<LONGLONG>(25 * kSecond));
    fake_mf_fire(MFP_EVENT_TYPE_POSITION_SET);
    key(w, VK_SPACE);
    EXPECT_EQ(g_fake_mf_log.pauses, 1);
    key(w, VK_UP);
    EXPECT_FLOAT_EQ(g_fake_mf_log.volumes.back(), 0.35f);
    // Typed into the go-to field, Space is text; Enter goes to the time.
    HWND field = child(w, WC_EDITW, 8);
    SetWindowTextW(field, L"0:42");
    // Inside the go-to field Space stays text and does not pause; Enter sends the typed 42 s.
    key(field, VK_SPACE);
    EXPECT_EQ(g_fake_mf_log.pauses, 1);
    key(field, VK_RETURN);
    ASSERT_EQ(g_fake_mf_log.positions_set.size(), 2u);
    EXPECT_EQ(g_fake_mf_log.positions_set[1], static_cast<LONGLONG>(42 * kSecond));
    key(field, VK_ESCAPE);  // the field's, not the window's
    ASSERT_TRUE(IsWindow(w));
    EXPECT_EQ(video_window_handle(), w);
    // A single click on the picture toggles play once the double-click time
    // has passed; a double click toggles full screen instead.
    HWND surface = FindWindowExW(w, nullptr, L"Velisk.VideoSurface", nullptr);
    const int plays = g_fake_mf_log.plays;
    // A single click waits for the double-click time before toggling play, so nothing changes at
    // once.
    SendMessageW(surface, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    EXPECT_EQ(g_fake_mf_log.plays, plays);
    pump(GetDoubleClickTime() + 300);
    EXPECT_EQ(g_fake_mf_log.plays, plays + 1);
    // A press followed by a double click cancels the pending toggle and switches to full screen
    // instead.
    SendMessageW(surface, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageW(surface, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
    pump(GetDoubleClickTime() + 300);
    EXPECT_EQ(g_fake_mf_log.plays, plays + 1);
    EXPECT_EQ(text_of(w, 7), L"Fenster");
    // The first Escape only leaves full screen; the second closes the window.
    key(w, VK_ESCAPE);  // leaves full screen first
    EXPECT_TRUE(IsWindow(w));
    key(w, VK_ESCAPE);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(video_window_handle(), nullptr);
}

TEST_F(VideoWindow, FullScreenPanelHidesAfterThreeSecondsAndComesBack)
{
    HWND w = open_playing(60 * kSecond);
    SetCursorPos(40, 40);  // over the picture, away from the panel
    video_action_toggle_fullscreen();
    HWND panel = FindWindowExW(w, nullptr, L"Velisk.VideoPanel", nullptr);
    // At 2.5 s the panel is still shown; by 3.7 s the three-second timer has hidden it.
    pump(2500);
    EXPECT_TRUE(IsWindowVisible(panel));
    pump(1200);
    EXPECT_FALSE(IsWindowVisible(panel));
    // Any mouse movement shows the panel again at once.
    video_action_mouse_moved(POINT{41, 41});
    EXPECT_TRUE(IsWindowVisible(panel));
    // The go-to field holding the focus keeps the panel up.
    SetFocus(GetDlgItem(panel, 8));
    // With the focus in the go-to field, 3.6 s pass without the panel hiding.
    pump(3600);
    EXPECT_TRUE(IsWindowVisible(panel));
    video_action_leave_fullscreen();
}

TEST_F(VideoWindow, CapturesInBothLanguages)
{
    for (int english = 0; english <= 1; ++english) {
        g_ui_english.store(english);
        HWND w = open_playing(65 * kSecond + 5000000);
        g_fake_mf_script.position = 11 * kSecond;
        // A fixed size makes the two captures comparable.
        SetWindowPos(w, HWND_TOP, 0, 0, 800, 540, SWP_NOMOVE);
        pump(400);
        // Forces an immediate repaint of all children, so the capture shows the current texts.
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pump(100);
        // The button label proves the language switch took effect before the picture is saved.
        EXPECT_EQ(text_of(w, 2), english ? L"Stop" : L"Stopp");
        gui_capture_png(w, test_output_dir() + (english ? L"video_window_en.png" : L"video_window_de.png"));
        video_destroy_window();
        pump(50);
    }
}

}  // namespace
