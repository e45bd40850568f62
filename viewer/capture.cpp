// One screen capture and what becomes of it, the hot key and its poll, and
// the settings of the Capture key. The dialog is in capture_dialog.cpp, the
// free-rectangle overlay in capture_overlay.cpp.
#include "viewer/capture.h"

#include <objidl.h>

#include <cstring>
#include <cwchar>

#include "core/cancel_flag.h"
#include "core/file_path.h"
#include "core/settings.h"
#include "core/system_library.h"
#include "core/ui_frame.h"
#include "core/ui_text.h"
#include "core/ui_wait_dialog.h"
#include "image/image_blit.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "save/atomic_write.h"
#include "save/save_image.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_document.h"
#include "viewer/viewer_layout.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_statusbar.h"

namespace {

// Settings and run state used by every function below; capture_settings and capture_state return
// references to these same objects, so dialogs and the message loop share one copy.
CaptureSettings g_settings;
CaptureState g_state;

// Returns the RegisterHotKey result unchanged, so capture_register_hotkey can try again without
// the no-repeat modifier.
BOOL system_register(HWND owner, int id, UINT modifiers, UINT key)
{
    return RegisterHotKey(owner, id, modifiers, key);
}

// Only the high bit, meaning the key is down right now, is read; the low bit is ignored, so each
// poll sees only the current state.
bool system_key_down(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// Asks DWM for the window's extended frame bounds; false when dwmapi cannot be loaded, the export
// is missing, the call fails or the rectangle is empty, and mode_rect then falls back to
// GetWindowRect.
bool system_frame_bounds(HWND window, RECT* bounds)
{
    typedef HRESULT(WINAPI * GetAttribute)(HWND, DWORD, void*, DWORD);
    HMODULE dwm = file_load_system_library(L"dwmapi.dll");
    if (!dwm)
        return false;
    const auto get = reinterpret_cast<GetAttribute>(
        reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")));
    constexpr DWORD kExtendedFrameBounds = 9;
    const bool ok = get && SUCCEEDED(get(window, kExtendedFrameBounds, bounds, sizeof *bounds)) && !IsRectEmpty(bounds);
    // The library is freed before returning; bounds is already filled, so nothing from dwmapi is
    // used afterwards.
    FreeLibrary(dwm);
    return ok;
}

// Local time, not UTC, supplies the time stamp that save_numbered puts into file names.
void system_time(CaptureTime* out)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    *out = CaptureTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// The default seam table; capture_set_seams(nullptr) restores it.
const CaptureSeams kSystemSeams = {system_register, system_key_down, system_frame_bounds, system_time,
                                   capture_pick_folder_system};
CaptureSeams g_seams = kSystemSeams;

HWND main_window(void) { return g_viewer.main_window; }

// Brings the main window back from minimized and to the front; does nothing while no main window
// exists.
void restore_main(void)
{
    HWND main = main_window();
    if (!main)
        return;
    if (IsIconic(main))
        ShowWindow(main, SW_RESTORE);
    SetForegroundWindow(main);
}

// The main window is restored first so the error box is not left behind the window that was being
// captured.
void capture_failed(void)
{
    restore_main();
    ui_message_box_tr(main_window(),
                      L"Die Bildschirmaufnahme ist fehlgeschlagen. Unter Wine bitte „Gesamter virtueller Desktop“ "
                      L"oder „Freien rechteckigen Bereich“ versuchen. Bei Wayland hängt die Aufnahme von der "
                      L"Desktop-Freigabe ab.",
                      viewer_app_title(), MB_OK | MB_ICONERROR);
}

// Used by the foreground and client modes: the window must exist, must not be the viewer's main
// window, must be visible and must not be minimized.
bool usable_foreground(HWND window)
{
    return window && window != main_window() && IsWindowVisible(window) && !IsIconic(window);
}

// The screen rectangle of a mode other than the free rectangle.
bool mode_rect(uint32_t mode, RECT* rect)
{
    // Shared by the monitor and under-pointer cases.
    POINT cursor = {};
    switch (mode) {
    case CAPTURE_MODE_DESKTOP: capture_virtual_screen_rect(rect); return !IsRectEmpty(rect);
    case CAPTURE_MODE_MONITOR: {
        GetCursorPos(&cursor);
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        // MONITOR_DEFAULTTONEAREST yields a monitor even when the cursor lies between monitors, so
        // GetMonitorInfoW is the only step that can fail here.
        if (!GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info))
            return false;
        *rect = info.rcMonitor;
        return !IsRectEmpty(rect);
    }
    case CAPTURE_MODE_FOREGROUND: {
        HWND window = GetForegroundWindow();
        if (!usable_foreground(window))
            return false;
        // DWM bounds are tried first; GetWindowRect is the fallback when they are unavailable.
        if (!g_seams.frame_bounds(window, rect) && !GetWindowRect(window, rect))
            return false;
        return !IsRectEmpty(rect);
    }
    case CAPTURE_MODE_CLIENT: {
        HWND window = GetForegroundWindow();
        if (!usable_foreground(window) || !GetClientRect(window, rect))
            return false;
        // The client rectangle starts at 0,0; mapping its two corners gives screen coordinates,
        // e.g. client 0,0,800,600 with the client origin at 100,50 becomes 100,50,900,650.
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(rect), 2);
        return !IsRectEmpty(rect);
    }
    case CAPTURE_MODE_UNDER_POINTER: {
        GetCursorPos(&cursor);
        HWND window = WindowFromPoint(cursor);
        // Only the viewer itself is refused: its status bar, tool bar or
        // drawing panel are windows to capture like any other.
        if (!window || window == main_window() || !GetWindowRect(window, rect))
            return false;
        return !IsRectEmpty(rect);
    }
    // An unknown mode gives no rectangle, which capture_run reports as a failed capture.
    default: return false;
    }
}

// Only the first field varies between the five entries of kEncoders; the other fields are the same
// for all of them.
constexpr CLSID encoder_clsid(unsigned long first)
{
    return {first, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}
// Formats 0..4: PNG, JPEG, BMP, GIF, TIFF.
constexpr CLSID kEncoders[5] = {encoder_clsid(0x557CF406), encoder_clsid(0x557CF401), encoder_clsid(0x557CF400),
                                encoder_clsid(0x557CF402), encoder_clsid(0x557CF405)};

// The encoded stream must decode to the image's size: some GDI+ encoders
// report success for bytes nothing reads.
bool stream_decodes_to(IStream* stream, uint32_t width, uint32_t height)
{
    // The stream is rewound first because the save leaves its position after the written bytes.
    const LARGE_INTEGER start = {};
    Gdiplus::GpImage* decoded = nullptr;
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        Gdiplus::DllExports::GdipLoadImageFromStream(stream, &decoded) != Gdiplus::Ok || !decoded)
        return false;
    UINT w = 0, h = 0;
    const bool same = Gdiplus::DllExports::GdipGetImageWidth(decoded, &w) == Gdiplus::Ok &&
                      Gdiplus::DllExports::GdipGetImageHeight(decoded, &h) == Gdiplus::Ok && w == width &&
                      h == height;
    // The decoded image is released whether or not its size matched.
    image_dispose(decoded);
    return same;
}

// Formats 0..4 through GDI+ into memory, then written without replacing
// anything: a file that appeared meanwhile stays, a failure leaves no file.
bool save_gdiplus(Gdiplus::GpImage* image, uint32_t width, uint32_t height, uint32_t format, const wchar_t* path)
{
    IStream* stream = nullptr;
    // Each step runs only if the one before succeeded, so nothing reaches the file unless the
    // bytes decode to the expected size; only a write result of exactly 1 counts as success.
    bool ok = SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
              Gdiplus::DllExports::GdipSaveImageToStream(image, stream, &kEncoders[format], nullptr) == Gdiplus::Ok &&
              stream_decodes_to(stream, width, height) && encode_atomic_write(stream, path, nullptr, 0) == 1;
    // The stream is released on success and failure alike.
    if (stream)
        stream->Release();
    return ok;
}

// WebP and AVIF are written at quality 100 and lossless, on a worker thread with a progress
// dialog; format 6 selects AVIF and every other format reaching here selects WebP.
bool save_lossless(Gdiplus::GpImage* image, uint32_t format, const wchar_t* path)
{
    OptionSaveJob job = {};
    job.image = image;
    job.path = path;
    job.options.quality = 100;
    job.options.lossless = 1;
    job.options.kind = format == 6 ? ENCODE_KIND_AVIF : ENCODE_KIND_WEBP;
    // Like save_gdiplus, an existing file at the path is not replaced.
    job.keep_existing = 1;
    // The shared cancel flag is cleared before and after the run, so a cancel from an earlier job
    // cannot stop this one and this one's cannot reach the next job.
    ui_cancel_clear();
    const int ran = ui_run_with_progress_simple(main_window(), g_viewer.instance, L"Aufnahme speichern",
                                                encode_save_options_thread, &job, &job.cancel, ui_cancel_request);
    ui_cancel_clear();
    // A cancelled or failed run, or a job result other than 1, counts as failure.
    return ran && job.result == 1;
}

// Any attributes, of a file or a folder, mean the name is taken.
bool file_exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// NOT_TRIED: no name could be built or every number was taken; FAILED: the write failed and left
// no file; DONE: the file was written.
enum SaveOutcome { SAVE_NOT_TRIED, SAVE_FAILED, SAVE_DONE };

// The first free numbered name in the folder; a name taken between the
// look and the write moves on to the next number.
SaveOutcome save_numbered(Gdiplus::GpImage* image, uint32_t width, uint32_t height, wchar_t* saved)
{
    CaptureTime time = {};
    // The time is read once, so every number tried carries the same time stamp.
    g_seams.local_time(&time);
    const wchar_t* extension = capture_format_extension(g_settings.format);
    // Numbers 0 to 9999 are tried; if all 10000 names exist the result is SAVE_NOT_TRIED, for
    // which deliver shows no message.
    for (uint32_t number = 0; number <= 9999; ++number) {
        if (!capture_file_path(saved, FILE_PATH_CAPACITY, g_settings.folder, time, number, extension))
            return SAVE_NOT_TRIED;
        if (file_exists(saved))
            continue;
        const bool ok = g_settings.format <= 4 ? save_gdiplus(image, width, height, g_settings.format, saved)
                                               : save_lossless(image, g_settings.format, saved);
        if (ok)
            return SAVE_DONE;
        // A failed write whose name now exists means another writer took the name in between, so
        // the next number is tried; otherwise the failure is final.
        if (file_exists(saved))
            continue;
        return SAVE_FAILED;
    }
    return SAVE_NOT_TRIED;
}

// A saved capture gets the usual title from its path; an unsaved one gets a fixed title with a
// portable variant.
void set_capture_title(const wchar_t* path)
{
    if (path && path[0])
        viewer_update_title(path);
    else
        ui_set_window_text_tr(main_window(),
                              settings_is_portable() ? L"Aufnahme - Velisk Portable" : L"Aufnahme - Velisk");
}

void show_capture(Gdiplus::GpImage* image, uint32_t width, uint32_t height, const wchar_t* path)
{
    // An image whose size image_size_ok refuses is disposed and nothing else changes, so the
    // current document stays.
    if (!image_size_ok(width, height)) {
        image_dispose(image);
        return;
    }
    // The old document is closed before its fields are overwritten.
    viewer_close_image();
    g_viewer.image = image;
    g_viewer.width = width;
    g_viewer.height = height;
    // The generation is advanced and loaded_generation is set equal to it, so the new image counts
    // as loaded for the current generation.
    g_viewer.generation += 1;
    g_viewer.loaded_generation = g_viewer.generation;
    g_viewer.doc_kind = VIEWER_DOC_IMAGE;
    g_viewer.load_time_ms = -1.0;
    // Zoom and scroll are reset before viewer_compute_fit_zoom runs, so the fit is computed for
    // the captured size.
    g_viewer.fit_mode = 1;
    g_viewer.zoom_percent = 100;
    g_viewer.scroll_x = g_viewer.scroll_y = 0;
    // Both path fields hold the saved file, or are empty for an unsaved capture.
    viewer_copy_path(g_viewer.path, path ? path : L"");
    viewer_copy_path(g_viewer.capture_path, path ? path : L"");
    set_capture_title(path);
    viewer_compute_fit_zoom();
    viewer_update_command_states();
    viewer_update_status_bar();
    if (main_window())
        InvalidateRect(main_window(), nullptr, TRUE);
}

void deliver(Gdiplus::GpImage* image, uint32_t width, uint32_t height)
{
    // The buffer is static, which keeps FILE_PATH_CAPACITY characters off the stack; it is emptied
    // at the start of each call.
    static wchar_t saved[FILE_PATH_CAPACITY];
    saved[0] = 0;
    bool stored = false;
    if (g_settings.auto_save) {
        const DWORD attributes = GetFileAttributesW(g_settings.folder);
        // The folder is checked at each capture: an empty path, a missing path or a path that is
        // not a folder gives a warning, and the capture is shown instead of saved.
        if (!g_settings.folder[0] || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ui_message_box_tr(main_window(),
                              L"Der Zielordner für die automatische Aufnahme existiert nicht mehr.\r\n\r\nDie "
                              L"Aufnahme wird deshalb im Hauptfenster angezeigt und nicht verworfen.",
                              L"Velisk - Fotografieren", MB_OK | MB_ICONWARNING);
        } else {
            const SaveOutcome outcome = save_numbered(image, width, height, saved);
            stored = outcome == SAVE_DONE;
            // SAVE_NOT_TRIED shows no message, but stored stays false, so the capture is still
            // shown below.
            if (outcome == SAVE_FAILED)
                ui_message_box_tr(main_window(),
                                  L"Die Aufnahme konnte nicht automatisch gespeichert werden.\r\n\r\nSie wird im "
                                  L"Hauptfenster angezeigt, damit sie nicht verloren geht.",
                                  L"Velisk - Fotografieren", MB_OK | MB_ICONWARNING);
        }
    }
    // With auto save on, a capture that was not stored is always shown; with both auto save and
    // show_main off, the capture is disposed unsaved.
    const bool show = g_settings.show_main || (g_settings.auto_save && !stored);
    if (!show) {
        image_dispose(image);
        // The current document stays; only capture_path and the title name the saved file.
        if (stored) {
            viewer_copy_path(g_viewer.capture_path, saved);
            viewer_update_title(saved);
        }
        return;
    }
    // The image passes to show_capture, which either keeps it as the document or disposes it.
    show_capture(image, width, height, stored ? saved : nullptr);
    restore_main();
}

// The grab as a GDI+ bitmap; null on failure.
Gdiplus::GpImage* grab_image(const RECT& rect, uint32_t* width, uint32_t* height)
{
    void* bits = nullptr;
    // capture_grab_rect refuses empty rectangles and sizes above 65535, so the width and height
    // derived below fit in uint32_t.
    HBITMAP dib = capture_grab_rect(rect, g_settings.cursor != 0, &bits);
    if (!dib)
        return nullptr;
    Gdiplus::GpImage* image = nullptr;
    *width = static_cast<uint32_t>(rect.right - rect.left);
    *height = static_cast<uint32_t>(rect.bottom - rect.top);
    if (!image_from_pixels(static_cast<const uint8_t*>(bits), *width, *height, 0, 0, &image))
        image = nullptr;
    // The DIB is deleted whether or not the conversion succeeded.
    DeleteObject(dib);
    return image;
}

}  // namespace

