velisk_sources(
  PURE decode_bytes.cpp ico_format.cpp pdf_rules.cpp pdf_view_rules.cpp psd_indexed.cpp qoi_header.cpp
       supported_extensions.cpp svg_size.cpp
       xcf_composite.cpp xcf_decode.cpp xcf_properties.cpp xcf_samples.cpp xcf_tiles.cpp xcf_zlib.cpp
  WIN pdf_dpi_dialog.cpp pdf_pages.cpp pdf_view.cpp pdf_winrt.cpp)

# zlib inflates XCF tiles (only xcf_zlib.cpp includes it). Natively the
# system's zlib; for Windows the static library of the dependency prefix.
if(VELISK_NATIVE)
  find_package(ZLIB REQUIRED)
  list(APPEND VELISK_PURE_LIBRARIES ZLIB::ZLIB)
else()
  velisk_import_library(velisk_zlib libz.a)
  list(APPEND VELISK_PURE_LIBRARIES velisk_zlib)
endif()
