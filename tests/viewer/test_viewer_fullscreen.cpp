// Full screen and the slideshow in the main window built in the test
// process.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/text_table.h"
#include "core/ui_frame.h"
#include "core/ui_modal.h"
#include "resources/resource_ids.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/viewer/viewer_window_fixture.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

namespace {

class PlaybackTest : public ViewerWindowTest {
public:
    using ViewerWindowTest::write_png;
};

// ---- Full screen

struct WindowLook {
    // A snapshot of everything that full screen changes. expect_same compares two snapshots field
    // by field, so leaving full screen must restore each of them exactly.
    WINDOWPLACEMENT placement;
    RECT rect;
    LONG_PTR style, ex_style;
    bool menubar, tool_bar, status_bar, zoomed;
    int borderless;  // -1 without the custom frame
};

WindowLook look(HWND window)
{
    WindowLook l = {};
    // GetWindowPlacement fails unless length holds the size of the structure.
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

// Every field is checked with EXPECT_, so one run reports all the fields that differ, and `what`
// names the pass. rcNormalPosition and showCmd catch a window that comes back at the right size
// but has lost its normal position or its maximised state.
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

RECT monitor_of(HWND window)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    // rcMonitor is the whole monitor, not the work area, so the full-screen test counts the task
    // bar as covered. MONITOR_DEFAULTTONEAREST still yields a monitor when the window lies off
    // every screen.
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcMonitor;
}

TEST_F(PlaybackTest, FullScreenCoversTheMonitorAndLeavingRestoresEverything)
{
    // As the program runs: with its custom frame.
    ui_skin_init(window_);
    const std::wstring folder = test_temp_dir(L"viewer_full_screen");
    // Two images of different sizes, 900 x 600 and 300 x 200, so the reload inside full screen
    // changes the image size while the window must stay at the monitor's size.
    const std::wstring first = write_png(folder, L"first.png", 900, 600);
    const std::wstring second = write_png(folder, L"second.png", 300, 200);
    ASSERT_EQ(viewer_open_path(first.c_str()), 1);
    pump();

    // The second pass starts from the state the first pass restored. It maximises first, so
    // leaving full screen must return a maximised window with the same normal position.
    for (const bool maximised : {false, true}) {
        const char* what = maximised ? "maximised" : "normal";
        if (maximised) {
            ShowWindow(window_, SW_MAXIMIZE);
            pump();
            ASSERT_TRUE(IsZoomed(window_));
        }
        const WindowLook before = look(window_);
        ASSERT_TRUE(before.menubar && before.tool_bar && before.status_bar) << what;

        // The key is posted rather than sent, so it goes through the window's own key handling
        // while pump runs the message loop.
        PostMessageW(window_, WM_KEYDOWN, VK_RETURN, 0);
        pump(150);
        ASSERT_EQ(g_viewer.fullscreen, 1) << what;
        const WindowLook full = look(window_);
        const RECT monitor = monitor_of(window_);
        EXPECT_TRUE(EqualRect(&full.rect, &monitor)) << what << ": the whole monitor, task bar included";
        EXPECT_TRUE(full.style & WS_POPUP) << what;
        EXPECT_FALSE(full.style & (WS_CAPTION | WS_THICKFRAME)) << what;
        EXPECT_FALSE(full.menubar || full.tool_bar || full.status_bar) << what;
        // borderless is -1 when there is no frame state, and then there is nothing to compare.
        if (before.borderless >= 0) {
            EXPECT_EQ(full.borderless, 1) << what;
        }
        // The client area starts at 0,0, so a client exactly the monitor's size shows that no
        // non-client border is left.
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

        // No slideshow runs, so this first Escape leaves full screen at once.
        PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
        pump(150);
        EXPECT_EQ(g_viewer.fullscreen, 0) << what;
        expect_same(before, look(window_), what);
    }
    viewer_clear_display();
    test_remove_tree(folder);
}

TEST_F(PlaybackTest, EscapeStopsTheSlideshowFirstThenLeavesFullScreen)
{
    viewer_toggle_full_screen();
    ASSERT_EQ(g_viewer.fullscreen, 1);
    // The slideshow is marked as running by hand. The timer's 100000 ms is far longer than the
    // test, so only the Escape can end the show.
    g_viewer.slideshow_running = 1;
    SetTimer(window_, VIEWER_TIMER_SLIDESHOW, 100000, nullptr);
    PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_EQ(g_viewer.slideshow_running, 0);
    EXPECT_EQ(g_viewer.fullscreen, 1);
    PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_EQ(g_viewer.fullscreen, 0);
}

// ---- Slideshow

// The dialog's texts in both languages: the caption (id 0), the labels and
// the buttons. Start is left out: its literal "Start" is also the English of
// "Starten", which the German lookup finds first.
struct SlideshowText {
    // An id of 0 marks the dialog caption, which is read with gui_window_text instead of a dialog
    // item.
    int id;
    const wchar_t* german;
    const wchar_t* english;
};
// The order of this table sets the order of SlideshowDrive::texts and fits, which the language
// test compares index by index.
const SlideshowText kSlideshowTexts[] = {
    {0, L"Velisk - Diashow", L"Velisk - Slide show"},
    {IDC_SLIDESHOW_FOLDER_LABEL, L"Ordner:", L"Folder:"},
    {IDC_SLIDESHOW_BROWSE, L"Durchsuchen...", L"Browse..."},
    {IDC_SLIDESHOW_EVERY_LABEL, L"Bildwechsel alle", L"Change image every"},
    {IDC_SLIDESHOW_SECONDS_LABEL, L"Sekunden", L"seconds"},
    {IDC_SLIDESHOW_NOTE, L"Die Bilder des Ordners werden nach Dateiname abgespielt und am Ende wiederholt.",
     L"Folder images are shown in file name order and repeated at the end."},
    {IDCANCEL, L"Abbrechen", L"Cancel"},
};

// Shared through a void* context between drive_dialog and answer_box. The test fills folder,
// interval, the cancel flags and capture; the hooks fill the rest.
struct SlideshowDrive {
    std::wstring folder;         // typed into the folder field ("" keeps the preset)
    std::wstring interval;       // typed into the interval field
    // Once answer_box has recorded a box, it posts Cancel so that the modal dialog ends after
    // Start is refused.
    bool cancel_after_box = false;
    bool cancel = false;         // close the dialog at once with Cancel
    std::wstring capture;        // a PNG of the dialog as it opens, for a person to look at
    // These are read before anything is typed, so they hold what the dialog filled in itself.
    std::wstring preset_folder, preset_interval, caption;
    std::vector<std::wstring> texts;  // as shown, in the order of kSlideshowTexts
    std::vector<bool> fits;           // each control's text fits inside it (the caption: true)
    // Each entry is "caption|text" of one message box in the order shown.
    std::vector<std::wstring> boxes;
    // This stays null when the command never opened the dialog; the stop check relies on that.
    HWND dialog = nullptr;
};

// The control's text, laid out in its font and broken at words as a static
// control breaks it, needs no more room than the control has.
bool text_fits(HWND control)
{
    const std::wstring text = gui_window_text(control);
    RECT client = {}, needed = {};
    GetClientRect(control, &client);
    // needed starts with the control's width and zero height. DT_CALCRECT then wraps at that width
    // and returns the height the text needs. A single word wider than the control widens
    // needed.right, which the last comparison catches too.
    needed.right = client.right;
    HDC dc = GetDC(control);
    // If no DC can be had, the text counts as not fitting.
    if (!dc)
        return false;
    // Measuring with the DC's default font instead of the control's font would give other widths.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return needed.right <= client.right && needed.bottom <= client.bottom;
}

void drive_dialog(void* context, HWND dialog)
{
    auto* d = static_cast<SlideshowDrive*>(context);
    // Runs as the dialog hook once the modal dialog exists. It reads presets and texts first, then
    // captures, then either cancels or types and posts Start. Posted commands are handled by the
    // dialog's own loop after the hook returns.
    d->dialog = dialog;
    d->preset_folder = gui_dialog_item_text(dialog, IDC_SLIDESHOW_FOLDER);
    d->preset_interval = gui_dialog_item_text(dialog, IDC_SLIDESHOW_INTERVAL);
    d->caption = gui_window_text(dialog);
    for (const SlideshowText& t : kSlideshowTexts) {
        d->texts.push_back(t.id ? gui_dialog_item_text(dialog, t.id) : gui_window_text(dialog));
        // The caption always counts as fitting; only controls are measured.
        d->fits.push_back(!t.id || text_fits(GetDlgItem(dialog, t.id)));
    }
    if (!d->capture.empty()) {
        // The dialog is shown and painted first, so the capture is not blank.
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
        gui_capture_png(dialog, d->capture);
    }
    if (d->cancel) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    if (!d->folder.empty())
        SetDlgItemTextW(dialog, IDC_SLIDESHOW_FOLDER, d->folder.c_str());
    // The interval is typed even when empty, so an empty string tests an empty field.
    SetDlgItemTextW(dialog, IDC_SLIDESHOW_INTERVAL, d->interval.c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SLIDESHOW_START, BN_CLICKED), 0);
}

