velisk_sources(
  PURE batch_file_name.cpp)
