// Stand-in: the optional codec DLLs (both answer "absent", so HEIC and camera RAW files go to the Windows Imaging Component).
#include "decode/codec_dlls.h"

uint32_t decode_heic_dll_state()
{
    return DECODE_CODEC_ABSENT;
}

int decode_heic_decode_file(const wchar_t*, Gdiplus::GpImage** out)
{
    *out = nullptr;
    return 1;
}

int decode_heic_encode(const uint8_t*, uint32_t, uint32_t, uint32_t, int32_t, void** data, uint64_t* size)
{
    *data = nullptr;
    *size = 0;
    return 1;
}

void decode_heic_free(void*, uint64_t) {}

int decode_load_raw(const wchar_t*, bool, Gdiplus::GpImage** out)
{
    *out = nullptr;
    return 1;
}
