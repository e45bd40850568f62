velisk_sources(
  PURE supported_extensions.cpp)
