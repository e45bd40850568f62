// Painting of the custom frame: outline, bevel, caption bar, icon, caption
// buttons and caption text, all into the window's device context.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>

#include "core/ui_draw.h"
#include "core/ui_frame.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBevelOuter = 0x00AA5555;
constexpr COLORREF kBevelInner = 0x00552A2A;
constexpr COLORREF kAltOutline = 0x0030FCFC;
constexpr COLORREF kAltBevel = 0x0000C8FC;
constexpr COLORREF kCaption = 0x00FF8080;
constexpr COLORREF kAltCaption = 0x0000C8FC;
// Caption text starts right of the icon; kCaptionTextMax limits how much of the title is read into
// the stack buffer.
constexpr int kCaptionTextLeft = 36;
constexpr int kCaptionTextMax = 2048;

// The caption icon, 23 x 17: a framed picture with a sun over two hills.
const char* const kIconArt[17] = {
    "",
    "#######################",
    "#.....................#",
    "#.................###.#",
    "#................#####.",
    "#................#####.",
    "#.................###.#",
    "#.....#...............#",
    "#....###..............#",
    "#...#####.....#.......#",
    "#..#######...###......#",
    "#.#########.#####.....#",
    "############.#####....#",
    "#############.#####...#",
    "##############.#####..#",
    "#######################",
    "",
};

// The always-on-top glyph, 11 x 12: a pin.
const char* const kOnTopArt[12] = {
    "..#######..",
    "...#...#...",
    "...#...#...",
    "...#...#...",
    "...#...#...",
    "..#.....#..",
    ".#.......#.",
    "###########",
    ".....#.....",
    ".....#.....",
    ".....#.....",
    ".....#.....",
};

// Client area and (for windows with a menu bar) the system-drawn menu strip
// are left to their owners.
void exclude_inner_areas(HDC dc, HWND window, const FrameState* state, int width)
{
    RECT window_rect = {}, client = {};
    GetWindowRect(window, &window_rect);
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    // Client origin in window coordinates. Clipping out the client area and the menu strip keeps
    // the frame painting off both.
    const int left = origin.x - window_rect.left, top = origin.y - window_rect.top;
    if (client.right > 0 && client.bottom > 0)
        ExcludeClipRect(dc, left, top, left + client.right, top + client.bottom);
    const int caption_height = ui_frame_caption_height(window, state);
    // The menu strip runs from the caption bottom to the client top, between the borders, and is
    // excluded only when that gap exists.
    if (state->has_menu_bar && !state->collapsed && top > caption_height)
        ExcludeClipRect(dc, UI_FRAME_BORDER, caption_height, width - UI_FRAME_BORDER, top);
}

// Every window gets the close cross; main windows also get the minimise bar and the pin, with an
// underline beneath the pin while topmost. All x positions count back from the right edge w.
void paint_caption_buttons(HDC dc, HWND window, const FrameState* state, int w)
{
    HPEN pen = CreatePen(PS_SOLID, 1, kBlack);
    // Without a pen, the lines are drawn with whatever pen the DC already holds.
    HGDIOBJ old_pen = pen ? SelectObject(dc, pen) : nullptr;
    ui_draw_line(dc, w - 15, 7, w - 7, 16);
    ui_draw_line(dc, w - 8, 7, w - 16, 16);
    if (state->is_main) {
        ui_draw_line(dc, w - 35, 17, w - 25, 17);
        ui_draw_pixel_art(dc, w - 56, 5, kOnTopArt, 12, kBlack);
        if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)
            ui_draw_line(dc, w - 54, 18, w - 47, 18);
    }
    if (old_pen)
        SelectObject(dc, old_pen);
    if (pen)
        DeleteObject(pen);
}

}  // namespace

