// The main window's menu as data: six pop-ups in bar order with their items,
// and the language item that follows them. Texts are German program
// literals; the translating wrappers show them in the current language.
#pragma once

#include <cstdint>

enum : uint32_t {
    VMI_GRAYED = 1,     // created greyed; the command-state rules enable it
    VMI_SEPARATOR = 2,  // a separator line (id and text unused)
};

struct ViewerMenuItem {
    int id;
    const wchar_t* text;
    uint32_t flags;
    // A sub-menu (text is its title, id unused) when `sub` is set.
    const ViewerMenuItem* sub;
    int sub_count;
};

struct ViewerMenuPopup {
    const wchar_t* title;
    const ViewerMenuItem* items;
    int count;
};

enum { VIEWER_MENU_POPUP_COUNT = 6 };

// The six pop-ups: File, Edit, Image, Options, View, Help.
extern const ViewerMenuPopup g_viewer_menu_popups[VIEWER_MENU_POPUP_COUNT];

// The owner-drawn, right-justified language item after the pop-ups.
extern const wchar_t* const g_viewer_menu_language_text;
