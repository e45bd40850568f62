# Printing, index sheets and the multi-page PDF and TIFF export. The PDF
# writer is platform-free (zlib comes in through decode/sources.cmake).
velisk_sources(
  PURE pdf_writer.cpp print_layout.cpp)
