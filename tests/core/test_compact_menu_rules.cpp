// The compact menu bar's decisions: cycling, mnemonics, layout and the
// message-filter hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ui_compact_menu_rules.h"

namespace {

std::vector<uint32_t> u32(const std::u32string& s) { return std::vector<uint32_t>(s.begin(), s.end()); }

TEST(CompactMenuRules, CyclingWrapsAtBothEnds)
{
    EXPECT_EQ(ui_compact_menu_cycle(0, -1), 5);  // Left on the first item
    EXPECT_EQ(ui_compact_menu_cycle(5, 1), 0);   // Right on the last
    EXPECT_EQ(ui_compact_menu_cycle(3, -1), 2);
    EXPECT_EQ(ui_compact_menu_cycle(3, 1), 4);
    EXPECT_EQ(ui_compact_menu_cycle(-1, 1), 0);
    EXPECT_EQ(ui_compact_menu_cycle(-1, -1), 4);
}

TEST(CompactMenuRules, MnemonicOfAText)
{
    const struct {
        std::u32string text;
        uint32_t expected;
    } rows[] = {
        {U"&Datei", 'D'},
        {U"B&earbeiten", 'E'},
        {U"Bild && Ton &Extras", 'E'},  // a doubled ampersand is a literal one
        {U"&&Nur", 0},
        {U"Ende&", 0},
        {U"a&b&c", 'B'},                // only the first mnemonic counts
        {U"&\u00e4ndern", 0xC4},        // upper-cased: a-umlaut
        {U"Ohne", 0},
        {U"", 0},
    };
    for (const auto& r : rows) {
        const std::vector<uint32_t> text = u32(r.text);
        EXPECT_EQ(ui_menu_text_mnemonic(text.data(), text.size()), r.expected);
    }
    EXPECT_EQ(ui_menu_text_mnemonic(nullptr, 5), 0u);
    // The length limits the read even without a terminator.
    const uint32_t cut[] = {'A', '&', 'B'};
    EXPECT_EQ(ui_menu_text_mnemonic(cut, 2), 0u);
}

TEST(CompactMenuRules, FindMnemonicOverTheItems)
{
    const std::vector<uint32_t> texts[] = {u32(U"&Datei &Extra"), u32(U"&Bearbeiten"), u32(U"&Ansicht"),
                                           u32(U"&Extras"),       u32(U"E&xtra2"),     {}};
    const uint32_t* ptrs[6];
    size_t lengths[6];
    for (int i = 0; i < 6; ++i) {
        ptrs[i] = texts[i].empty() ? nullptr : texts[i].data();
        lengths[i] = texts[i].size();
    }
    EXPECT_EQ(ui_menu_find_mnemonic(ptrs, lengths, 6, 'd'), 0);
    EXPECT_EQ(ui_menu_find_mnemonic(ptrs, lengths, 6, 'E'), 3);  // item 0's second '&' is not searched
    EXPECT_EQ(ui_menu_find_mnemonic(ptrs, lengths, 6, 'x'), 4);
    EXPECT_EQ(ui_menu_find_mnemonic(ptrs, lengths, 6, 'q'), -1);
    EXPECT_EQ(ui_menu_find_mnemonic(ptrs, lengths, 6, 0), -1);
}

TEST(CompactMenuRules, LayoutAndHitTest)
{
    const int widths[6] = {30, 40, 0, 10, 20, 5};
    MenuItemBox boxes[6];
    ui_compact_menu_layout_boxes(widths, 19, boxes);
    const int lefts[6] = {0, 44, 98, 112, 136, 170};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(boxes[i].left, lefts[i]);
        EXPECT_EQ(boxes[i].right, lefts[i] + widths[i] + 14);
        EXPECT_EQ(boxes[i].top, 0);
        EXPECT_EQ(boxes[i].bottom, 18);
    }
    EXPECT_EQ(ui_compact_menu_box_at(boxes, 0, 0), 0);
    EXPECT_EQ(ui_compact_menu_box_at(boxes, 43, 17), 0);
    EXPECT_EQ(ui_compact_menu_box_at(boxes, 44, 5), 1);
    EXPECT_EQ(ui_compact_menu_box_at(boxes, 188, 5), 5);
    EXPECT_EQ(ui_compact_menu_box_at(boxes, 189, 5), -1);
    EXPECT_EQ(ui_compact_menu_box_at(boxes, 10, 18), -1);
    EXPECT_EQ(ui_compact_menu_box_at(boxes, -1, 5), -1);
}

TEST(CompactMenuRules, HookDecisions)
{
    const struct {
        MenuHookInput in;
        MenuHookDecision expected;
    } rows[] = {
        {{MENU_HOOK_KEY_LEFT, 0, 1, 0, -1}, {1, 1, 5}},    // Left on the first item opens the sixth
        {{MENU_HOOK_KEY_RIGHT, 5, 1, 0, -1}, {1, 1, 0}},   // Right on the sixth opens the first
        {{MENU_HOOK_KEY_RIGHT, 2, 1, 1, -1}, {0, 0, -1}},  // a sub-menu item opens its sub-menu
        {{MENU_HOOK_KEY_LEFT, 2, 0, 0, -1}, {0, 0, -1}},   // inside a sub-menu Left closes that one
        {{MENU_HOOK_KEY_RIGHT, 2, 0, 0, -1}, {0, 0, -1}},
        {{MENU_HOOK_MOUSE_MOVE, 2, 1, 0, 4}, {1, 1, 4}},   // moving over another item switches
        {{MENU_HOOK_MOUSE_MOVE, 2, 1, 0, 2}, {0, 0, -1}},
        {{MENU_HOOK_MOUSE_MOVE, 2, 1, 0, -1}, {0, 0, -1}},
        {{MENU_HOOK_MOUSE_DOWN, 2, 1, 0, 2}, {1, 1, -1}},  // a click on the open item closes it
        {{MENU_HOOK_MOUSE_DOWN, 2, 0, 0, 1}, {1, 1, 1}},
        {{MENU_HOOK_OTHER, 2, 1, 0, -1}, {0, 0, -1}},
    };
    for (const auto& r : rows) {
        const MenuHookDecision d = ui_compact_menu_hook_decide(&r.in);
        EXPECT_EQ(d.swallow, r.expected.swallow) << r.in.event << " hot " << r.in.hot;
        EXPECT_EQ(d.close, r.expected.close) << r.in.event << " hot " << r.in.hot;
        EXPECT_EQ(d.next, r.expected.next) << r.in.event << " hot " << r.in.hot;
    }
}

}  // namespace
