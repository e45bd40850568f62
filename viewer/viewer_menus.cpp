/*
 * Builds the main menu bar from the static table through the translating append wrapper, following
 * sub-menus recursively. It also measures and draws the owner-drawn language item, which is a 20x5
 * pixel glyph centred in a 24x13 cell. On any failure the bar is destroyed and the caller gets
 * null.
 */
#include "viewer/viewer_menus.h"

#include "core/ui_pixel_font.h"
#include "core/ui_text.h"
#include "viewer/viewer_commands_rules.h"
#include "viewer/viewer_menus_table.h"

namespace {

enum { kGlyphWidth = 20, kGlyphHeight = 5, kItemWidth = 24, kItemHeight = 13 };

// Stops at the first item that fails and returns 0; the items already appended stay in the menu.
int append_items(HMENU menu, const ViewerMenuItem* items, int count)
{
    int ok = 1;
    for (int i = 0; ok && i < count; ++i) {
        const ViewerMenuItem& item = items[i];
        if (item.flags & VMI_SEPARATOR) {
            ok = AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) != 0;
        } else if (item.sub) {
            // Recurses into item.sub, so the nesting depth equals the table's depth.
            HMENU sub = CreatePopupMenu();
            ok = sub && append_items(sub, item.sub, item.sub_count) &&
                 ui_append_menu_tr(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text);
            // A sub-menu that was never attached belongs to no parent, so it must be destroyed
            // here.
            if (!ok && sub)
                DestroyMenu(sub);
        } else {
            const UINT flags = MF_STRING | ((item.flags & VMI_GRAYED) ? MF_GRAYED : 0);
            ok = ui_append_menu_tr(menu, flags, static_cast<UINT_PTR>(item.id), item.text) != 0;
        }
    }
    return ok;
}

}  // namespace

HMENU viewer_build_menus(HMENU popups[6])
{
    HMENU bar = CreateMenu();
    for (int i = 0; i < VIEWER_MENU_POPUP_COUNT; ++i)
        popups[i] = nullptr;
    int ok = bar != nullptr;
    // The pop-ups join the bar first (a menu that is part of the bar is
    // destroyed with it), then the language item, then their items.
    for (int i = 0; ok && i < VIEWER_MENU_POPUP_COUNT; ++i) {
        popups[i] = CreatePopupMenu();
        ok = popups[i] && ui_append_menu_tr(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popups[i]),
                                            g_viewer_menu_popups[i].title);
        if (!ok && popups[i]) {
            // A pop-up that failed to join the bar would not be destroyed with it.
            DestroyMenu(popups[i]);
            popups[i] = nullptr;
        }
    }
    if (ok)
        ok = ui_append_menu_tr(bar, MF_OWNERDRAW | MF_RIGHTJUSTIFY, VCMD_LANGUAGE, g_viewer_menu_language_text);
    for (int i = 0; ok && i < VIEWER_MENU_POPUP_COUNT; ++i)
        ok = append_items(popups[i], g_viewer_menu_popups[i].items, g_viewer_menu_popups[i].count);
    // Destroying the bar also destroys every attached pop-up, so popups[] is only reset to null,
    // never destroyed again.
    if (!ok && bar) {
        DestroyMenu(bar);
        bar = nullptr;
        for (int i = 0; i < VIEWER_MENU_POPUP_COUNT; ++i)
            popups[i] = nullptr;
    }
    return bar;
}

int viewer_menu_measure_item(MEASUREITEMSTRUCT* item)
{
    // Other items return 0 so the caller handles them itself.
    if (item->CtlType != ODT_MENU || item->itemID != VCMD_LANGUAGE)
        return 0;
    item->itemWidth = kItemWidth;
    item->itemHeight = kItemHeight;
    return 1;
}

int viewer_menu_draw_item(const DRAWITEMSTRUCT* item)
{
    if (item->CtlType != ODT_MENU || item->itemID != VCMD_LANGUAGE)
        return 0;
    const int selected = (item->itemState & ODS_SELECTED) != 0;
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENUBAR));
    const COLORREF ink = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    // Centred in the cell: for a 24x13 item the glyph starts 2 pixels in from the left and 4
    // pixels down from the top.
    const int left = item->rcItem.left + (item->rcItem.right - item->rcItem.left - kGlyphWidth) / 2;
    const int top = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - kGlyphHeight) / 2;
    for (int y = 0; y < kGlyphHeight; ++y) {
        for (int x = 0; x < kGlyphWidth; ++x) {
            // The glyph is set one pixel at a time in the ink colour over the filled background.
            if (ui_language_glyph_bit(x, y))
                SetPixel(item->hDC, left + x, top + y, ink);
        }
    }
    return 1;
}
