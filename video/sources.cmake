velisk_sources(
  PURE video_extension.cpp video_time.cpp video_ffplay_status.cpp video_tool_rules.cpp
  WIN video_frame_grab_pending.cpp video_preview_child_pending.cpp video_window_pending.cpp)
