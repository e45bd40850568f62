velisk_sources(
  PURE edit_settings_rules.cpp
  WIN edit_settings.cpp)
