velisk_sources(
  PURE pdf_rules.cpp pdf_view_rules.cpp supported_extensions.cpp
  WIN pdf_dpi_dialog.cpp pdf_pages.cpp pdf_view.cpp pdf_winrt.cpp)
