# The encoder front ends (libavif with libaom, libwebp; both come in through
# decode/sources.cmake) with their platform-free decisions, atomic file
# replacement, and the saves with their dialogs.
velisk_sources(
  PURE atomic_names.cpp encode_formats.cpp encode_options.cpp
  WIN atomic_write.cpp encode_avif.cpp encode_library.cpp encode_output.cpp encode_save.cpp encode_save_dialog.cpp
      encode_save_options_dialog.cpp encode_webp.cpp)
