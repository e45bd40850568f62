# The encoder front ends (libavif with libaom, libwebp; both come in through
# decode/sources.cmake) and their platform-free decisions.
velisk_sources(
  PURE encode_options.cpp
  WIN encode_avif.cpp encode_output.cpp encode_webp.cpp)
