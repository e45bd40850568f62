velisk_sources(
  PURE batch_convert_rules.cpp batch_file_name.cpp batch_rename_plan.cpp batch_rename_rules.cpp
  WIN batch_browser.cpp batch_convert.cpp batch_convert_dialog.cpp batch_dialog.cpp batch_rename_dialog.cpp
      batch_rename_files.cpp batch_single.cpp)
