velisk_sources(
  PURE batch_file_name.cpp
  WIN batch_browser_pending.cpp)
