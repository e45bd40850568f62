velisk_sources(PURE catalog_store.cpp WIN catalog.cpp catalog_pending.cpp)
