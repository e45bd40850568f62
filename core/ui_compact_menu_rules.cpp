/*
 * Window-free helpers of the compact menu bar: wrap-around cycling of the hot item, mnemonic
 * lookup over 32-bit character texts, box layout with hit testing, and the hook's decision for
 * each event. ui_menu_find_mnemonic relies on ui_menu_text_mnemonic, which relies on
 * ui_menu_upper, and ui_compact_menu_hook_decide uses ui_compact_menu_cycle for the arrow keys.
 */
#include "core/ui_compact_menu_rules.h"

int ui_compact_menu_cycle(int hot, int step)
{
    // Left adds 5 instead of subtracting 1 so the sum stays non-negative for any hot of 0 or more:
    // hot 0 gives 5.
    const int next = step < 0 ? hot + UI_COMPACT_MENU_ITEMS - 1 : hot + 1;
    // The second modulo pulls negative remainders back into 0..5; hot 5 with step +1 gives 6,
    // which wraps to 0.
    return ((next % UI_COMPACT_MENU_ITEMS) + UI_COMPACT_MENU_ITEMS) % UI_COMPACT_MENU_ITEMS;
}

uint32_t ui_menu_upper(uint32_t character)
{
    if (character >= 'a' && character <= 'z')
        return character - 32;
    // Latin-1 lower-case letters sit 32 above their capitals; U+00F7 is the division sign, not a
    // letter, and U+00FF lies outside the range, so it stays unchanged.
    if (character >= 0xE0 && character <= 0xFE && character != 0xF7)
        return character - 32;
    return character;
}

uint32_t ui_menu_text_mnemonic(const uint32_t* text, size_t length)
{
    if (!text)
        return 0;
    for (size_t i = 0; i < length && text[i]; ++i) {
        if (text[i] != '&')
            continue;
        // A trailing '&' ends the search with no mnemonic rather than looking further along the
        // text.
        if (i + 1 >= length || !text[i + 1])
            return 0;
        // Skipping the second '&' of a pair means "&&x" never makes x the mnemonic.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return ui_menu_upper(text[i + 1]);
    }
    return 0;
}

int ui_menu_find_mnemonic(const uint32_t* const* texts, const size_t* lengths, int count, uint32_t typed)
{
    const uint32_t wanted = ui_menu_upper(typed);
    // A typed 0 would equal the 0 that items without a mnemonic report, so it matches nothing.
    if (!wanted)
        return -1;
    // The lowest index wins when two items share a mnemonic.
    for (int i = 0; i < count; ++i)
        if (texts[i] && ui_menu_text_mnemonic(texts[i], lengths[i]) == wanted)
            return i;
    return -1;
}

void ui_compact_menu_layout_boxes(const int widths[UI_COMPACT_MENU_ITEMS], int height,
                                  MenuItemBox boxes[UI_COMPACT_MENU_ITEMS])
{
    int left = 0;
    for (int i = 0; i < UI_COMPACT_MENU_ITEMS; ++i) {
        // Negative widths count as 0, so each box is still 14 pixels wide: widths 30 and -5 give
        // boxes 0..44 and 44..58.
        const int width = widths[i] > 0 ? widths[i] : 0;
        boxes[i] = MenuItemBox{left, 0, left + width + 14, height - 1};
        left = boxes[i].right;
    }
}

int ui_compact_menu_box_at(const MenuItemBox boxes[UI_COMPACT_MENU_ITEMS], int x, int y)
{
    for (int i = 0; i < UI_COMPACT_MENU_ITEMS; ++i)
        if (x >= boxes[i].left && x < boxes[i].right && y >= boxes[i].top && y < boxes[i].bottom)
            return i;
    return -1;
}

MenuHookDecision ui_compact_menu_hook_decide(const MenuHookInput* in)
{
    // Default: pass the message on, keep the menu open, open nothing afterwards.
    MenuHookDecision d = {0, 0, -1};
    switch (in->event) {
    case MENU_HOOK_KEY_LEFT:
        // Outside the bar item's own pop-up, Left is passed on unchanged.
        if (in->current_is_top)
            d = MenuHookDecision{1, 1, ui_compact_menu_cycle(in->hot, -1)};
        break;
    case MENU_HOOK_KEY_RIGHT:
        // Right on an item with a sub-menu opens that sub-menu instead.
        if (in->current_is_top && !in->selected_opens_submenu)
            d = MenuHookDecision{1, 1, ui_compact_menu_cycle(in->hot, 1)};
        break;
    case MENU_HOOK_MOUSE_MOVE:
        // Moving over the open item, or off the bar (-1), changes nothing.
        if (in->item_under_cursor >= 0 && in->item_under_cursor != in->hot)
            d = MenuHookDecision{1, 1, in->item_under_cursor};
        break;
    case MENU_HOOK_MOUSE_DOWN:
        if (in->item_under_cursor >= 0 && in->item_under_cursor != in->hot)
            d = MenuHookDecision{1, 1, in->item_under_cursor};
        else if (in->item_under_cursor == in->hot)
            d = MenuHookDecision{1, 1, -1};  // a click on the open item closes it
        break;
    default:
        break;
    }
    return d;
}
