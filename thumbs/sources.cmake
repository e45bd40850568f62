velisk_sources(
  PURE folder_file_list.cpp recstore.cpp thumbcache_rules.cpp thumbs_grid_rules.cpp thumbs_scan_rules.cpp thumbs_title.cpp
  WIN folder_position.cpp recstore_file_win.cpp thumbcache.cpp thumbs_browser_pending.cpp thumbs_grid.cpp thumbs_scan.cpp thumbs_search_edit.cpp thumbs_list_fill.cpp thumbs_scan_session.cpp thumbs_pool.cpp)
