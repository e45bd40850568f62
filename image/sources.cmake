velisk_sources(
  PURE image_alloc.cpp image_limits.cpp image_nearest.cpp image_opacity.cpp image_resample.cpp image_rescale.cpp pixel_compose.cpp
       pixel_convert.cpp pixel_view.cpp source_bytes.cpp
  WIN image_blit.cpp image_gdiplus.cpp image_resize.cpp)
