velisk_sources(
  PURE app_modes.cpp exit_callbacks.cpp
  WIN app_entry.cpp selftest.cpp)
