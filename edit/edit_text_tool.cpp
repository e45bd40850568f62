// The text tool: dialog 213 and the rendering of its text as the movable
// element of the drawing layer. Values typed into the dialog are kept for
// the next use within the process once a text was drawn.
#include "edit/edit_text_tool.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cwchar>
#include <new>

#include "core/ui_frame.h"
#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "core/ui_updown.h"
#include "edit/edit_draw.h"
#include "edit/edit_draw_pixels.h"
#include "edit/edit_draw_state.h"
#include "edit/edit_paint_panel.h"
#include "edit/edit_text_render.h"
#include "resources/resource_ids.h"
#include "viewer/viewer_state.h"

namespace {

// Dialog values remembered between uses. They are copied into each new TextRequest and overwritten
// from it only after a text was committed. An empty face name marks the first use, which
// edit_text_tool_run fills in. The text colour is not kept here: it comes from the drawing
// foreground and goes back to it.
struct TextToolSettings {
    wchar_t text[kEditTextCapacity] = {};
    LOGFONTW font = {};
    int alignment = 0;
    bool shadow = true;
    int offset_x = 2, offset_y = 2;
    uint32_t blur = 4;
    uint32_t shadow_colour = 0xFF000000u;
};

// Process-wide; edit_text_tool_reset_settings restores the defaults above.
TextToolSettings g_text;
// When set, choose_font calls it in place of ChooseFontW with the same prepared CHOOSEFONTW. The
// context is passed through unchanged.
EditFontHook g_font_hook = nullptr;
void* g_font_hook_context = nullptr;

// Drops the alpha byte: 0xFF336699 gives RGB(0x33, 0x66, 0x99).
COLORREF to_colorref(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

void show_font_line(HWND dialog, const TextRequest& r)
{
    wchar_t line[160];
    // lfHeight may be negative or positive, and the line shows its magnitude either way, so -24
    // reads "24 Pixel".
    const long height = r.font.lfHeight < 0 ? -static_cast<long>(r.font.lfHeight) : r.font.lfHeight;
    ui_snformat_tr(line, 160, L"%s, %ld Pixel", r.font.lfFaceName, height);
    SetDlgItemTextW(dialog, IDC_TEXT_FONT_LINE, line);
}

void show_shadow_colour(HWND dialog, const TextRequest& r)
{
    wchar_t text[96];
    // Only the RGB part is shown; the default 0xFF000000 shows as #000000.
    ui_snformat_tr(text, 96, L"Schattenfarbe #%06X", r.shadow_colour & 0xFFFFFFu);
    SetDlgItemTextW(dialog, IDC_TEXT_SHADOW_COLOUR, text);
}

void init_dialog(HWND dialog, TextRequest* r)
{
    // Stored first, so that WM_COMMAND handling in the dialog procedure finds the request. Until
    // then the user data reads zero and commands are ignored.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
    // One less than the capacity leaves room for the terminator that on_ok's GetDlgItemTextW
    // writes into the same buffer.
    SendDlgItemMessageW(dialog, IDC_TEXT_EDIT, EM_LIMITTEXT, kEditTextCapacity - 1, 0);
    SetDlgItemTextW(dialog, IDC_TEXT_EDIT, r->text);
    show_font_line(dialog, *r);
    const wchar_t* const aligns[3] = {L"Links", L"Mitte", L"Rechts"};
    for (const wchar_t* text : aligns)
        ui_send_dlg_item_msg_tr(dialog, IDC_TEXT_ALIGN, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The strings were added in index order, so alignment 0..2 selects Links, Mitte, Rechts.
    SendDlgItemMessageW(dialog, IDC_TEXT_ALIGN, CB_SETCURSEL, static_cast<WPARAM>(r->alignment), 0);
    CheckDlgButton(dialog, IDC_TEXT_SHADOW, r->shadow ? BST_CHECKED : BST_UNCHECKED);
    show_shadow_colour(dialog, *r);
    // Signed values pass through UINT with bSigned TRUE, so -5 shows as "-5".
    SetDlgItemInt(dialog, IDC_TEXT_OFFSET_X, static_cast<UINT>(r->offset_x), TRUE);
    SetDlgItemInt(dialog, IDC_TEXT_OFFSET_Y, static_cast<UINT>(r->offset_y), TRUE);
    SetDlgItemInt(dialog, IDC_TEXT_BLUR, r->blur, FALSE);
    // Four characters fit "-100"; two fit the blur maximum "20".
    SendDlgItemMessageW(dialog, IDC_TEXT_OFFSET_X, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessageW(dialog, IDC_TEXT_OFFSET_Y, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessageW(dialog, IDC_TEXT_BLUR, EM_LIMITTEXT, 2, 0);
    ui_attach_updown_range(dialog, IDC_TEXT_OFFSET_X, -100, 100);
    ui_attach_updown_range(dialog, IDC_TEXT_OFFSET_Y, -100, 100);
    ui_attach_updown_range(dialog, IDC_TEXT_BLUR, 0, 20);
    ui_button_set_image(dialog, IDC_TEXT_FONT, 8);
    ui_button_set_image(dialog, IDC_TEXT_SHADOW_COLOUR, 10);
}

void choose_font(HWND dialog, TextRequest* r)
{
    // Edited on a copy, so a cancelled font dialog leaves r untouched.
    LOGFONTW font = r->font;
    CHOOSEFONTW choose = {};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = dialog;
    choose.lpLogFont = &font;
    choose.rgbColors = r->colour;
    // CF_EFFECTS makes the dialog offer the text colour, seeded from and read back through
    // rgbColors. CF_LIMITSIZE holds the size to nSizeMin..nSizeMax.
    choose.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE;
    choose.nSizeMin = 1;
    choose.nSizeMax = 1000;
    const BOOL ok = g_font_hook ? g_font_hook(g_font_hook_context, &choose) : ChooseFontW(&choose);
    if (!ok)
        return;
    r->font = font;
    r->colour = choose.rgbColors;
    show_font_line(dialog, *r);
}

// A signed field within minimum..maximum, or the message and the focus.
bool read_field(HWND dialog, int id, int minimum, int maximum, const wchar_t* message, int* out)
{
    BOOL read = FALSE;
    // Parsed as signed only when the range allows negatives.
    const int value = static_cast<int>(GetDlgItemInt(dialog, id, &read, minimum < 0));
    wchar_t text[8] = {};
    GetDlgItemTextW(dialog, id, text, 8);
    // For a field whose range starts at 0, any minus sign in its first seven characters makes the
    // value unreadable, whatever the unsigned parse returned.
    if (read && minimum >= 0 && std::wcschr(text, L'-'))
        read = FALSE;
    // Example: blur "25" parses but exceeds 20, so the warning shows and the focus moves to that
    // field.
    if (read && value >= minimum && value <= maximum) {
        *out = value;
        return true;
    }
    ui_message_box_tr(dialog, message, L"Schattentext", MB_OK | MB_ICONWARNING);
    SetFocus(GetDlgItem(dialog, id));
    return false;
}

void on_ok(HWND dialog, TextRequest* r)
{
    int x = 0, y = 0, blur = 0;
    // X, Y and blur are checked in that order, and the first failure stops the check. Nothing in r
    // changes until all three pass, and the dialog stays open.
    if (!read_field(dialog, IDC_TEXT_OFFSET_X, -100, 100, L"Der X-Versatz muss zwischen −100 und 100 Pixel liegen.",
                    &x) ||
        !read_field(dialog, IDC_TEXT_OFFSET_Y, -100, 100, L"Der Y-Versatz muss zwischen −100 und 100 Pixel liegen.",
                    &y) ||
        !read_field(dialog, IDC_TEXT_BLUR, 0, 20, L"Die Unschärfe muss zwischen 0 und 20 Pixel liegen.", &blur))
        return;
    r->offset_x = x;
    r->offset_y = y;
    r->blur = static_cast<uint32_t>(blur);
    r->shadow = IsDlgButtonChecked(dialog, IDC_TEXT_SHADOW) == BST_CHECKED;
    GetDlgItemTextW(dialog, IDC_TEXT_EDIT, r->text, kEditTextCapacity);
    const LRESULT align = SendDlgItemMessageW(dialog, IDC_TEXT_ALIGN, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; that, or anything above 2, falls
    // back to left.
    r->alignment = align >= 0 && align <= 2 ? static_cast<int>(align) : 0;
    // An empty text ends as cancel, so the caller renders nothing and keeps the remembered values.
    EndDialog(dialog, r->text[0] ? IDOK : IDCANCEL);
}

// Shared failure path: the preview is dropped before the drawing error is reported.
void fail(void)
{
    edit_draw_discard_preview();
    edit_draw_error();
}

}  // namespace

INT_PTR CALLBACK edit_text_shadow_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null until WM_INITDIALOG stores the request; any command before that returns FALSE.
    TextRequest* r = reinterpret_cast<TextRequest*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    switch (message) {
    // lparam is the TextRequest that edit_text_tool_run passed to ui_modal_dialog_box.
    case WM_INITDIALOG: init_dialog(dialog, reinterpret_cast<TextRequest*>(lparam)); return TRUE;
    case WM_COMMAND:
        if (!r)
            return FALSE;
        switch (LOWORD(wparam)) {
        case IDC_TEXT_FONT: choose_font(dialog, r); return TRUE;
        case IDC_TEXT_SHADOW_COLOUR:
            // edit_choose_colour edits shadow_colour in place; the label is refreshed only when it
            // reports a choice.
            if (edit_choose_colour(dialog, &r->shadow_colour))
                show_shadow_colour(dialog, *r);
            return TRUE;
        // on_ok may keep the dialog open after a bad field; the command still counts as handled.
        case IDOK: on_ok(dialog, r); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

void edit_choose_font_set_hook(EditFontHook hook, void* context)
{
    g_font_hook = hook;
    g_font_hook_context = context;
}

// Value-initialization restores every member default, including the empty face name that triggers
// the first-use font.
void edit_text_tool_reset_settings(void) { g_text = TextToolSettings{}; }

void edit_text_tool_run(Gdiplus::GpImage* image, uint32_t width, uint32_t height, POINT pixel)
{
    DrawToolState& s = edit_draw_state();
    // The request holds an 8192-unit text buffer, so it lives on the heap; every exit below
    // deletes it.
    TextRequest* r = new (std::nothrow) TextRequest{};
    if (!r) {
        edit_draw_error();
        return;
    }
    // First use: a 24-pixel normal-weight Segoe UI.
    if (!g_text.font.lfFaceName[0]) {
        g_text.font.lfHeight = -24;
        g_text.font.lfWeight = FW_NORMAL;
        wcscpy_s(g_text.font.lfFaceName, LF_FACESIZE, L"Segoe UI");
    }
    wcscpy_s(r->text, kEditTextCapacity, g_text.text);
    r->font = g_text.font;
    // The text colour starts from the current drawing foreground each time.
    r->colour = to_colorref(s.foreground);
    r->alignment = g_text.alignment;
    r->shadow = g_text.shadow;
    r->offset_x = g_text.offset_x;
    r->offset_y = g_text.offset_y;
    r->blur = g_text.blur;
    r->shadow_colour = g_text.shadow_colour;

    const INT_PTR answer = ui_modal_dialog_box(g_viewer.instance, MAKEINTRESOURCEW(IDD_TEXT_SHADOW),
                                               g_viewer.main_window, edit_text_shadow_dlg_proc,
                                               reinterpret_cast<LPARAM>(r));
    // Cancel and an empty text both land here with nothing changed.
    if (answer != IDOK) {
        delete r;
        return;
    }
    TextLayer layer;
    // Both working-pixel steps must succeed before any rendering is tried. GDI+ goes first except
    // under Wine, and GDI runs whenever that attempt returns false.
    bool ok = edit_cache_working_pixels(image, width, height) && edit_working_copy_create(image, width, height, true);
    // Wine's GDI+ draws text poorly; its GDI text is the better picture.
    ok = ok && ((!ui_is_wine() && edit_text_render(*r, EDIT_TEXT_GDIPLUS, pixel, &layer)) ||
                edit_text_render(*r, EDIT_TEXT_GDI, pixel, &layer));
    // The result stays failed unless the layer was installed and committed.
    int result = EDIT_DRAW_FAILED;
    if (ok) {
        edit_draw_free_points();
        // The drawing state takes over the rendered pixels and the layer's position, marked as
        // placed.
        s.layer = layer.pixels;
        s.layer_width = layer.width;
        s.layer_height = layer.height;
        s.layer_x = layer.x;
        s.layer_y = layer.y;
        s.layer_mode = 0;
        s.layer_placed = true;
        result = edit_commit_working_pixels();
    }
    // Only EDIT_DRAW_FAILED counts as failure; any other commit result goes on to remember the
    // values.
    if (result == EDIT_DRAW_FAILED) {
        delete r;
        fail();
        return;
    }
    // The values are remembered only once a text was committed.
    wcscpy_s(g_text.text, kEditTextCapacity, r->text);
    g_text.font = r->font;
    g_text.alignment = r->alignment;
    g_text.shadow = r->shadow;
    g_text.offset_x = r->offset_x;
    g_text.offset_y = r->offset_y;
    g_text.blur = r->blur;
    g_text.shadow_colour = r->shadow_colour;
    // The colour chosen in the font dialog becomes the new foreground, and the panel swatches are
    // redrawn.
    s.foreground = edit_colorref_to_argb(r->colour);
    edit_panel_show_colours();
    // Set only when the commit reported an actual change.
    s.changed = result == EDIT_DRAW_CHANGED;
    delete r;
}
