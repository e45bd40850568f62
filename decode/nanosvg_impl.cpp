// The one translation unit that holds NanoSVG's parser and rasteriser.
#define NANOSVG_IMPLEMENTATION
#define NANOSVGRAST_IMPLEMENTATION
#include "decode/nanosvg_config.h"
