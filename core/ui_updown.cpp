/*
 * Creates up-down controls buddied to dialog edit fields, and keeps a table of image lists for
 * push buttons. All three attach functions go through create_updown. It creates the control as a
 * child of the dialog with the dialog's instance, then sets the buddy and after that the 32-bit
 * range. The two range variants read the edit's number before creation and set the position
 * afterwards. The image-list table is filled by ui_set_panel_image_lists and read by index; its
 * handles are never freed here.
 */
#include "core/ui_updown.h"

namespace {

// Null in every slot that was not published.
HIMAGELIST g_panel_image_lists[UI_PANEL_IMAGE_LIST_MAX];

// An unsigned read of "-5" is no number on Windows, but Wine's GetDlgItemInt
// takes it as 4294967291, which would put the up-down at its maximum.
bool has_minus_sign(HWND dialog, int edit_id)
{
    wchar_t text[16] = {};
    // Fifteen characters plus NUL are enough to see the leading sign.
    GetDlgItemTextW(dialog, edit_id, text, 16);
    const wchar_t* p = text;
    // Leading blanks and tabs are skipped, so "  -5" also counts as negative.
    while (*p == L' ' || *p == L'\t')
        ++p;
    return *p == L'-';
}

HWND create_updown(HWND dialog, int edit_id, DWORD styles, int id, int minimum, int maximum)
{
    HWND edit = GetDlgItem(dialog, edit_id);
    if (!edit)
        return nullptr;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE));
    // The zero size is left to UDS_ALIGNRIGHT, which places the control beside its buddy once
    // UDM_SETBUDDY arrives.
    HWND updown = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | styles, 0, 0, 0, 0, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!updown)
        return nullptr;
    SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    // UDM_SETRANGE32 takes the minimum in wParam and the maximum in lParam.
    SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
    return updown;
}

}  // namespace

HWND ui_attach_updown(HWND dialog, int edit_id, int id)
{
    return create_updown(dialog, edit_id, UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, id, -32768, 32767);
}

HWND ui_attach_updown_range(HWND dialog, int edit_id, int minimum, int maximum)
{
    // Read before the up-down exists: with UDS_SETBUDDYINT it rewrites the
    // edit as soon as it gets a buddy.
    BOOL read = FALSE;
    const bool is_signed = minimum < 0;
    // The read is signed only when the range reaches below zero.
    const UINT raw = GetDlgItemInt(dialog, edit_id, &read, is_signed);
    if (!is_signed && read && has_minus_sign(dialog, edit_id))
        read = FALSE;
    // For a signed read, the unsigned return value is reinterpreted as int, so "-20" becomes -20.
    const long long number = is_signed ? static_cast<long long>(static_cast<int>(raw)) : static_cast<long long>(raw);
    // Example, range 0..100: "250" gives 100, while "abc" and "-5" both give 0. Example, range
    // -10..10: "-20" gives -10.
    int position = minimum;
    if (read && number > maximum)
        position = maximum;
    else if (read && number >= minimum)
        position = static_cast<int>(number);
    HWND updown = create_updown(dialog, edit_id,
                                UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_SETBUDDYINT | UDS_HOTTRACK,
                                0, minimum, maximum);
    if (updown)
        SendMessageW(updown, UDM_SETPOS32, 0, position);
    return updown;
}

HWND ui_attach_updown_id(HWND dialog, int edit_id, int id, int minimum, int maximum)
{
    BOOL read = FALSE;
    // GetDlgItemInt returns 0 when the text is no number, so the position then becomes 0.
    const UINT number = GetDlgItemInt(dialog, edit_id, &read, FALSE);
    HWND updown = create_updown(dialog, edit_id, UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_SETBUDDYINT,
                                id, minimum, maximum);
    if (updown)
        SendMessageW(updown, UDM_SETPOS32, 0, static_cast<LPARAM>(static_cast<int>(number)));
    return updown;
}

void ui_set_panel_image_lists(const HIMAGELIST* lists, int count)
{
    // Every slot is rewritten. Slots from count upwards, or all of them when lists is null, become
    // null; for example, count 3 clears slots 3 to 15.
    for (int i = 0; i < UI_PANEL_IMAGE_LIST_MAX; ++i)
        g_panel_image_lists[i] = (lists && i < count) ? lists[i] : nullptr;
}

HIMAGELIST ui_panel_image_list(int index)
{
    if (index < 0 || index >= UI_PANEL_IMAGE_LIST_MAX)
        return nullptr;
    return g_panel_image_lists[index];
}

void ui_button_set_image(HWND dialog, int control, int index)
{
    HIMAGELIST list = ui_panel_image_list(index);
    HWND button = GetDlgItem(dialog, control);
    // Both a missing list and a missing control leave the button untouched.
    if (!list || !button)
        return;
    BUTTON_IMAGELIST image = {};
    image.himl = list;
    image.margin.left = 4;
    image.margin.right = 4;
    image.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
    SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&image));
}
