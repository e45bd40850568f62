velisk_sources(
  PURE tamsel_languages.cpp
  WIN tamsel_launch.cpp tamsel_main.cpp tamsel_startup.cpp tamsel_window_pending.cpp)
