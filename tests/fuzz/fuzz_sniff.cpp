// libFuzzer target of content sniffing. Besides the sanitizers it checks
// that a recognised type is one of the six and that the mode of a
// recognised ICO is always the icon mode.
#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "decode/sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t n = size < DECODE_SNIFF_BYTES ? size : DECODE_SNIFF_BYTES;
    const wchar_t* type = decode_sniff_extension(size ? data : nullptr, n);
    if (type) {
        static const wchar_t* const kTypes[] = {L".png", L".jpg", L".gif", L".bmp", L".webp", L".ico"};
        bool known = false;
        for (const wchar_t* t : kTypes)
            known = known || std::wcscmp(t, type) == 0;
        if (!known)
            std::abort();
        const int mode = decode_load_mode(type, L"C:\\x\\file.pdf");
        if ((std::wcscmp(type, L".ico") == 0) != (mode == DECODE_MODE_ICO) || mode == DECODE_MODE_PDF)
            std::abort();
    }
    return 0;
}
