velisk_sources(WIN tamsel_startup.cpp tamsel_window.cpp)
