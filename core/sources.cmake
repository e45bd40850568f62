velisk_sources(
  PURE cancel_flag.cpp drive_entry.cpp file_path.cpp file_storage_desc.cpp settings_catalog.cpp
       settings_ini_codec.cpp settings_ini_section.cpp settings_program_rules.cpp text_chars.cpp text_format.cpp text_number.cpp text_table.cpp
       text_utf8.cpp ui_compact_menu_rules.cpp ui_frame_rules.cpp ui_pixel_font.cpp ui_place_rules.cpp
  WIN file_drive_names.cpp file_io.cpp settings_keys.cpp settings_paths.cpp settings_portable.cpp
      process_start.cpp settings_values.cpp system_library.cpp text_win.cpp ui_compact_menu.cpp ui_dialog_fields.cpp
      ui_dpi.cpp ui_draw.cpp ui_file_dialog.cpp ui_frame.cpp ui_frame_paint.cpp ui_modal.cpp ui_retranslate.cpp ui_shell_link.cpp ui_text.cpp
      ui_updown.cpp ui_wait_dialog.cpp ui_window_identity.cpp ui_window_place.cpp)
