/*
 * Builds the main window's tool bar from the button table and answers its notifications. Creation
 * fills an image list with one DPI-scaled icon per resource, adds one TBBUTTON per table entry and
 * keeps the image list in g_viewer. Later calls reach the bar through g_viewer.tool_bar and return
 * early while it is null. Tips are fetched on each hover from the table and copied through
 * ui_strcpyn_tr, and this code paints the bar's background itself before erasing.
 */
#include "viewer/viewer_toolbar.h"

#include "core/file_path.h"
#include "core/ui_dpi.h"
#include "core/ui_text.h"
#include "viewer/viewer_external.h"
#include "viewer/viewer_state.h"
#include "viewer/viewer_toolbar_table.h"

namespace {

HIMAGELIST create_image_list(void)
{
    // The icon edge is 24 pixels scaled by the screen DPI, and the same size is used for loading
    // and for the list.
    const int size = ui_scale_by_screen_dpi(24);
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 18, 2);
    if (!list)
        return nullptr;
    // Icons load in resource order, so image index i is resource VIEWER_TOOLBAR_ICON_FIRST + i,
    // which the table's icon field relies on.
    for (int i = 0; i < VIEWER_TOOLBAR_ICON_COUNT; ++i) {
        HICON icon = static_cast<HICON>(
            LoadImageW(g_viewer.instance, MAKEINTRESOURCEW(VIEWER_TOOLBAR_ICON_FIRST + i), IMAGE_ICON, size, size, 0));
        // A missing icon still takes its slot, so later indices stay right.
        if (!icon)
            icon = static_cast<HICON>(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, size, size, LR_SHARED));
        // ImageList_AddIcon copies the icon's images into the list, so the loaded handle is
        // released right after.
        ImageList_AddIcon(list, icon);
        if (icon)
            DestroyIcon(icon);
    }
    return list;
}

}  // namespace

HWND viewer_create_toolbar(HWND main)
{
    // Static, so the path buffer outlives this call; here only the found flag is stored, and it is
    // stored before the bar exists.
    static wchar_t gimp_path[FILE_PATH_CAPACITY];
    g_viewer.gimp_found = viewer_find_gimp(gimp_path);

    // CCS_NOPARENTALIGN and CCS_NORESIZE leave placement to on_size, which moves the bar below the
    // menu bar, so a zero size here is expected.
    HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                               WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_CUSTOMERASE | CCS_NODIVIDER |
                                   CCS_NOPARENTALIGN | CCS_NORESIZE,
                               0, 0, 0, 0, main, nullptr, g_viewer.instance, nullptr);
    if (!bar)
        return nullptr;
    // TB_BUTTONSTRUCTSIZE must precede TB_ADDBUTTONSW so that the control reads the TBBUTTON
    // layout correctly.
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    const LRESULT extended = SendMessageW(bar, TB_GETEXTENDEDSTYLE, 0, 0);
    // The existing extended styles are kept and HIDECLIPPEDBUTTONS is added, so a button that does
    // not fit is hidden instead of drawn cut; viewer_toolbar_height sizes the bar so that none is.
    SendMessageW(bar, TB_SETEXTENDEDSTYLE, 0, extended | TBSTYLE_EX_HIDECLIPPEDBUTTONS);

    g_viewer.tool_bar_images = create_image_list();
    SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(g_viewer.tool_bar_images));
    const int bitmap = ui_scale_by_screen_dpi(24), button = ui_scale_by_screen_dpi(30);
    SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(bitmap, bitmap));
    SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELPARAM(button, button));

    TBBUTTON buttons[VIEWER_TOOLBAR_ENTRY_COUNT] = {};
    for (int i = 0; i < VIEWER_TOOLBAR_ENTRY_COUNT; ++i) {
        const ViewerToolbarButton& b = g_viewer_toolbar_buttons[i];
        // A negative icon marks a separator: only its style is set, and the rest stays zero from
        // the initialiser.
        if (b.icon < 0) {
            buttons[i].fsStyle = BTNS_SEP;
            continue;
        }
        buttons[i].iBitmap = b.icon;
        buttons[i].idCommand = b.command;
        buttons[i].fsState = b.enabled ? TBSTATE_ENABLED : 0;
        buttons[i].fsStyle = BTNS_BUTTON;
        // -1 means no text label; the buttons show tips through TBN_GETINFOTIPW instead.
        buttons[i].iString = -1;
    }
    SendMessageW(bar, TB_ADDBUTTONSW, VIEWER_TOOLBAR_ENTRY_COUNT, reinterpret_cast<LPARAM>(buttons));
    return bar;
}

void viewer_toolbar_enable(int command, int enabled)
{
    if (!g_viewer.tool_bar)
        return;
    // The state is queried first, and TB_ENABLEBUTTON is sent only on a real change, so repeated
    // command-state updates send no redundant messages.
    const int now = SendMessageW(g_viewer.tool_bar, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0) != 0;
    if (now != (enabled != 0))
        SendMessageW(g_viewer.tool_bar, TB_ENABLEBUTTON, static_cast<WPARAM>(command), MAKELPARAM(enabled != 0, 0));
}

int viewer_toolbar_height(void)
{
    int height = ui_scale_by_screen_dpi(30);
    RECT first;
    // TB_GETITEMRECT of button 0 is in tool-bar coordinates; its bottom replaces the 30 scaled
    // pixels only when larger, for example 33 over 30.
    if (g_viewer.tool_bar &&
        SendMessageW(g_viewer.tool_bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) && first.bottom > height)
        height = first.bottom;
    return height;
}

int viewer_toolbar_on_notify(const NMHDR* header, LRESULT* result)
{
    if (!g_viewer.tool_bar || header->hwndFrom != g_viewer.tool_bar)
        return 0;
    if (header->code == TBN_GETINFOTIPW) {
        const NMTBGETINFOTIPW* tip = reinterpret_cast<const NMTBGETINFOTIPW*>(header);
        // With no buffer nothing is copied, but the notification still counts as handled with
        // result 0.
        if (tip->pszText && tip->cchTextMax > 0)
            ui_strcpyn_tr(tip->pszText, viewer_toolbar_tip(tip->iItem, g_viewer.slideshow_running), tip->cchTextMax);
        *result = 0;
        return 1;
    }
    if (header->code == NM_CUSTOMDRAW) {
        const NMCUSTOMDRAW* draw = reinterpret_cast<const NMCUSTOMDRAW*>(header);
        // Only the pre-erase stage is taken over here; every other stage gets the control's
        // default drawing.
        if (draw->dwDrawStage != CDDS_PREERASE) {
            *result = CDRF_DODEFAULT;
            return 1;
        }
        RECT client;
        GetClientRect(g_viewer.tool_bar, &client);
        FillRect(draw->hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
        *result = CDRF_SKIPDEFAULT;
        return 1;
    }
    return 0;
}
