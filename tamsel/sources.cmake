velisk_sources(WIN tamsel_main.cpp tamsel_startup.cpp tamsel_window_pending.cpp)
