velisk_sources(WIN diag_pending.cpp)
