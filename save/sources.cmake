# Floor of the encoders: the encoder front ends (libavif with libaom, libwebp;
# both come in through decode/sources.cmake; LodePNG and libdeflate below)
# with their platform-free decisions, and atomic file replacement. The
# save_* files are the saves with their dialogs, a floor above.
velisk_sources(
  PURE atomic_names.cpp encode_formats.cpp encode_options.cpp encode_progress.cpp png_chunk_map.cpp png_optimize.cpp
       png_quantize.cpp png_write.cpp
  WIN atomic_write.cpp encode_avif.cpp encode_library.cpp encode_output.cpp encode_webp.cpp png_image.cpp
      save_dialog.cpp save_image.cpp save_options_dialog.cpp)

# LodePNG writes the PNG trials and the optimiser's rewrites; libdeflate
# compresses the optimiser's IDAT streams. Natively LodePNG is compiled from
# the dependency prefix's source (the Windows build already has it from
# decode/) and libdeflate is the system's.
if(VELISK_NATIVE)
  if(NOT TARGET velisk_lodepng)
    add_library(velisk_lodepng OBJECT ${VELISK_DEPS_PREFIX}/src/lodepng/lodepng.cpp)
    target_include_directories(velisk_lodepng SYSTEM PUBLIC ${VELISK_DEPS_PREFIX}/src/lodepng)
    target_compile_options(velisk_lodepng PRIVATE -w)
  endif()
  find_library(VELISK_LIBDEFLATE deflate REQUIRED)
  find_path(VELISK_LIBDEFLATE_INCLUDE libdeflate.h REQUIRED)
  add_library(velisk_libdeflate UNKNOWN IMPORTED GLOBAL)
  set_target_properties(velisk_libdeflate PROPERTIES IMPORTED_LOCATION ${VELISK_LIBDEFLATE}
                        INTERFACE_INCLUDE_DIRECTORIES ${VELISK_LIBDEFLATE_INCLUDE})
else()
  velisk_import_library(velisk_libdeflate libdeflate.a)
  # The platform-free encoders use LodePNG too: it moves from the Win32
  # library to the platform-free one, which the Win32 library links.
  list(REMOVE_ITEM VELISK_WIN_LIBRARIES velisk_lodepng)
endif()
list(APPEND VELISK_PURE_LIBRARIES velisk_lodepng velisk_libdeflate)
