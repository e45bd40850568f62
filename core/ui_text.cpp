/*
 * Passes the user-visible text argument of each wrapped Windows call through ui_tr and forwards
 * everything else unchanged. ui_tr decides by the pointer alone. Small values, and pointers
 * outside read-only memory of a loaded image, come back as given; only the rest go to
 * ui_tr_lookup. The list-view and tool-tip messages translate a copy of the caller's structure, so
 * the caller's structure is not written. ui_list_add_columns builds its columns and sends them
 * through the same message path.
 */
#include "core/ui_text.h"

#include <commctrl.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "core/text_format.h"
#include "core/ui_modal.h"

const wchar_t* ui_tr(const wchar_t* text)
{
    // Null and values up to 0xFFFF, such as MAKEINTRESOURCE ordinals, are returned without being
    // dereferenced or queried.
    if (reinterpret_cast<std::uintptr_t>(text) <= 0xFFFF)
        return text;
    // Literals sit in the read-only sections of the executable image; stack,
    // heap and writable data never do. One query decides.
    MEMORY_BASIC_INFORMATION info;
    // A failed or short query gives no region information, so the text stays as it is.
    if (VirtualQuery(text, &info, sizeof info) != sizeof info)
        return text;
    // Only image pages that are read-only or execute-read qualify; writable or copy-on-write image
    // data, the heap and the stack all fail this test.
    if (info.Type != MEM_IMAGE || (info.Protect & (PAGE_READONLY | PAGE_EXECUTE_READ)) == 0)
        return text;
    return ui_tr_lookup(text);
}

BOOL ui_append_menu_tr(HMENU menu, UINT flags, UINT_PTR id, const wchar_t* text)
{
    return AppendMenuW(menu, flags, id, ui_tr(text));
}

wchar_t* ui_strcpy_tr(wchar_t* target, const wchar_t* source) { return lstrcpyW(target, ui_tr(source)); }

wchar_t* ui_strcpyn_tr(wchar_t* target, const wchar_t* source, int count)
{
    return lstrcpynW(target, ui_tr(source), count);
}

HWND ui_create_window_tr(DWORD ex_style, const wchar_t* class_name, const wchar_t* text, DWORD style,
                         int x, int y, int width, int height, HWND parent, HMENU menu,
                         HINSTANCE instance, void* param)
{
    return CreateWindowExW(ex_style, class_name, ui_tr(text), style, x, y, width, height, parent, menu,
                           instance, param);
}

int ui_message_box_tr(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    return ui_modal_message_box(owner, ui_tr(text), ui_tr(caption), type);
}

int ui_format_tr(wchar_t* buffer, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // The buffer is taken to hold kUiFormatMax characters, whatever its real size.
    int result = text_vformat(buffer, kUiFormatMax, ui_tr(format), args);
    va_end(args);
    // Like wvsprintfW: a text that does not fit is cut, and the count of
    // what was stored is the result.
    if (result < 0 && buffer && buffer[0])
        result = static_cast<int>(wcslen(buffer));
    return result;
}

int ui_snformat_tr(wchar_t* buffer, std::size_t count, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // Unlike ui_format_tr, a cut text keeps text_vformat's -1.
    const int result = text_vformat(buffer, count, ui_tr(format), args);
    va_end(args);
    return result;
}

BOOL ui_set_dlg_item_text_tr(HWND dialog, int id, const wchar_t* text)
{
    return SetDlgItemTextW(dialog, id, ui_tr(text));
}

BOOL ui_set_window_text_tr(HWND window, const wchar_t* text) { return SetWindowTextW(window, ui_tr(text)); }

namespace {

// Tool-tip callers may pass the older, shorter TTTOOLINFOW (cbSize tells);
// copy only what the caller owns.
LRESULT send_tool_info(HWND window, UINT message, WPARAM wparam, const TTTOOLINFOW* tool)
{
    // Byte offset just past lpszText; a caller whose cbSize ends before this has no text field
    // that could be replaced.
    const std::size_t text_end = offsetof(TTTOOLINFOW, lpszText) + sizeof tool->lpszText;
    std::size_t size = tool->cbSize;
    if (size < text_end)
        return SendMessageW(window, message, wparam, reinterpret_cast<LPARAM>(tool));
    // A cbSize larger than this build's structure is clamped, so memcpy never writes past the
    // local copy.
    if (size > sizeof(TTTOOLINFOW))
        size = sizeof(TTTOOLINFOW);
    TTTOOLINFOW copy;
    // Fields beyond the caller's cbSize stay zero. cbSize itself is copied unchanged, so the
    // control reads the same layout the caller sent.
    std::memset(&copy, 0, sizeof copy);
    std::memcpy(&copy, tool, size);
    copy.lpszText = const_cast<wchar_t*>(ui_tr(copy.lpszText));
    return SendMessageW(window, message, wparam, reinterpret_cast<LPARAM>(&copy));
}

}  // namespace

LRESULT ui_send_message_tr(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SETTEXT:
    case SB_SETTEXTW:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
        // For these messages lParam is the string pointer itself, so the translated pointer simply
        // replaces it.
        return SendMessageW(window, message, wparam,
                            reinterpret_cast<LPARAM>(ui_tr(reinterpret_cast<const wchar_t*>(lparam))));
    case LVM_SETITEMW:
    case LVM_INSERTITEMW:
    case LVM_SETITEMTEXTW: {
        // A null structure pointer falls through to the plain SendMessageW below.
        if (!lparam)
            break;
        LVITEMW copy = *reinterpret_cast<const LVITEMW*>(lparam);
        // LVM_SETITEMTEXTW always uses pszText; the other two messages only do so when LVIF_TEXT
        // is set.
        if (message == LVM_SETITEMTEXTW || (copy.mask & LVIF_TEXT))
            copy.pszText = const_cast<wchar_t*>(ui_tr(copy.pszText));
        return SendMessageW(window, message, wparam, reinterpret_cast<LPARAM>(&copy));
    }
    case LVM_SETCOLUMNW:
    case LVM_INSERTCOLUMNW: {
        if (!lparam)
            break;
        LVCOLUMNW copy = *reinterpret_cast<const LVCOLUMNW*>(lparam);
        if (copy.mask & LVCF_TEXT)
            copy.pszText = const_cast<wchar_t*>(ui_tr(copy.pszText));
        return SendMessageW(window, message, wparam, reinterpret_cast<LPARAM>(&copy));
    }
    case TTM_ADDTOOLW:
    case TTM_UPDATETIPTEXTW:
        if (!lparam)
            break;
        return send_tool_info(window, message, wparam, reinterpret_cast<const TTTOOLINFOW*>(lparam));
    default:
        break;
    }
    return SendMessageW(window, message, wparam, lparam);
}

LRESULT ui_send_dlg_item_msg_tr(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam)
{
    return ui_send_message_tr(GetDlgItem(dialog, id), message, wparam, lparam);
}

void ui_list_add_columns(HWND list, const wchar_t* const* titles, const int* widths, int count)
{
    // titles and widths must each hold count entries. Column i is inserted at position i with
    // sub-item i, so count 3 gives columns 0, 1 and 2 in order; a count of zero or less inserts
    // nothing.
    for (int i = 0; i < count; ++i) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<wchar_t*>(titles[i]);
        column.cx = widths[i];
        column.iSubItem = i;
        ui_send_message_tr(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}
