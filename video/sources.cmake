velisk_sources(
  PURE video_extension.cpp
  WIN video_preview_child_pending.cpp video_window_pending.cpp)
