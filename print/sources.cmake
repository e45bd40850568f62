# Printing, index sheets and the multi-page PDF and TIFF export. The PDF
# writer, the layout computation and the index-sheet geometry are
# platform-free (zlib comes in through decode/sources.cmake).
velisk_sources(
  PURE index_geometry.cpp pdf_writer.cpp print_job_rules.cpp print_layout.cpp
  WIN index_options_dialog.cpp index_sheet.cpp print_calls.cpp print_dialog.cpp print_export.cpp print_job.cpp print_layout_store.cpp
      print_preview.cpp print_printer.cpp print_selection.cpp print_session.cpp)
