/*
 * Drives another process's windows from tests through Win32: gui_start launches the program and
 * keeps its process handle, gui_wait_window polls EnumWindows for a visible top-level window of
 * that pid, and the text, click, key and mouse helpers act on what it finds. Key and mouse helpers
 * use SendInput, so their input goes to whatever window is in front. gui_capture_pixels copies the
 * window's screen area through a 32-bit DIB, and gui_capture_png saves that with GDI+, started
 * once per test process. The answer-script helpers work through an environment variable that
 * processes started later inherit, and gui_close ends the sequence by closing the handle gui_start
 * kept.
 */
#include "tests/support/gui_driver.h"

#include <gdiplus.h>

#include "image/image_blit.h"

#include <cstdio>
#include <cwchar>

namespace {

// Criteria in and result out for EnumWindows; found stays null when no window matches.
struct FindWindowQuery {
    DWORD pid;
    const wchar_t* class_name;
    const wchar_t* title;
    HWND found;
};

// Returns TRUE to go on to the next top-level window and FALSE to stop at the first one that
// belongs to pid, is visible and matches each non-null name; names compare as whole strings.
BOOL CALLBACK find_window_proc(HWND window, LPARAM parameter)
{
    FindWindowQuery* query = reinterpret_cast<FindWindowQuery*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != query->pid)
        return TRUE;
    if (!IsWindowVisible(window))
        return TRUE;
    if (query->class_name && gui_class_name(window) != query->class_name)
        return TRUE;
    if (query->title && gui_window_text(window) != query->title)
        return TRUE;
    query->found = window;
    return FALSE;
}

}  // namespace

