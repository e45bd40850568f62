/*
 * Glue between the main window and the compact menu bar. Creation records the bar and its language
 * toggle in g_viewer. Keyboard mode edits the bar's CompactMenuState and moves the focus. The
 * mnemonic lookup copies the menu's item texts into code-unit arrays for the pure matching rule.
 * Layout places the bar and the toggle for a given client width. Each function stops early, or
 * returns -1, when the bar has no state.
 */
#include "viewer/viewer_menubar.h"

#include <cstdint>

#include "core/ui_compact_menu.h"
#include "viewer/viewer_state.h"

HWND viewer_menubar_create(HWND window, HMENU menu)
{
    HWND bar = ui_compact_menu_create(window, menu);
    g_viewer.menubar = bar;
    g_viewer.language_toggle = ui_compact_menu_toggle(bar);
    g_viewer.language_notify = bar;
    return bar;
}

void viewer_menubar_keyboard_mode(HWND bar)
{
    CompactMenuState* state = ui_compact_menu_state(bar);
    if (!state)
        return;
    HWND focus = GetFocus();
    // The focus is saved only when it comes from elsewhere, so entering keyboard mode twice never
    // stores the bar as the window to give focus back to.
    if (focus != bar)
        state->focus_before = focus;
    state->hot = 0;
    state->keyboard_mode = 1;
    SetFocus(bar);
    InvalidateRect(bar, nullptr, FALSE);
}

void viewer_menubar_end_keyboard_mode(HWND bar)
{
    CompactMenuState* state = ui_compact_menu_state(bar);
    if (!state)
        return;
    state->hot = -1;
    state->keyboard_mode = 0;
    ui_compact_menu_restore_focus(state);
    InvalidateRect(bar, nullptr, FALSE);
}

int viewer_menubar_find_mnemonic(HWND bar, wchar_t character)
{
    CompactMenuState* state = ui_compact_menu_state(bar);
    if (!state || !state->menu)
        return -1;
    // Items whose text cannot be read keep a null pointer and length 0, and the rule then skips
    // them.
    uint32_t texts[UI_COMPACT_MENU_ITEMS][UI_COMPACT_MENU_TEXT_MAX + 1] = {};
    const uint32_t* text_ptrs[UI_COMPACT_MENU_ITEMS] = {};
    size_t lengths[UI_COMPACT_MENU_ITEMS] = {};
    for (int i = 0; i < UI_COMPACT_MENU_ITEMS; ++i) {
        wchar_t text[UI_COMPACT_MENU_TEXT_MAX + 1] = {};
        // Longer texts are cut to UI_COMPACT_MENU_TEXT_MAX characters.
        const int length =
            GetMenuStringW(state->menu, static_cast<UINT>(i), text, UI_COMPACT_MENU_TEXT_MAX + 1, MF_BYPOSITION);
        if (length <= 0)
            continue;
        for (int k = 0; k < length; ++k)
            texts[i][k] = static_cast<uint16_t>(text[k]);
        text_ptrs[i] = texts[i];
        lengths[i] = static_cast<size_t>(length);
    }
    // CharUpper knows every script; the pure rule then compares.
    wchar_t upper[2] = {character, 0};
    CharUpperW(upper);
    return ui_menu_find_mnemonic(text_ptrs, lengths, UI_COMPACT_MENU_ITEMS, static_cast<uint16_t>(upper[0]));
}

void viewer_layout_menubar(int width)
{
    HWND bar = g_viewer.menubar;
    CompactMenuState* state = ui_compact_menu_state(bar);
    if (!state)
        return;
    MoveWindow(bar, 0, 0, width, ui_compact_menu_height(bar), TRUE);
    HDC dc = GetDC(bar);
    if (dc) {
        ui_compact_menu_layout(state, dc);
        ReleaseDC(bar, dc);
    }
    if (state->toggle)
        MoveWindow(state->toggle, width - 27, (state->height - 13) / 2, 24, 13, TRUE);
}
