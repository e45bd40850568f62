velisk_sources(
  PURE atomic_names.cpp encode_formats.cpp
  WIN atomic_write.cpp encode_save_dialog.cpp encode_save_options_dialog.cpp)
