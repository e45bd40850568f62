velisk_sources(
  PURE folder_file_list.cpp
  WIN folder_position.cpp thumbs_browser_pending.cpp)