// Defined in capture_overlay.cpp: the free rectangle chosen on a frozen
// desktop. 1 with *image, 0 cancelled (silent), -1 failed.
int capture_choose_region(bool with_cursor, Gdiplus::GpImage** image, uint32_t* width, uint32_t* height);

// Null restores the system seams; a non-null table is copied, so it need not outlive the call.
void capture_set_seams(const CaptureSeams* seams) { g_seams = seams ? *seams : kSystemSeams; }

bool capture_pick_folder(HWND owner, wchar_t* folder) { return g_seams.pick_folder(owner, folder); }

CaptureSettings& capture_settings(void) { return g_settings; }

CaptureState& capture_state(void) { return g_state; }

// A value counts as present only as a REG_DWORD of exactly four bytes; anything else comes back as
// not present with value 0, and capture_apply_value decides what that means.
CaptureStoredValue capture_read_setting(SettingsKey key, const wchar_t* name)
{
    DWORD type = 0, value = 0, size = sizeof value;
    const bool present = settings_query_value(key, name, &type, &value, &size) == ERROR_SUCCESS && type == REG_DWORD &&
                         size == sizeof value;
    return CaptureStoredValue{present, present ? value : 0};
}

bool capture_write_setting(SettingsKey key, const wchar_t* name, uint32_t value)
{
    const DWORD data = value;
    return settings_set_value(key, name, REG_DWORD, &data, sizeof data) == ERROR_SUCCESS;
}

