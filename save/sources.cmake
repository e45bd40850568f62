velisk_sources(
  PURE encode_formats.cpp
  WIN encode_save_dialog.cpp encode_save_options_dialog.cpp)
