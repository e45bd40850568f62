velisk_sources(
  PURE capture_rules.cpp clip_dib.cpp key_router.cpp viewer_commands_keys.cpp viewer_commands_rules.cpp
       viewer_layout_rules.cpp viewer_menus_table.cpp viewer_paint_rules.cpp viewer_selection_rules.cpp
       viewer_sizing.cpp viewer_start_rules.cpp viewer_statusbar_text.cpp viewer_toolbar_table.cpp
       pdf_view_rules.cpp playback_rules.cpp filetype_registration_rules.cpp viewer_about_rules.cpp rename_offer.cpp clip_dragout_rules.cpp
       viewer_info_rules.cpp viewer_external_rules.cpp
  WIN capture.cpp capture_dialog.cpp capture_overlay.cpp clip_dragout.cpp pdf_view.cpp viewer_clipboard_commands.cpp
      viewer_clipboard_copy.cpp viewer_clipboard_paste.cpp
      viewer_clipboard_read.cpp viewer_animation.cpp viewer_fullscreen.cpp viewer_slideshow.cpp
      viewer_commands_edit.cpp viewer_effects_command.cpp viewer_metadata_command.cpp
      viewer_commands.cpp viewer_commands_file.cpp viewer_commands_view.cpp viewer_document.cpp viewer_drawing_command.cpp viewer_hq_render.cpp
      viewer_hq_scale.cpp viewer_layout.cpp viewer_load.cpp viewer_loop.cpp viewer_main.cpp viewer_menubar.cpp
      viewer_menus.cpp viewer_mouse.cpp viewer_open.cpp viewer_paint.cpp viewer_paint_area.cpp
      viewer_paint_backbuffer.cpp viewer_rename_hooks.cpp viewer_fusion_command.cpp viewer_resize_command.cpp viewer_save.cpp viewer_selection.cpp viewer_sniff_open.cpp viewer_state.cpp
      viewer_statusbar.cpp viewer_toolbar.cpp viewer_wnd.cpp viewer_external.cpp viewer_info.cpp
      viewer_about.cpp filetype_registration.cpp viewer_settings_command.cpp viewer_settings_dialog.cpp
      viewer_settings_values.cpp)
