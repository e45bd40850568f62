velisk_sources(
  PURE cancel_flag.cpp settings_catalog.cpp settings_ini_codec.cpp settings_ini_section.cpp text_format.cpp text_table.cpp
  WIN settings_keys.cpp settings_path_fallback.cpp settings_paths.cpp settings_portable.cpp settings_values.cpp
      system_library.cpp ui_dpi.cpp ui_modal.cpp ui_retranslate.cpp ui_text.cpp ui_wait_dialog.cpp
      ui_window_identity.cpp)