void capture_load_settings(void)
{
    if (g_state.loaded)
        return;
    // loaded is set before the key is opened, so a missing key leaves the defaults and is not
    // tried again.
    g_state.loaded = true;
    SettingsKey key = nullptr;
    if (settings_open_key(HKEY_CURRENT_USER, SETTINGS_KEY_CAPTURE, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    for (int which = 0; which < CAPTURE_VALUE_COUNT; ++which)
        capture_apply_value(&g_settings, which, capture_read_setting(key, kCaptureValueNames[which]));
    // The folder only as a string: anything else, or one too long, is empty.
    static wchar_t folder[kCaptureFolderUnits + 1];
    // The query may write at most kCaptureFolderUnits units, leaving the last unit of the buffer
    // as a terminator; a longer string fails the query and the folder becomes empty.
    DWORD type = 0, size = sizeof folder - sizeof(wchar_t);
    std::memset(folder, 0, sizeof folder);
    if (settings_query_value(key, L"Folder", &type, folder, &size) == ERROR_SUCCESS && type == REG_SZ) {
        // A string that fills the whole allowance is cut to kCaptureFolderUnits - 1 characters, so
        // wcscpy_s into the smaller folder buffer cannot overflow.
        folder[kCaptureFolderUnits - 1] = 0;
        wcscpy_s(g_settings.folder, kCaptureFolderUnits, folder);
    } else {
        g_settings.folder[0] = 0;
    }
    settings_close_key(key);
}

void capture_write_settings(void)
{
    SettingsKey key = nullptr;
    // If the key cannot be created nothing is written and no error is reported.
    if (settings_create_key(SETTINGS_KEY_CAPTURE, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    for (int which = 0; which < CAPTURE_VALUE_COUNT; ++which)
        capture_write_setting(key, kCaptureValueNames[which], capture_stored_value(g_settings, which));
    settings_set_value(key, L"Folder", REG_SZ, g_settings.folder,
                       static_cast<DWORD>((wcsnlen(g_settings.folder, kCaptureFolderUnits - 1) + 1) * sizeof(wchar_t)));
    settings_close_key(key);
}

// Three tries: the hot key as set, then without the no-repeat flag if it carried one, then under
// Wine a 40 ms poll timer; false only when all of these fail.
bool capture_register_hotkey(HWND owner, const CaptureSettings& settings)
{
    const UINT modifiers = settings.hotkey_mod;
    if (g_seams.register_hotkey(owner, CAPTURE_HOTKEY_ID, modifiers, settings.hotkey_vk))
        return true;
    if ((modifiers & CAPTURE_MOD_NOREPEAT) &&
        g_seams.register_hotkey(owner, CAPTURE_HOTKEY_ID, modifiers & ~static_cast<UINT>(CAPTURE_MOD_NOREPEAT),
                                settings.hotkey_vk))
        return true;
    if (ui_is_wine() && SetTimer(owner, CAPTURE_TIMER_POLL, 40, nullptr)) {
        g_state.polling = true;
        g_state.latch = false;
        return true;
    }
    return false;
}

// Both the hot key and the poll timer are removed, whichever of them was in use.
void capture_unregister_hotkey(HWND owner)
{
    UnregisterHotKey(owner, CAPTURE_HOTKEY_ID);
    KillTimer(owner, CAPTURE_TIMER_POLL);
    g_state.polling = false;
    g_state.latch = false;
}

void capture_on_poll_timer(HWND owner)
{
    // A capture only while the main window takes input: not during a modal
    // dialog, whose own images a capture would replace under it.
    if (!g_state.polling || !g_state.armed || !IsWindowEnabled(owner))
        return;
    // The modifier mask is built from the live key state; capture_poll_step compares it with the
    // hot key's modifiers and uses latch to decide when to fire.
    uint32_t pressed = 0;
    if (g_seams.key_down(VK_CONTROL))
        pressed |= CAPTURE_MOD_CONTROL;
    if (g_seams.key_down(VK_SHIFT))
        pressed |= CAPTURE_MOD_SHIFT;
    if (g_seams.key_down(VK_MENU))
        pressed |= CAPTURE_MOD_ALT;
    // Either Windows key counts as the Win modifier.
    if (g_seams.key_down(VK_LWIN) || g_seams.key_down(VK_RWIN))
        pressed |= CAPTURE_MOD_WIN;
    const bool key = g_seams.key_down(static_cast<int>(g_settings.hotkey_vk));
    if (capture_poll_step(&g_state.latch, key, pressed, g_settings.hotkey_mod))
        capture_run();
}

void capture_run(void)
{
    // running blocks reentry, e.g. a hot key arriving during the delay or the region overlay;
    // nothing happens while the capture is not armed.
    if (!g_state.armed || g_state.running)
        return;
    g_state.running = true;
    capture_load_settings();
    // A one-shot capture disarms itself before grabbing, so later hot keys are ignored until it is
    // armed again.
    if (g_state.one_shot) {
        g_state.one_shot = false;
        g_state.armed = false;
    }
    // The delay blocks the user-interface thread for delay_ms milliseconds.
    if (g_settings.delay_ms)
        Sleep(g_settings.delay_ms);
    Gdiplus::GpImage* image = nullptr;
    uint32_t width = 0, height = 0;
    // 1 means an image, 0 a quiet cancel and -1 a failure; it stays -1 when mode_rect finds no
    // rectangle.
    int outcome = -1;
    if (g_settings.mode == CAPTURE_MODE_REGION) {
        outcome = capture_choose_region(g_settings.cursor != 0, &image, &width, &height);
    } else {
        RECT rect;
        if (mode_rect(g_settings.mode, &rect)) {
            image = grab_image(rect, &width, &height);
            outcome = image ? 1 : -1;
        }
    }
    if (outcome > 0)
        deliver(image, width, height);
    else if (outcome < 0)
        capture_failed();
    g_state.running = false;
}

HBITMAP capture_grab_rect(const RECT& rect, bool with_cursor, void** bits)
{
    *bits = nullptr;
    const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
    // The size is computed in 64 bits, so extreme coordinates cannot overflow; sizes below 1 or
    // above 65535 are refused before any GDI call.
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
    HBITMAP dib = memory ? image_create_dib32(static_cast<int32_t>(width), static_cast<int32_t>(height), bits)
                         : nullptr;
    HGDIOBJ old = dib ? SelectObject(memory, dib) : nullptr;
    bool ok = old != nullptr;
    if (ok) {
        // The copy is tried with CAPTUREBLT first and, if that fails, with plain SRCCOPY.
        ok = BitBlt(memory, 0, 0, static_cast<int>(width), static_cast<int>(height), screen, rect.left, rect.top,
                    SRCCOPY | CAPTUREBLT) ||
             BitBlt(memory, 0, 0, static_cast<int>(width), static_cast<int>(height), screen, rect.left, rect.top,
                    SRCCOPY);
        // GdiFlush completes pending drawing before the pixels are read directly through bits.
        ok = ok && GdiFlush();
    }
    if (ok) {
        // The alpha byte of every pixel is forced to 255 before the cursor is drawn; the row
        // stride is width * 4 bytes for these 32-bit rows.
        capture_set_opaque(static_cast<uint8_t*>(*bits), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                           width * 4);
        if (with_cursor) {
            capture_draw_cursor(memory, rect);
            GdiFlush();
        }
    }
    // The old bitmap is selected back so the DIB is no longer selected in the DC before the DC is
    // deleted.
    if (old)
        SelectObject(memory, old);
    if (memory)
        DeleteDC(memory);
    if (screen)
        ReleaseDC(nullptr, screen);
    // On failure the DIB is deleted, and both the result and bits are null.
    if (!ok && dib) {
        DeleteObject(dib);
        dib = nullptr;
        *bits = nullptr;
    }
    return dib;
}

void capture_draw_cursor(HDC dc, const RECT& rect)
{
    CURSORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info) || !(info.flags & CURSOR_SHOWING) || !info.hCursor)
        return;
    ICONINFO icon = {};
    if (!GetIconInfo(info.hCursor, &icon))
        return;
    // The cursor is drawn at its screen position relative to rect, minus the hotspot, e.g. cursor
    // 500,300, rect origin 100,100 and hotspot 5,5 give 395,195.
    DrawIconEx(dc, info.ptScreenPos.x - rect.left - static_cast<int>(icon.xHotspot),
               info.ptScreenPos.y - rect.top - static_cast<int>(icon.yHotspot), info.hCursor, 0, 0, 0, nullptr,
               DI_NORMAL);
    // GetIconInfo creates the mask and colour bitmaps, and this function deletes them.
    if (icon.hbmMask)
        DeleteObject(icon.hbmMask);
    if (icon.hbmColor)
        DeleteObject(icon.hbmColor);
}

void capture_set_opaque(uint8_t* pixels, uint32_t width, uint32_t height, int64_t stride)
{
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are stride bytes apart; within a row, byte 3 of each 4-byte pixel is the alpha
        // byte.
        uint8_t* row = pixels + static_cast<int64_t>(y) * stride;
        for (uint32_t x = 0; x < width; ++x)
            row[x * 4 + 3] = 255;
    }
}

void capture_virtual_screen_rect(RECT* rect)
{
    rect->left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    rect->top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // The virtual screen spans all monitors and its left or top may be negative, e.g. a monitor at
    // -1920 to the left of the primary gives left -1920.
    rect->right = rect->left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    rect->bottom = rect->top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
}
