// The tag editor (dialog 481) and the virtual album editor (dialog 480):
// one name at a time added to or removed from every selected file, the work
// done by the tag-save thread (catalog/catalog_tag_save.h). The tag editor
// shows tags as chips in two flowing lists ("Velisk.TagFlow15" windows):
// the tags the selection carries, and all tags filtered by a search text.
// Blue chips are carried by every selected file, yellow ones by some.
#pragma once
#include <windows.h>

#include <cstdint>

#include "catalog/catalog_tag_rules.h"
#include "catalog/catalog_tag_save.h"

struct TagEditor;

// One tag of kind 0 with the number of selected files carrying it.
struct TagRecord {
    uint32_t tag;
    uint32_t carrying;
    wchar_t name[256];
};

struct TagChip {
    ChipRect rect;  // in content coordinates (before scrolling)
    int record;     // index into the editor's records
};

struct TagChipList {
    TagEditor* owner;
    HWND window;
    HWND tooltip;
    int current;  // 1: "Aktuell verwendete Tags"
    TagChip* chips;
    int count;
    int scroll;
    int content_height;
    int focused;
    int hot;
    int wheel_rest;
    wchar_t tip[640];
};

struct TagEditor {
    TagSaveJob job;  // paths, count and album mode filled by the opener
    HWND dialog;
    HWND list_box;
    HWND combo;
    HFONT font;
    wchar_t search[256];
    TagRecord* records;  // sorted by name (catalog_compare_tag_names)
    uint32_t record_count;
    TagChipList lists[2];  // 0 current, 1 all
    int saving;
    int close_requested;
};

// Procedure of both dialogs; the creation parameter is the TagEditor.
INT_PTR CALLBACK catalog_tag_editor_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Refills the album list, the combo box and (tag mode) the records and both
// chip lists, keeping each list's focused chip by tag; clears the combo text.
void catalog_fill_tag_list(HWND dialog, TagEditor* editor);
// Lays out the chips of one list and updates its header.
void catalog_tag_list_build(TagChipList* list, bool reset_scroll);
LRESULT CALLBACK catalog_tag_list_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Registers the chip list class once; false when it cannot.
bool catalog_tag_list_register(HINSTANCE instance);
// Toggles the focused chip's tag for all selected files.
void catalog_tag_list_activate(TagChipList* list);
void catalog_tag_list_update_scroll(TagChipList* list, int position);
void catalog_tag_list_clear_hover(TagChipList* list);
void catalog_tag_list_resize(TagChipList* list);
void catalog_editor_layout(TagEditor* editor);
void catalog_editor_enable(TagEditor* editor, bool enable);
int catalog_compare_tag_names(const void* a, const void* b);
// Layout units (1/16 of the pixel height of 8 vertical dialog units).
int catalog_dlu_to_pixels(const TagEditor* editor, int units);
// The chip's text: the name, with "  (n/m)" when the counts show.
void catalog_tag_chip_text(const TagEditor* editor, const TagRecord* record, wchar_t* text, int capacity);
