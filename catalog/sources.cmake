velisk_sources(WIN catalog_pending.cpp)
