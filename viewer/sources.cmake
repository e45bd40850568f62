velisk_sources(
  PURE key_router.cpp viewer_sizing.cpp viewer_start_rules.cpp
  WIN viewer_loop.cpp viewer_main.cpp viewer_menubar.cpp viewer_open.cpp viewer_state.cpp viewer_wnd.cpp)
