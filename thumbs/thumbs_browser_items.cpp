// Finished thumbnails into the browser's items, and drawing them: in normal
// mode the image list holds them; in the compact and 256-colour modes each
// item keeps a device-independent copy that the list's custom draw centres
// in the icon rectangle.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "core/ui_text.h"
#include "image/image_alloc.h"
#include "thumbs/thumbcache_load.h"
#include "thumbs/thumbs_browser_state.h"
#include "thumbs/thumbs_grid.h"

namespace {

// The copy: BITMAPINFOHEADER, 256 colour-table entries, top-down rows.
constexpr size_t kDibHeader = kThumbCopyHeader;

// Copies a bitmap of 1 to 200 pixels each way into one block: header, colour table, then rows. It
// returns null for a size outside that range, a failed allocation or a short GetDIBits. The block
// is released with std::free, as the caller and the failure path below do.
uint8_t* copy_bitmap(HBITMAP bitmap)
{
    BITMAP info = {};
    if (!GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth < 1 || info.bmWidth > 200 || info.bmHeight < 1 ||
        info.bmHeight > 200)
        return nullptr;
    // Bitmaps of 8 bits or fewer become 8-bit copies with a colour table; deeper ones become
    // 32-bit.
    const int bits = info.bmBitsPixel <= 8 ? 8 : 32;
    // Rows are padded to 4 bytes: a width of 101 at 8 bits gives (808 + 31) / 32 * 4 = 104 bytes.
    const size_t stride = ((static_cast<size_t>(info.bmWidth) * bits + 31) / 32) * 4;
    uint8_t* dib = static_cast<uint8_t*>(image_alloc_array(kDibHeader + stride * info.bmHeight, 1));
    if (!dib)
        return nullptr;
    // Zeroing the whole header area also clears the colour table and leaves biSizeImage and
    // biClrUsed at zero.
    std::memset(dib, 0, kDibHeader);
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(dib);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = info.bmWidth;
    // A negative height asks GetDIBits for top-down rows; draw_copy reads the height back as
    // -biHeight.
    header->biHeight = -info.bmHeight;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = BI_RGB;
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), dib + kDibHeader,
                               reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // A partial copy is discarded rather than kept with missing rows.
    if (rows != info.bmHeight) {
        std::free(dib);
        return nullptr;
    }
    return dib;
}

// LVM_GETITEMRECT takes the kind of rectangle in left, so only the icon part is redrawn, without
// erasing.
void invalidate_icon(ThumbBrowser* b, int32_t position)
{
    RECT icon = {};
    icon.left = LVIR_ICON;
    if (SendMessageW(b->list, LVM_GETITEMRECT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&icon)))
        InvalidateRect(b->list, &icon, FALSE);
}

// Draws a film-strip placeholder centred on (x, y): an 84 by 60 frame, two rows of sprocket holes,
// a play triangle and a translated caption below. The holes start at x - 36 and step by 14 (x -
// 36, -22, -8, 6, 20, 34), giving six per row.
void draw_no_preview(HDC dc, int x, int y)
{
    HBRUSH frame = CreateSolidBrush(RGB(96, 96, 96));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
    HGDIOBJ old_brush = SelectObject(dc, frame);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    Rectangle(dc, x - 42, y - 38, x + 42, y + 22);
    HBRUSH hole = CreateSolidBrush(RGB(192, 192, 192));
    for (int hx = x - 36; hx <= x + 37; hx += 14) {
        const RECT top = {hx, y - 33, hx + 7, y - 27}, bottom = {hx, y + 11, hx + 7, y + 17};
        FillRect(dc, &top, hole);
        FillRect(dc, &bottom, hole);
    }
    DeleteObject(hole);
    HBRUSH light = CreateSolidBrush(RGB(210, 210, 210));
    HPEN light_pen = CreatePen(PS_SOLID, 1, RGB(210, 210, 210));
    SelectObject(dc, light);
    SelectObject(dc, light_pen);
    const POINT triangle[3] = {{x - 9, y - 18}, {x - 9, y + 3}, {x + 10, y - 7}};
    Polygon(dc, triangle, 3);
    // The previous brush and pen are selected back before the created ones are deleted.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(light);
    DeleteObject(light_pen);
    DeleteObject(frame);
    DeleteObject(pen);
    RECT text = {x - 100, y + 32, x + 100, y + 52};
    // The background mode and text colour of the list's DC are restored after the caption.
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, ui_tr(L"Keine Vorschau"), -1, &text, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, colour);
    SetBkMode(dc, mode);
}