int answer_box(void* context, const wchar_t* caption, const wchar_t* text, UINT type)
{
    auto* d = static_cast<SlideshowDrive*>(context);
    d->boxes.push_back(std::wstring(caption) + L"|" + text);
    // The message must carry the information icon and must appear while the dialog is still open,
    // not after it has closed.
    EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_TRUE(IsWindow(d->dialog)) << "the dialog stays open";
    if (d->cancel_after_box)
        PostMessageW(d->dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // IDOK answers as if the user had clicked OK.
    return IDOK;
}

void run_slideshow_command(HWND window, SlideshowDrive* drive)
{
    // SendMessageW is synchronous, so the dialog has run and closed by the time it returns. The
    // hooks are cleared afterwards so no later modal call is driven with a pointer to this drive,
    // which lives on the caller's stack.
    ui_modal_set_dialog_hook(drive_dialog, drive);
    ui_modal_set_hook(answer_box, drive);
    SendMessageW(window, WM_COMMAND, VCMD_SLIDESHOW, 0);
    ui_modal_set_hook(nullptr, nullptr);
    ui_modal_set_dialog_hook(nullptr, nullptr);
}

// FALSE lets the copy overwrite a file that already exists.
bool copy_fixture(const std::wstring& from, const std::wstring& to) { return CopyFileW(from.c_str(), to.c_str(), FALSE); }

std::wstring name_of(const wchar_t* path)
{
    // Returns the text after the last backslash, or the whole path if there is none: "dir\A.png"
    // gives "A.png".
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

// b.JPG, A.png, c.gif, a sub-folder named like an image and a text file.
std::wstring make_show_folder(void)
{
    // The returned path ends in a separator, since file names are appended straight to it.
    const std::wstring folder = test_temp_dir(L"viewer_slideshow");
    EXPECT_TRUE(copy_fixture(test_data_dir() + L"decode\\orient-1.jpg", folder + L"b.JPG"));
    PlaybackTest::write_png(folder, L"A.png", 40, 30);
    EXPECT_TRUE(copy_fixture(test_data_dir() + L"decode\\still.gif", folder + L"c.gif"));
    // A directory with an image name; by name it would come first if folders were not skipped.
    EXPECT_TRUE(CreateDirectoryW((folder + L"0.jpg").c_str(), nullptr));
    HANDLE text = CreateFileW((folder + L"x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(text, INVALID_HANDLE_VALUE);
    CloseHandle(text);
    return folder;
}

// Moves only the last write time back, leaving the creation and access times alone.
void set_write_time(const std::wstring& path, int minutes_ago)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts 100 ns units, so one minute is 60 * 10000000. For example, 30 minutes is
    // 18,000,000,000 units. ULARGE_INTEGER joins the two halves so the subtraction can borrow
    // across them.
    t.QuadPart -= static_cast<ULONGLONG>(minutes_ago) * 60 * 10000000;
    FILETIME when = {t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
    CloseHandle(file);
}

TEST_F(PlaybackTest, SlideshowStartsAtTheFolderListsFirstFileAndStepsOnInItsOrder)
{
    const std::wstring folder = make_show_folder();
    // The sort setting is saved here and written back at the end, so other tests see it unchanged.
    const DWORD sort_by_date = settings_read_dword(L"ThumbnailSortDate", 0);
    settings_write_dword(L"ThumbnailSortDate", 0);
    // c.gif is opened so the dialog presets its folder, and the show must still start at the first
    // file by name, not at the image shown.
    ASSERT_EQ(viewer_open_path((folder + L"c.gif").c_str()), 1);

    SlideshowDrive drive;
    drive.interval = L"2";
    drive.capture = test_output_dir() + L"viewer_slideshow_dialog.png";
    run_slideshow_command(window_, &drive);
    EXPECT_EQ(drive.caption, L"Velisk - Diashow");
    // The preset has no trailing backslash, while the temp folder has one.
    EXPECT_EQ(drive.preset_folder + L"\\", folder) << "the folder of the shown image";
    EXPECT_EQ(drive.preset_interval, L"5");
    EXPECT_TRUE(drive.boxes.empty());
    EXPECT_EQ(name_of(g_viewer.path), L"A.png") << "by name, ignoring case; folders and other files left out";
    EXPECT_EQ(g_viewer.slideshow_running, 1);
    EXPECT_EQ(viewer_slideshow_interval(), 2);

    // WM_TIMER is sent directly, so each step happens at once instead of after the 2 s interval.
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"b.JPG");
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"c.gif");
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"A.png") << "wraps at the end";

    // Command 1022 while it runs stops it instead of opening the dialog.
    SlideshowDrive unused;
    run_slideshow_command(window_, &unused);
    EXPECT_EQ(unused.dialog, nullptr);
    EXPECT_EQ(g_viewer.slideshow_running, 0);
    // After stopping, a stray tick must not advance the image.
    SendMessageW(window_, WM_TIMER, VIEWER_TIMER_SLIDESHOW, 0);
    EXPECT_EQ(name_of(g_viewer.path), L"A.png");

    // Newest first: the show starts with the newest file, as its steps do.
    set_write_time(folder + L"A.png", 30);
    set_write_time(folder + L"b.JPG", 20);
    set_write_time(folder + L"c.gif", 10);
    settings_write_dword(L"ThumbnailSortDate", 1);
    SlideshowDrive newest;
    newest.interval = L"1";
    // newest.folder is empty, so the preset folder, that of the shown A.png, is used.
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

TEST_F(PlaybackTest, SlideshowDialogSpeaksTheInterfaceLanguage)
{
    for (const int english : {0, 1}) {
        // g_ui_english is atomic. exchange swaps in the language and returns the old value, which
        // is put back before any ASSERT can leave the test early.
        const int saved = g_ui_english.exchange(english);
        SlideshowDrive drive;
        drive.cancel = true;
        if (english)
            drive.capture = test_output_dir() + L"viewer_slideshow_dialog_en.png";
        run_slideshow_command(window_, &drive);
        g_ui_english.exchange(saved);
        ASSERT_EQ(drive.texts.size(), std::size(kSlideshowTexts)) << english;
        ASSERT_EQ(drive.fits.size(), std::size(kSlideshowTexts)) << english;
        for (size_t i = 0; i < drive.texts.size(); ++i) {
            const SlideshowText& t = kSlideshowTexts[i];
            EXPECT_EQ(drive.texts[i], english ? t.english : t.german) << "control " << t.id;
            EXPECT_TRUE(drive.fits[i]) << "control " << t.id << " cuts its text off, English " << english;
        }
        EXPECT_EQ(g_viewer.slideshow_running, 0) << "cancelled";
    }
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
    EXPECT_EQ(again.preset_interval, L"17") << "the interval is kept for the next dialog";
    viewer_stop_slideshow();
    viewer_clear_display();
    test_remove_tree(folder);
}

TEST_F(PlaybackTest, FolderWithoutImagesKeepsTheDialogOpenWithAMessage)
{
    const std::wstring folder = test_temp_dir(L"viewer_slideshow_empty");
    // Only a directory named like an image and a text file are present, so the folder holds no
    // image. The second pass types a folder that does not exist, and it must get the same message.
    CreateDirectoryW((folder + L"0.jpg").c_str(), nullptr);
    HANDLE text = CreateFileW((folder + L"x.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(text);
    for (const std::wstring& typed : {folder, folder + L"missing"}) {
        SlideshowDrive drive;
        drive.folder = typed;
        drive.interval = L"3";
        drive.cancel_after_box = true;
        run_slideshow_command(window_, &drive);
        ASSERT_EQ(drive.boxes.size(), 1u);
        EXPECT_EQ(drive.boxes[0], L"Velisk|In diesem Ordner wurden keine unterstützten Bilder gefunden.");
        EXPECT_EQ(g_viewer.slideshow_running, 0);
        // Nothing was opened before, and the refused start shows nothing either.
        EXPECT_EQ(g_viewer.image, nullptr);
    }
    test_remove_tree(folder);
}

}  // namespace
