velisk_sources(
  PURE tamsel_languages.cpp
  WIN tamsel_main.cpp tamsel_startup.cpp tamsel_window_pending.cpp)
