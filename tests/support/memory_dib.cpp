/*
 * Gives painting tests a memory DC with a 32-bit DIB section selected into it, every pixel set to
 * `fill`, whose bits are then read directly; at and same_pixels compare only the low 24 colour
 * bits.
 */
#include "tests/support/memory_dib.h"

#include "image/image_blit.h"

MemoryDib::MemoryDib(int width, int height, uint32_t fill) : width_(width), height_(height)
{
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    // Without a DC no DIB is made, so bits_ stays null and ok() reports false.
    dib_ = dc_ ? image_create_dib32(width, height, &bits) : nullptr;
    if (dib_) {
        bits_ = static_cast<uint32_t*>(bits);
        old_ = SelectObject(dc_, dib_);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
            bits_[i] = fill;
    }
}

MemoryDib::~MemoryDib()
{
    // The original bitmap goes back into the DC first, because a DIB still selected into a DC
    // cannot be deleted.
    if (old_)
        SelectObject(dc_, old_);
    if (dib_)
        DeleteObject(dib_);
    if (dc_)
        DeleteDC(dc_);
}

uint32_t MemoryDib::at(int x, int y) const
{
    // GDI may batch drawing calls; flushing first makes the bits hold everything drawn so far.
    GdiFlush();
    return bits_[static_cast<size_t>(y) * width_ + x] & 0x00FFFFFF;
}

bool MemoryDib::same_pixels(const MemoryDib& other) const
{
    GdiFlush();
    if (width_ != other.width_ || height_ != other.height_)
        return false;
    for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i)
        if ((bits_[i] & 0x00FFFFFF) != (other.bits_[i] & 0x00FFFFFF))
            return false;
    return true;
}
