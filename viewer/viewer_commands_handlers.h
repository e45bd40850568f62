// The command handlers behind the table in viewer_commands.cpp; each gets
// the main window and its command id.
#pragma once
#include <windows.h>

void viewer_cmd_open(HWND window, int id);
void viewer_cmd_reopen(HWND window, int id);
void viewer_cmd_save(HWND window, int id);  // Save and Save as
void viewer_cmd_print(HWND window, int id);  // the print dialog for the shown image or its selection
// All pages of the shown PDF document through the print dialog.
void viewer_print_whole_pdf(HWND window);
void viewer_cmd_exit(HWND window, int id);
void viewer_cmd_tamsel(HWND window, int id);  // Tamsel for the shown file
void viewer_cmd_info(HWND window, int id);
void viewer_cmd_zoom(HWND window, int id);
void viewer_cmd_step_file(HWND window, int id);
void viewer_cmd_step_page(HWND window, int id);
void viewer_cmd_clear_display(HWND window, int id);
void viewer_cmd_empty_clipboard(HWND window, int id);
void viewer_cmd_language(HWND window, int id);
void viewer_cmd_pdf_dpi(HWND window, int id);
void viewer_cmd_resize(HWND window, int id);
void viewer_cmd_effects(HWND window, int id);  // the effects dialog
void viewer_cmd_drawing(HWND window, int id);  // open or close the drawing panel
void viewer_cmd_capture(HWND window, int id);  // screen capture dialog
void viewer_cmd_metadata(HWND window, int id);  // the metadata dialog
void viewer_cmd_full_screen(HWND window, int id);
void viewer_cmd_slideshow(HWND window, int id);
void viewer_cmd_about(HWND window, int id);  // viewer/viewer_about.cpp
void viewer_cmd_undo_redo(HWND window, int id);
void viewer_cmd_crop(HWND window, int id);
void viewer_cmd_cut(HWND window, int id);
void viewer_cmd_rotate(HWND window, int id);       // left and right
void viewer_cmd_auto_adjust(HWND window, int id);  // the three automatic corrections
void viewer_cmd_copy(HWND window, int id);
void viewer_cmd_paste(HWND window, int id);  // paste and the four paste-beside sides
void viewer_cmd_fusion(HWND window, int id);  // exposure fusion
void viewer_cmd_settings(HWND window, int id);  // 1030 and 1090: the settings dialog
void viewer_cmd_thumbnails(HWND window, int id);  // opens or activates the thumbnail browser
