velisk_sources(
  PURE atomic_names.cpp
  WIN atomic_write.cpp)