// Paints in layers into the window DC with the inner areas clipped out: black fill, then outline
// and bevel in the chosen scheme, menu backing, caption bar, separators, icon, buttons and text.
// SaveDC and RestoreDC undo the clipping.
void ui_frame_paint_nonclient(HWND window, FrameState* state)
{
    HDC dc = GetWindowDC(window);
    if (!dc)
        return;
    RECT rect = {};
    GetWindowRect(window, &rect);
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const int saved = SaveDC(dc);
    exclude_inner_areas(dc, window, state, w);

    ui_draw_rect(dc, 0, 0, w, h, kBlack, 0);
    if (state->alternate) {
        ui_draw_rect(dc, 0, 0, w, h, kAltOutline, 1);
        ui_draw_rect(dc, 1, 1, w - 1, h - 1, kAltBevel, 1);
        ui_draw_rect(dc, 2, 2, w - 2, h - 2, kBlack, 1);
    } else {
        ui_draw_rect(dc, 1, 1, w - 1, h - 1, kBevelOuter, 1);
        ui_draw_rect(dc, 2, 2, w - 2, h - 2, kBevelInner, 1);
    }
    const int caption_height = ui_frame_caption_height(window, state);
    // Only windows with a menu bar have a taller caption area, and the gap under the caption bar
    // gets the system menu colour, flat or classic.
    if (caption_height > UI_FRAME_CAPTION) {
        BOOL flat = FALSE;
        SystemParametersInfoW(SPI_GETFLATMENU, 0, &flat, 0);
        ui_draw_rect(dc, UI_FRAME_BORDER, UI_FRAME_CAPTION, w - UI_FRAME_BORDER, caption_height,
                     GetSysColor(flat ? COLOR_MENUBAR : COLOR_MENU), 0);
    }
    ui_draw_rect(dc, 3, 3, w - 3, 20, state->alternate ? kAltCaption : kCaption, 0);
    ui_draw_rect(dc, 3, 20, w - 3, 21, kBlack, 0);
    // The separator left of the close button; main windows have two more, at 20-pixel steps, for
    // minimise and on-top.
    ui_draw_rect(dc, w - 20, 3, w - 19, 21, kBlack, 0);
    if (state->is_main) {
        ui_draw_rect(dc, w - 40, 3, w - 39, 21, kBlack, 0);
        ui_draw_rect(dc, w - 60, 3, w - 59, 21, kBlack, 0);
    }
    ui_draw_pixel_art(dc, 6, 3, kIconArt, 17, kBlack);
    paint_caption_buttons(dc, window, state, w);
    // Text stops 4 pixels short of the leftmost separator: w − 64 for main windows, w − 24 for the
    // others.
    ui_frame_draw_caption_text(dc, window, state, state->is_main ? w - 64 : w - 24);

    RestoreDC(dc, saved);
    ReleaseDC(window, dc);
}

// Hands the strip between caption and client to the default painter as its update region. Nothing
// happens without a menu, when borderless, collapsed or minimised, or when no strip exists.
void ui_frame_paint_menu_bar(HWND window, FrameState* state)
{
    if (!state->has_menu_bar || state->borderless || state->collapsed || IsIconic(window))
        return;
    RECT rect = {};
    GetWindowRect(window, &rect);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    const int strip_top = rect.top + ui_frame_caption_height(window, state);
    if (origin.y <= strip_top)
        return;
    // The system paints only the menu strip; everything else is ours.
    HRGN strip = CreateRectRgn(rect.left, strip_top, rect.right, origin.y);
    if (!strip)
        return;
    // The strip region is built in screen coordinates, which is how WM_NCPAINT's update region is
    // given.
    DefSubclassProc(window, WM_NCPAINT, reinterpret_cast<WPARAM>(strip), 0);
    DeleteObject(strip);
}

// Draws the title clipped to the caption bar: the pixel font when it covers every character,
// otherwise the caption font, ending in an ellipsis when it is too long.
void ui_frame_draw_caption_text(HDC dc, HWND window, const FrameState* state, int right)
{
    wchar_t text[kCaptionTextMax + 1] = {};
    const int length = GetWindowTextW(window, text, kCaptionTextMax + 1);
    // Nothing is drawn for an empty title, or when there is no room right of the text start.
    if (length <= 0 || right <= kCaptionTextLeft)
        return;
    const COLORREF colour = state->alternate ? kBlack : kWhite;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, kCaptionTextLeft, 3, right, 20);
    if (ui_pixel_font_covers_text(text, static_cast<size_t>(length))) {
        ui_draw_pixel_text(dc, kCaptionTextLeft, 6, text, static_cast<size_t>(length), colour);
    } else {
        RECT box = {kCaptionTextLeft, 3, right, 20};
        HGDIOBJ old_font = state->caption_font ? SelectObject(dc, state->caption_font) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colour);
        DrawTextW(dc, text, length, &box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | DT_LEFT);
        if (old_font)
            SelectObject(dc, old_font);
    }
    RestoreDC(dc, saved);
}
