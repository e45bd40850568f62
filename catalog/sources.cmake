velisk_sources(PURE catalog_store.cpp WIN catalog_pending.cpp)
