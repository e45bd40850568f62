// stb_image as this system builds it. Include this, not stb_image.h, so that
// the declarations and the implementation (stb_image_impl.cpp) agree.
//
// Only the loaders the system uses are built in; JPEG, PNG, GIF and BMP have
// decoders of their own. Sides above 32768 are refused by stb_image itself
// before it sizes any buffer.
#pragma once

#define STBI_ONLY_PSD
#define STBI_ONLY_PIC
#define STBI_ONLY_PNM
#define STBI_ONLY_HDR
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 32768
#include <stb/stb_image.h>
