// Decisions of the compact menu bar that need no window: cycling the hot
// item, mnemonics of item texts, item layout, and what the message-filter
// hook does with a message while a pop-up is open.
#pragma once
#include <cstddef>
#include <cstdint>

enum { UI_COMPACT_MENU_ITEMS = 6, UI_COMPACT_MENU_TEXT_MAX = 128 };

// step -1 (Left): (hot + 5) mod 6; step +1 (Right): (hot + 1) mod 6. With
// no hot item (-1) Left gives 4 and Right 0, as the arithmetic says.
int ui_compact_menu_cycle(int hot, int step);

// Upper case of a character for mnemonic matching: ASCII and Latin-1
// letters (U+00E0..U+00FE except U+00F7); anything else unchanged.
uint32_t ui_menu_upper(uint32_t character);

// The mnemonic of a menu text: the character after the first '&' that is
// not followed by another '&' ("&&" is a literal ampersand and is skipped),
// upper-cased; 0 when there is none. Reads at most `length` characters and
// stops at a NUL.
uint32_t ui_menu_text_mnemonic(const uint32_t* text, size_t length);

// First item 0..count-1 whose mnemonic equals `typed` upper-cased, or -1.
// texts[i] may be null (item without text); lengths[i] is its length.
int ui_menu_find_mnemonic(const uint32_t* const* texts, const size_t* lengths, int count, uint32_t typed);

// Item rectangles of the bar: item i spans from the end of item i-1 (0 for
// the first) to that plus widths[i] + 14, from y 0 to height - 1.
struct MenuItemBox {
    int left, top, right, bottom;
};
void ui_compact_menu_layout_boxes(const int widths[UI_COMPACT_MENU_ITEMS], int height,
                                  MenuItemBox boxes[UI_COMPACT_MENU_ITEMS]);

// Item 0..5 whose box contains (x, y) (right and bottom exclusive), or -1.
int ui_compact_menu_box_at(const MenuItemBox boxes[UI_COMPACT_MENU_ITEMS], int x, int y);

// The message-filter hook while a pop-up is open.
enum MenuHookEvent {
    MENU_HOOK_OTHER = 0,
    MENU_HOOK_KEY_LEFT,
    MENU_HOOK_KEY_RIGHT,
    MENU_HOOK_MOUSE_MOVE,   // over the bar
    MENU_HOOK_MOUSE_DOWN,   // left button, over the bar
};
struct MenuHookInput {
    MenuHookEvent event;
    int hot;                     // the open item
    int current_is_top;          // the selected menu is the bar item's own pop-up
    int selected_opens_submenu;  // the selected item of that menu has a sub-menu
    int item_under_cursor;       // for the mouse events: item 0..5 or -1
};
struct MenuHookDecision {
    int swallow;  // 1: the message is not passed on
    int close;    // 1: end the menu
    int next;     // item to open after closing, or -1
};
MenuHookDecision ui_compact_menu_hook_decide(const MenuHookInput* in);
