velisk_sources(
  PURE diag_ring.cpp diag_text.cpp diag_names.cpp diag_report_text.cpp
  WIN diag_session.cpp diag_report_file.cpp diag_monitor.cpp diag_crash_report.cpp)
