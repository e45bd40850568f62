velisk_sources(PURE catalog_store.cpp catalog_keywords.cpp WIN catalog.cpp catalog_pending.cpp catalog_scan.cpp catalog_tree.cpp)
