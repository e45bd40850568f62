/*
 * Keeps up to 256 device-dependent bitmaps, found by the address of each item's device-independent
 * copy, so that repeated paints only blit. thumbs_draw_cache_blit asks thumbs_draw_cache_bitmap
 * for the bitmap. That function returns the cached one or converts the copy into a free or least
 * recently used entry. The blit then goes through one memory DC, made on first need. Forget and
 * reset release entries before their copies are freed.
 */
#include "thumbs/thumbs_draw_cache.h"

namespace {

// Zeroing the entry marks it free: its copy becomes null and its use value 0.
void free_entry(ThumbDrawEntry* entry)
{
    // The memory DC never keeps an entry's bitmap selected (the blit puts
    // its own back), so it can be deleted here.
    if (entry->bitmap)
        DeleteObject(entry->bitmap);
    *entry = ThumbDrawEntry{};
}

}  // namespace

HBITMAP thumbs_draw_cache_bitmap(ThumbDrawCache* cache, HDC target, const uint8_t* copy)
{
    if (!copy)
        return nullptr;
    // Every lookup, hit or miss, advances the counter, so a larger used value always means a later
    // use.
    const uint64_t now = ++cache->counter;
    ThumbDrawEntry* oldest = &cache->entries[0];
    for (ThumbDrawEntry& entry : cache->entries) {
        if (entry.copy == copy) {
            entry.used = now;
            return entry.bitmap;
        }
        // The first free entry becomes the one to replace and stays so, since no later entry
        // displaces a free one. With all 256 entries in use, the smallest used value wins: used
        // values 5, 3 and 9 pick the entry with 3.
        if (!entry.copy) {
            if (oldest->copy)
                oldest = &entry;
        } else if (oldest->copy && entry.used < oldest->used) {
            oldest = &entry;
        }
    }
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(copy);
    HBITMAP bitmap = CreateDIBitmap(target, header, CBM_INIT, copy + kThumbCopyHeader,
                                    reinterpret_cast<const BITMAPINFO*>(copy), DIB_RGB_COLORS);
    // A failed conversion leaves every entry as it was; only the counter has moved.
    if (!bitmap)
        return nullptr;
    free_entry(oldest);
    *oldest = ThumbDrawEntry{copy, bitmap, now};
    return bitmap;
}

bool thumbs_draw_cache_blit(ThumbDrawCache* cache, HDC target, int x, int y, const uint8_t* copy)
{
    HBITMAP bitmap = thumbs_draw_cache_bitmap(cache, target, copy);
    if (!bitmap)
        return false;
    if (!cache->dc && !(cache->dc = CreateCompatibleDC(target)))
        return false;
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(copy);
    HGDIOBJ old = SelectObject(cache->dc, bitmap);
    // If the select fails, the bitmap stays cached for the next call and the caller draws the copy
    // itself.
    if (!old || old == HGDI_ERROR)
        return false;
    // Copies are top-down, so biHeight is negative and its negation is the row count: -96 gives 96
    // rows.
    const BOOL drawn = BitBlt(target, x, y, header->biWidth, -header->biHeight, cache->dc, 0, 0, SRCCOPY);
    SelectObject(cache->dc, old);
    return drawn != FALSE;
}

void thumbs_draw_cache_forget(ThumbDrawCache* cache, const uint8_t* copy)
{
    if (!copy)
        return;
    for (ThumbDrawEntry& entry : cache->entries)
        if (entry.copy == copy)
            free_entry(&entry);
}

void thumbs_draw_cache_reset(ThumbDrawCache* cache)
{
    for (ThumbDrawEntry& entry : cache->entries)
        free_entry(&entry);
    if (cache->dc)
        DeleteDC(cache->dc);
    cache->dc = nullptr;
    // Every entry is free at this point, so no old used value can outrank new ones after the
    // restart from 0.
    cache->counter = 0;
}
