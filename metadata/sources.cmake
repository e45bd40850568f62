velisk_sources(
  PURE meta_blocks.cpp meta_container.cpp meta_exif.cpp meta_exif_thumb.cpp meta_jpeg_edit.cpp meta_list.cpp meta_report.cpp meta_xmp.cpp meta_xml_text.cpp
  WIN meta_dialog.cpp meta_edit_dialog.cpp meta_read_job.cpp meta_thumb_dialog.cpp)
