// The one translation unit that holds the QOI decoder. Its buffers come from
// the checked image allocator, so callers release them with image_free.
#define QOI_IMPLEMENTATION
#include "decode/qoi_config.h"
