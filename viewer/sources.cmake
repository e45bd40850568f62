velisk_sources(
  PURE clip_dib.cpp clip_paste_rules.cpp key_router.cpp viewer_sizing.cpp viewer_start_rules.cpp
  WIN viewer_clipboard_copy.cpp viewer_clipboard_paste.cpp viewer_clipboard_read.cpp viewer_loop.cpp viewer_main.cpp
      viewer_menubar.cpp viewer_open.cpp viewer_state.cpp viewer_wnd.cpp)