// Through the drawing cache; directly from the copy when that fails.
void draw_copy(ThumbDrawCache* cache, HDC dc, const RECT* icon, const uint8_t* dib)
{
    // Centres the copy in the icon rectangle: a 96-wide icon and an 80-wide copy give x = left +
    // 8.
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    const int width = header->biWidth, height = -header->biHeight;
    const int x = icon->left + (icon->right - icon->left - width) / 2;
    const int y = icon->top + (icon->bottom - icon->top - height) / 2;
    if (thumbs_draw_cache_blit(cache, dc, x, y, dib))
        return;
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), dib + kDibHeader, reinterpret_cast<const BITMAPINFO*>(dib),
                      DIB_RGB_COLORS);
}

}  // namespace

// Takes ownership of bitmap. Every path that receives a non-null bitmap deletes it, including an
// index out of range.
void thumbs_set_item_thumbnail(ThumbBrowser* b, int32_t index, HBITMAP bitmap)
{
    if (!thumbs_index_in_range(b, index)) {
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    ThumbItem* item = &b->session.items[index];
    if (item->video) {
        if (!thumbs_current_settings().show_videos) {
            if (bitmap)
                DeleteObject(bitmap);
            return;
        }
        // A video records whether it got a preview. Lists of up to THUMBS_GRID_ABOVE items set
        // place_pending; in larger lists a video without a preview sets rebuild_pending instead.
        item->preview_state = bitmap ? 1 : -1;
        if (b->session.item_count <= THUMBS_GRID_ABOVE)
            b->fill.place_pending = 1;
        if (!bitmap) {
            if (b->session.item_count > THUMBS_GRID_ABOVE)
                b->rebuild_pending = 1;
            return;
        }
    } else if (!bitmap) {
        return;
    }
    // In the compact and 256-colour modes the new copy replaces the item's old one. The old copy
    // is dropped from the draw cache before it is freed, and a failed copy leaves the old one in
    // place.
    if (b->colour_mode != THUMBS_COLOUR_NORMAL) {
        uint8_t* dib = copy_bitmap(bitmap);
        DeleteObject(bitmap);
        if (!dib)
            return;
        thumbs_draw_cache_forget(&b->draw_cache, item->dib);
        std::free(item->dib);
        item->dib = dib;
        // A negative list_position means the item is not in the list, so there is nothing to
        // redraw.
        if (item->list_position >= 0)
            invalidate_icon(b, item->list_position);
        return;
    }
    // In normal mode the image list takes the image and the bitmap is deleted either way. A failed
    // add leaves image_index unchanged.
    const int image = b->images ? ImageList_Add(b->images, bitmap, nullptr) : -1;
    DeleteObject(bitmap);
    if (image < 0)
        return;
    item->image_index = image;
    if (item->list_position >= 0) {
        LVITEMW it = {};
        it.mask = LVIF_IMAGE;
        it.iItem = item->list_position;
        it.iImage = image;
        SendMessageW(b->list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    }
}

LRESULT thumbs_list_custom_draw(ThumbBrowser* b, NMLVCUSTOMDRAW* draw)
{
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        RECT client, meet;
        GetClientRect(b->list, &client);
        // A non-empty item rectangle outside the client area is skipped. An empty one still goes
        // to the default paint.
        if (!IntersectRect(&meet, &client, &draw->nmcd.rc) && !IsRectEmpty(&draw->nmcd.rc))
            return CDRF_SKIPDEFAULT;
        return CDRF_NOTIFYPOSTPAINT;
    }
    case CDDS_ITEMPOSTPAINT: {
        const int32_t position = static_cast<int32_t>(draw->nmcd.dwItemSpec);
        // order[position] is the item shown at that place, both while a scan
        // is taken and after a rebuild.
        const int32_t shown = static_cast<int32_t>(SendMessageW(b->list, LVM_GETITEMCOUNT, 0, 0));
        const ThumbItem* item = nullptr;
        // Any mismatch between the list's count, item_count, order and the item range leaves the
        // default drawing.
        if (b->session.order && position >= 0 && position < shown && position < b->session.item_count &&
            thumbs_index_in_range(b, b->session.order[position]))
            item = &b->session.items[b->session.order[position]];
        if (!item)
            return CDRF_DODEFAULT;
        RECT icon = {};
        icon.left = LVIR_ICON;
        if (!SendMessageW(b->list, LVM_GETITEMRECT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&icon)))
            return CDRF_DODEFAULT;
        // The placeholder is drawn for a video without a preview in every colour mode. Copies are
        // drawn only outside normal mode, where the image list paints instead.
        if (item->video && item->preview_state < 0)
            draw_no_preview(draw->nmcd.hdc, (icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
        else if (item->dib && b->colour_mode != THUMBS_COLOUR_NORMAL)
            draw_copy(&b->draw_cache, draw->nmcd.hdc, &icon, item->dib);
        return CDRF_DODEFAULT;
    }
    default: return CDRF_DODEFAULT;
    }
}
