# Floor of the encoders: the encoder front ends (libavif with libaom, libwebp;
# both come in through decode/sources.cmake) with their platform-free
# decisions, and atomic file replacement. The save_* files are the saves with
# their dialogs, a floor above.
velisk_sources(
  PURE atomic_names.cpp encode_formats.cpp encode_options.cpp
  WIN atomic_write.cpp encode_avif.cpp encode_library.cpp encode_output.cpp encode_webp.cpp save_dialog.cpp
      save_image.cpp save_options_dialog.cpp)
