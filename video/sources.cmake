velisk_sources(
  PURE video_extension.cpp video_time.cpp video_ffplay_status.cpp video_tool_rules.cpp video_positions_rules.cpp
       video_frame_rules.cpp
  WIN video_tools.cpp video_mf.cpp video_window.cpp video_controls.cpp video_ffplay.cpp video_tool_search.cpp video_settings_page.cpp
      video_positions.cpp video_frame_grab.cpp video_preview_child.cpp)