// GetImageEncodersSize gives the byte size of the codec array together with the strings it points
// to, so the array is read into one byte buffer and cast; the MIME type picks the PNG entry.
bool png_encoder(CLSID* out)
{
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    std::vector<unsigned char> buffer(bytes);
    Gdiplus::ImageCodecInfo* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            *out = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

namespace {

// GDI+ for the test process: started once, left running until exit.
bool ensure_gdiplus()
{
    static ULONG_PTR token;
    // The function-local static runs the startup once, even with several calling threads; a failed
    // startup stays false for every later call.
    static bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

void key_input(INPUT* input, WORD vk, bool up)
{
    // The rest of INPUT is zeroed, so no scan code, time or extra info is sent with the key.
    ZeroMemory(input, sizeof *input);
    input->type = INPUT_KEYBOARD;
    input->ki.wVk = vk;
    input->ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
}

}  // namespace

bool gui_start(const std::wstring& exe, const std::wstring& args, GuiProcess* out)
{
    // The executable is quoted as the first token because the child sees this whole line as its
    // command line, and a path may contain spaces; args are appended as given.
    std::wstring command = L"\"" + exe + L"\"";
    if (!args.empty())
        command += L" " + args;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // &command[0] because CreateProcessW may write into the command-line buffer.
    if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    // The thread handle is not needed, so it is closed at once; the process handle stays open in
    // out until gui_close.
    CloseHandle(info.hThread);
    out->process = info.hProcess;
    out->pid = info.dwProcessId;
    return true;
}

HWND gui_wait_window(const GuiProcess& process, const wchar_t* class_name, const wchar_t* title, DWORD timeout_ms)
{
    // Each round enumerates afresh, then waits up to 50 ms on the process handle, which serves
    // both as the pause and as the check that the process has ended; the do-while gives even a
    // zero time-out one search.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    do {
        FindWindowQuery query = {process.pid, class_name, title, nullptr};
        EnumWindows(find_window_proc, reinterpret_cast<LPARAM>(&query));
        if (query.found)
            return query.found;
        if (WaitForSingleObject(process.process, 50) == WAIT_OBJECT_0)
            return nullptr;  // the process ended without showing it
    } while (GetTickCount64() < deadline);
    return nullptr;
}

std::wstring gui_window_text(HWND window)
{
    wchar_t text[1024] = {};
    // WM_GETTEXT with a time-out: a hung window must not hang the test.
    DWORD_PTR copied = 0;
    // The buffer holds up to 1023 characters plus the terminator; if the call fails, the
    // zero-filled buffer yields an empty string.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    text[1023] = 0;
    return text;
}

std::wstring gui_dialog_item_text(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? gui_window_text(item) : std::wstring();
}

bool gui_click_dialog_button(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    if (!button || !IsWindowEnabled(button))
        return false;
    // WM_COMMAND with BN_CLICKED is what a button sends its parent when clicked, so the dialog's
    // handler runs without mouse or focus.
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != 0;
}

std::wstring gui_class_name(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

bool gui_press_key(HWND window, WORD vk, int modifiers)
{
    // SendInput goes to the foreground window, so the target is brought forward first; modifiers
    // go down as Ctrl, Shift, Alt and come up in reverse, at most 3 + 2 + 3 = 8 events.
    SetForegroundWindow(window);
    INPUT inputs[8];
    UINT n = 0;
    if (modifiers & GUI_CTRL) key_input(&inputs[n++], VK_CONTROL, false);
    if (modifiers & GUI_SHIFT) key_input(&inputs[n++], VK_SHIFT, false);
    if (modifiers & GUI_ALT) key_input(&inputs[n++], VK_MENU, false);
    key_input(&inputs[n++], vk, false);
    key_input(&inputs[n++], vk, true);
    if (modifiers & GUI_ALT) key_input(&inputs[n++], VK_MENU, true);
    if (modifiers & GUI_SHIFT) key_input(&inputs[n++], VK_SHIFT, true);
    if (modifiers & GUI_CTRL) key_input(&inputs[n++], VK_CONTROL, true);
    return SendInput(n, inputs, sizeof(INPUT)) == n;
}

namespace {

bool mouse_input(POINT at, DWORD flags)
{
    // Absolute coordinates run 0..65535 over the primary screen.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // The w > 1 guard keeps the divisor at least 1; on a 1920-pixel-wide screen x = 1919 maps to
    // MulDiv(1919, 65535, 1919) = 65535 and x = 0 to 0.
    input.mi.dx = MulDiv(at.x, 65535, w > 1 ? w - 1 : 1);
    input.mi.dy = MulDiv(at.y, 65535, h > 1 ? h - 1 : 1);
    input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
    return SendInput(1, &input, sizeof input) == 1;
}

}  // namespace

bool gui_mouse_drag(POINT from, POINT to, DWORD pause_ms)
{
    bool ok = mouse_input(from, 0);
    // Six pauses in all, one before the press, one before each of the four moves and one before
    // the release, so pause_ms 20 makes the drag last about 120 ms.
    Sleep(pause_ms);
    ok = ok && mouse_input(from, MOUSEEVENTF_LEFTDOWN);
    for (int step = 1; ok && step <= 4; ++step) {
        Sleep(pause_ms);
        // Multiplying before dividing by 4 makes step 4 land exactly on `to`; going from x 100 to
        // 203 gives 125, 151, 177 and 203.
        const POINT at = {from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4};
        ok = mouse_input(at, 0);
    }
    Sleep(pause_ms);
    return ok && mouse_input(to, MOUSEEVENTF_LEFTUP);
}

bool gui_capture_png(HWND window, const std::wstring& path)
{
    GuiPixels capture;
    if (!ensure_gdiplus() || !gui_capture_pixels(window, &capture))
        return false;
    CLSID encoder;
    // 0x00RRGGBB in memory is the layout of 32-bit RGB, the unused byte last.
    Gdiplus::Bitmap image(capture.width, capture.height, capture.width * 4, PixelFormat32bppRGB,
                          reinterpret_cast<BYTE*>(capture.rgb.data()));
    // The Bitmap reads straight from capture.rgb, so the capture must outlive the Save call, as it
    // does here as a local.
    return image.GetLastStatus() == Gdiplus::Ok && png_encoder(&encoder) &&
           image.Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
}

bool gui_capture_pixels(HWND window, GuiPixels* out)
{
    // Outputs are reset first, so any failure leaves an empty capture.
    out->width = out->height = 0;
    out->rgb.clear();
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return false;
    // GetWindowRect is in screen coordinates and includes the frame, so the copy is taken from the
    // screen at that spot, showing whatever is on top there.
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;

    bool copied = false;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
    // Each GDI object is made only if the one before it exists, and all are released in reverse
    // below, so any early failure still frees what was made.
    HBITMAP bitmap = memory ? image_create_dib32(width, height, &bits) : nullptr;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
        // GdiFlush makes sure the BitBlt has reached the DIB's memory before bits is read.
        GdiFlush();
        SelectObject(memory, old);
        if (copied) {
            const uint32_t* pixels = static_cast<const uint32_t*>(bits);
            out->rgb.assign(pixels, pixels + static_cast<size_t>(width) * height);
            // Masking the top byte keeps only the three colour bytes, so pixels compare equal
            // whatever BitBlt left there.
            for (uint32_t& pixel : out->rgb)
                pixel &= 0xFFFFFF;
            out->width = width;
            out->height = height;
        }
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    if (screen)
        ReleaseDC(nullptr, screen);
    return copied;
}

bool gui_begin_answer_script(const std::wstring& script)
{
    // CREATE_ALWAYS truncates any earlier script, so each run starts from an empty file.
    HANDLE file = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    // Processes created afterwards inherit this variable, because gui_start passes no environment
    // of its own; processes already running are not affected.
    return SetEnvironmentVariableW(L"VELISK_MODAL_SCRIPT", script.c_str()) != 0;
}

void gui_end_answer_script(void)
{
    // A null value deletes the variable.
    SetEnvironmentVariableW(L"VELISK_MODAL_SCRIPT", nullptr);
}

std::string gui_answer_log(const std::wstring& script)
{
    std::string text;
    // The log is read in binary in 4 KiB chunks; a missing file yields an empty string.
    FILE* file = _wfopen((script + L".log").c_str(), L"rb");
    if (!file)
        return text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

long gui_screen_pixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return -1;
    const COLORREF color = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    if (color == CLR_INVALID)
        return -1;
    // COLORREF holds 0x00BBGGRR, so the channels are reordered into the 0x00RRGGBB form
    // gui_capture_pixels uses; pure red, RGB(255, 0, 0), becomes 0xFF0000.
    return static_cast<long>((GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color));
}

DWORD gui_wait_exit(GuiProcess* process, DWORD timeout_ms)
{
    // No handle and a time-out both report STILL_ACTIVE.
    if (!process->process)
        return STILL_ACTIVE;
    if (WaitForSingleObject(process->process, timeout_ms) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process->process, &code);
    return code;
}

void gui_close(GuiProcess* process)
{
    if (!process->process)
        return;
    // Only a process still running is terminated, then given up to 5 s to end; nulling the handle
    // afterwards makes a second gui_close do nothing.
    if (WaitForSingleObject(process->process, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process->process, 0xDEAD);
        WaitForSingleObject(process->process, 5000);
    }
    CloseHandle(process->process);
    process->process = nullptr;
}
