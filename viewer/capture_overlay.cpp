// The free rectangle of a capture: the desktop is grabbed once and shown
// frozen in a topmost window over all monitors; the user drags a rectangle
// on it, and that part of the frozen image is the capture.
#include <windows.h>
#include <windowsx.h>

#include <cstring>

#include "image/image_blit.h"
#include "image/image_gdiplus.h"
#include "viewer/capture.h"
#include "viewer/viewer_state.h"

namespace {

// Registered on the first free-rectangle capture; later captures find the class already there.
constexpr wchar_t kOverlayClass[] = L"VELISK_CAPTURE_OVERLAY_V02";

// Lives on capture_choose_region's stack and reaches the window through GWLP_USERDATA. desktop is
// the virtual screen in screen coordinates; anchor and current are overlay client coordinates,
// equal to pixel positions in frozen; result holds only once done is set.
struct CaptureOverlayState {
    HBITMAP frozen;
    void* frozen_bits;
    RECT desktop;
    POINT anchor, current;
    RECT result;
    bool dragging, done, cancelled;
};

RECT normalised(POINT a, POINT b)
{
    // Example: (300,50) and (100,200) give left 100, top 50, right 300, bottom 200.
    RECT r = {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
    return r;
}

CaptureOverlayState* state_of(HWND window)
{
    return reinterpret_cast<CaptureOverlayState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void paint(HWND window, CaptureOverlayState* s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc)
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = memory ? SelectObject(memory, s->frozen) : nullptr;
    if (old) {
        // Only the invalid area is copied, from the same coordinates in the frozen image, because
        // the overlay covers the virtual desktop pixel for pixel.
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        SelectObject(memory, old);
    }
    if (memory)
        DeleteDC(memory);
    if (s->dragging || s->done) {
        RECT r = normalised(s->anchor, s->current);
        // A white outline plus the XOR focus rectangle keeps the selection visible on light and
        // dark content; the null brush leaves the inside showing the frozen image. If the pen
        // cannot be made, the DC's current pen draws the outline.
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        HGDIOBJ old_pen = pen ? SelectObject(dc, pen) : nullptr;
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, old_brush);
        if (old_pen)
            SelectObject(dc, old_pen);
        if (pen)
            DeleteObject(pen);
        DrawFocusRect(dc, &r);
    }
    EndPaint(window, &ps);
}

void finish(HWND window, CaptureOverlayState* s, bool cancelled)
{
    s->cancelled = cancelled;
    // Releases the capture taken at button-down; destroying the window then ends the loop in
    // capture_choose_region, which waits for IsWindow to turn false.
    if (GetCapture() == window)
        ReleaseCapture();
    DestroyWindow(window);
}

}  // namespace

