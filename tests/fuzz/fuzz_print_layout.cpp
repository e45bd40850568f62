// The stored print layout is outside input (the registry or a hand-edited
// INI file). Whatever the bytes, what the reader hands on must be a valid
// version-2 record with terminated texts, and it must lay out a page
// without trouble.
#include <cstdlib>

#include "print/print_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    PrintLayout layout;
    bool stored = print_layout_from_bytes(bytes, size, &layout);
    if (stored && size != kPrintLayoutBytes) abort();
    if (!print_layout_validate(layout) || layout.version != 2 || layout.header[255] != 0 ||
        layout.footer[255] != 0 || layout.font.face_name[31] != 0)
        abort();
    PageGeometry g{};
    DeviceCaps caps{300, 300, 2480, 3508, 2386, 3414, 47, 47};
    if (!print_device_metrics_from(caps, &g)) abort();
    print_fill_geometry(layout, 3000, 2000, 300, 300, &g);
    PagePlacement p;
    if (print_compute_layout(g, &p) && !(p.image_width > 0 && p.image_height > 0 && p.content_width > 0)) abort();
    return 0;
}
