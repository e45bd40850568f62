velisk_sources(
  PURE encode_formats.cpp)
