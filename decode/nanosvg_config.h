// NanoSVG's parser and rasteriser declarations (implementation in
// nanosvg_impl.cpp).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nanosvg.h>
#include <nanosvgrast.h>
