// qoi.h as this system builds it: no file functions, buffers from the checked
// image allocator (release them with image_free).
#pragma once

#include "image/image_alloc.h"

#define QOI_NO_STDIO
#define QOI_MALLOC(sz) image_alloc_array(static_cast<uint64_t>(sz), 1)
#define QOI_FREE(p) image_free(p)
#include <qoi.h>
