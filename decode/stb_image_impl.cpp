// The one translation unit that holds stb_image (see stb_image_config.h).
#define STB_IMAGE_IMPLEMENTATION
#include "decode/stb_image_config.h"
