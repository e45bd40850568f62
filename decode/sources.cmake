velisk_sources(
  PURE animation_rules.cpp codec_rules.cpp decode_bytes.cpp exif_orientation.cpp gif_frames.cpp header_guard.cpp ico_format.cpp
       load_messages.cpp
       pdf_rules.cpp png_chunks.cpp png_pixels.cpp psd_indexed.cpp qoi_header.cpp sniff.cpp
       supported_extensions.cpp svg_size.cpp
       xcf_composite.cpp xcf_decode.cpp xcf_properties.cpp xcf_samples.cpp xcf_tiles.cpp xcf_zlib.cpp
  WIN codec_dlls.cpp decode_avif.cpp decode_bitmaps.cpp decode_by_extension.cpp decode_chain.cpp
      decode_file.cpp decode_icons.cpp decode_orient.cpp decode_output.cpp decode_png.cpp
      decode_webp.cpp decode_whole_file.cpp decode_wic.cpp decode_wic_frame.cpp decode_xcf.cpp
      nanosvg_impl.cpp pdf_dpi_dialog.cpp pdf_pages.cpp pdf_winrt.cpp qoi_impl.cpp stb_image_impl.cpp)

# zlib inflates XCF tiles (only xcf_zlib.cpp includes it). Natively the
# system's zlib; for Windows the static library of the dependency prefix.
if(VELISK_NATIVE)
  find_package(ZLIB REQUIRED)
  list(APPEND VELISK_PURE_LIBRARIES ZLIB::ZLIB)
else()
  velisk_import_library(velisk_zlib libz.a)
  list(APPEND VELISK_PURE_LIBRARIES velisk_zlib)
endif()

if(NOT VELISK_NATIVE)
  # stb_image, qoi.h and NanoSVG are header-only libraries from the
  # dependency prefix. Their headers come in as system headers; the three
  # translation units that hold their implementations are compiled without
  # our warnings, which are meant for our own code.
  get_filename_component(_decode_dir ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
  set(_decode_third_party_users decode_bitmaps.cpp decode_by_extension.cpp)
  set(_decode_third_party_impl nanosvg_impl.cpp qoi_impl.cpp stb_image_impl.cpp)
  foreach(_f ${_decode_third_party_users})
    set_source_files_properties(${_decode_dir}/${_f} PROPERTIES
      COMPILE_OPTIONS "-isystem;${VELISK_DEPS_PREFIX}/include")
  endforeach()
  foreach(_f ${_decode_third_party_impl})
    set_source_files_properties(${_decode_dir}/${_f} PROPERTIES
      COMPILE_OPTIONS "-isystem;${VELISK_DEPS_PREFIX}/include;-w")
  endforeach()
endif()

# LodePNG (compiled here from the dependency prefix's source), libavif with
# dav1d, and libwebp with its demuxer. Each imported library names what it
# needs after it, so the static link order is right wherever they are used.
if(NOT VELISK_NATIVE)
  add_library(velisk_lodepng OBJECT ${VELISK_DEPS_PREFIX}/src/lodepng/lodepng.cpp)
  target_include_directories(velisk_lodepng PUBLIC ${VELISK_DEPS_PREFIX}/src/lodepng)
  target_compile_options(velisk_lodepng PRIVATE -w)

  velisk_import_library(velisk_sharpyuv libsharpyuv.a)
  velisk_import_library(velisk_yuv libyuv.a)
  velisk_import_library(velisk_aom libaom.a)
  velisk_import_library(velisk_dav1d libdav1d.a)
  velisk_import_library(velisk_avif libavif.a)
  set_property(TARGET velisk_avif PROPERTY INTERFACE_LINK_LIBRARIES velisk_dav1d velisk_aom velisk_yuv velisk_sharpyuv)
  velisk_import_library(velisk_webp libwebp.a)
  set_property(TARGET velisk_webp PROPERTY INTERFACE_LINK_LIBRARIES velisk_sharpyuv)
  velisk_import_library(velisk_webpdemux libwebpdemux.a)
  set_property(TARGET velisk_webpdemux PROPERTY INTERFACE_LINK_LIBRARIES velisk_webp)
  velisk_import_library(velisk_webpmux libwebpmux.a)
  set_property(TARGET velisk_webpmux PROPERTY INTERFACE_LINK_LIBRARIES velisk_webp)

  list(APPEND VELISK_WIN_LIBRARIES velisk_lodepng velisk_avif velisk_webpdemux velisk_webpmux velisk_webp)
endif()

# The SHA-256 digests (64 lower-case hexadecimal characters) of the optional
# codec DLLs this build accepts. Empty by default: we ship no codec DLL, so a
# build without them rejects every codec DLL it finds.
set(VELISK_HEIC_SHA256_PLAIN "" CACHE STRING "SHA-256 of VLHEIC_1.23.7.dll")
set(VELISK_HEIC_SHA256_PACKED "" CACHE STRING "SHA-256 of VLHEIC_1.23.7.upx.dll")
set(VELISK_RAW_SHA256_A "" CACHE STRING "An accepted SHA-256 of the RAW codec DLL")
set(VELISK_RAW_SHA256_B "" CACHE STRING "The other accepted SHA-256 of the RAW codec DLL")
if(NOT VELISK_NATIVE)
  get_filename_component(_decode_dir ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
  set_source_files_properties(${_decode_dir}/codec_dlls.cpp PROPERTIES COMPILE_DEFINITIONS
    "VELISK_HEIC_SHA256_PLAIN=\"${VELISK_HEIC_SHA256_PLAIN}\";VELISK_HEIC_SHA256_PACKED=\"${VELISK_HEIC_SHA256_PACKED}\";VELISK_RAW_SHA256_A=\"${VELISK_RAW_SHA256_A}\";VELISK_RAW_SHA256_B=\"${VELISK_RAW_SHA256_B}\"")
endif()
