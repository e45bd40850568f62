// Until the codec DLL loader is part of the build, both codecs answer
// "absent", so HEIC and camera RAW files go to the Windows Imaging Component.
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

int decode_load_raw(const wchar_t*, bool, Gdiplus::GpImage** out)
{
    *out = nullptr;
    return 1;
}
