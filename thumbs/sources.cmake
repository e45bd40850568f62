velisk_sources(
  PURE folder_file_list.cpp recstore.cpp thumbcache_exif.cpp thumbcache_reduce.cpp thumbcache_rules.cpp
       thumbcache_sizes.cpp thumbs_grid_rules.cpp thumbs_hover_rules.cpp thumbs_scan_rules.cpp thumbs_title.cpp
  WIN folder_position.cpp recstore_file_win.cpp thumbcache.cpp
      thumbcache_bitmap.cpp thumbcache_commands.cpp thumbcache_load.cpp thumbcache_source.cpp thumbcache_stream.cpp thumbs_browser.cpp
      thumbs_browser_items.cpp thumbs_browser_list.cpp thumbs_browser_menu.cpp thumbs_draw_cache.cpp thumbs_grid.cpp thumbs_hover.cpp thumbs_hover_load.cpp
      thumbs_list_fill.cpp thumbs_pool.cpp thumbs_scan.cpp thumbs_scan_session.cpp thumbs_search_edit.cpp)