LRESULT CALLBACK capture_overlay_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // WM_NCCREATE is where the create parameter first arrives; messages before it, such as
    // WM_GETMINMAXINFO, find no state and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    CaptureOverlayState* s = state_of(window);
    if (!s)
        return DefWindowProcW(window, message, wparam, lparam);
    // GET_X_LPARAM keeps the sign, so points captured beyond the left or top edge arrive negative
    // and are clipped later.
    const POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    switch (message) {
    // Painting covers every pixel from the frozen image, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(window, s); return 0;
    case WM_SETCURSOR:
        // The cross shows only over the client area; other hit tests get default handling.
        if (LOWORD(lparam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_CROSS));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        s->dragging = true;
        s->anchor = s->current = point;
        SetCapture(window);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        if (s->dragging) {
            s->current = point;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (!s->dragging)
            return 0;
        s->current = point;
        s->dragging = false;
        {
            // The frozen image is all the copy may read.
            CaptureRegion r = {};
            // Example: on a 1920x1080 desktop, a drag from (-40,10) to (300,5) becomes left 0,
            // right 300, top 5, bottom 10 and is kept; a plain click is too small and cancels.
            if (!capture_region_from_drag(s->anchor.x, s->anchor.y, s->current.x, s->current.y,
                                          s->desktop.right - s->desktop.left, s->desktop.bottom - s->desktop.top, &r)) {
                finish(window, s, true);
            } else {
                s->result = RECT{r.left, r.top, r.right, r.bottom};
                s->done = true;
                finish(window, s, false);
            }
        }
        return 0;
    case WM_KEYDOWN:
        if (wparam == VK_ESCAPE)
            finish(window, s, true);
        return 0;
    case WM_RBUTTONDOWN: finish(window, s, true); return 0;
    case WM_CLOSE: finish(window, s, true); return 0;
    // Clearing the pointer means messages that still arrive during teardown find no state and
    // touch nothing on the caller's stack.
    case WM_DESTROY: SetWindowLongPtrW(window, GWLP_USERDATA, 0); return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

int capture_choose_region(bool with_cursor, Gdiplus::GpImage** image, uint32_t* width, uint32_t* height)
{
    *image = nullptr;
    CaptureOverlayState s = {};
    capture_virtual_screen_rect(&s.desktop);
    // Grabbed without the pointer; when wanted, the pointer is drawn afterwards onto the cut-out
    // part.
    s.frozen = capture_grab_rect(s.desktop, false, &s.frozen_bits);
    if (!s.frozen)
        return -1;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = capture_overlay_wnd_proc;
    wc.hInstance = g_viewer.instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    wc.lpszClassName = kOverlayClass;
    int outcome = -1;
    HWND window = nullptr;
    // A later capture gets ERROR_CLASS_ALREADY_EXISTS and uses the class registered earlier.
    if (RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
        window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kOverlayClass, L"", WS_POPUP, s.desktop.left,
                                 s.desktop.top, s.desktop.right - s.desktop.left, s.desktop.bottom - s.desktop.top,
                                 nullptr, nullptr, g_viewer.instance, &s);
    if (window) {
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        SetFocus(window);
        MSG msg;
        // s must outlive this loop, because the window procedure writes into it until the window
        // is destroyed.
        while (IsWindow(window)) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            // GetMessageW returns -1 on error and 0 on WM_QUIT; both cancel the selection.
            if (got <= 0) {
                // The quit belongs to the main loop: hand it back.
                if (got == 0)
                    PostQuitMessage(static_cast<int>(msg.wParam));
                s.cancelled = true;
                DestroyWindow(window);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // 0 is cancelled, 1 an image, -1 a failure.
        outcome = 0;
        if (s.done && !s.cancelled) {
            const RECT r = s.result;
            *width = static_cast<uint32_t>(r.right - r.left);
            *height = static_cast<uint32_t>(r.bottom - r.top);
            // The frozen image starts at the virtual desktop's origin, so
            // overlay coordinates are its pixel coordinates.
            const uint8_t* frozen = static_cast<const uint8_t*>(s.frozen_bits);
            // Four bytes per pixel need no row padding, so a row is width * 4 bytes: 3840 pixels
            // wide gives 15360.
            const int64_t stride = static_cast<int64_t>(s.desktop.right - s.desktop.left) * 4;
            HDC screen = GetDC(nullptr);
            HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
            void* bits = nullptr;
            HBITMAP part = memory ? image_create_dib32(static_cast<int32_t>(*width), static_cast<int32_t>(*height),
                                                       &bits)
                                  : nullptr;
            if (part) {
                // Each row copies width * 4 bytes, from column r.left of frozen row r.top + y into
                // a tightly packed row of the part.
                for (uint32_t y = 0; y < *height; ++y)
                    std::memcpy(static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * *width * 4,
                           frozen + (r.top + y) * stride + r.left * 4, static_cast<size_t>(*width) * 4);
                capture_set_opaque(static_cast<uint8_t*>(bits), *width, *height, static_cast<int64_t>(*width) * 4);
                if (with_cursor) {
                    HGDIOBJ old = SelectObject(memory, part);
                    // Adds the virtual desktop's origin back: with a monitor left of the primary
                    // one at -1920, overlay x 100 becomes screen x -1820.
                    const RECT screen_rect = {r.left + s.desktop.left, r.top + s.desktop.top, r.right + s.desktop.left,
                                              r.bottom + s.desktop.top};
                    capture_draw_cursor(memory, screen_rect);
                    // Completes pending GDI drawing before image_from_pixels reads the DIB's bits
                    // directly.
                    GdiFlush();
                    SelectObject(memory, old);
                }
                outcome = image_from_pixels(static_cast<const uint8_t*>(bits), *width, *height, 0, 0, image) ? 1 : -1;
                DeleteObject(part);
            } else {
                outcome = -1;
            }
            if (memory)
                DeleteDC(memory);
            if (screen)
                ReleaseDC(nullptr, screen);
        }
    }
    // The frozen bitmap is freed on every path once the window is gone.
    DeleteObject(s.frozen);
    return outcome;
}
