velisk_sources(
  WIN settings.cpp system_library.cpp ui_dpi.cpp ui_modal.cpp ui_text.cpp ui_window_identity.cpp)
