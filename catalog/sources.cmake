velisk_sources(PURE catalog_store.cpp catalog_keywords.cpp catalog_tag_rewrite.cpp catalog_tag_rules.cpp
               WIN catalog.cpp catalog_scan.cpp catalog_tree.cpp catalog_tag_save.cpp catalog_tag_dialog.cpp catalog_tag_list.cpp)
