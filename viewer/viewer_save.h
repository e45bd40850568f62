// Saving the shown image: the commands Save (current folder and type) and
// Save as, and all pages of a PDF document as one tall image.
#pragma once
#include <windows.h>

// Command handler of Save (save_in_place 1, command 1038) and Save as (0,
// command 1001): the save dialog, the file let go by every image that holds
// it, and the save itself; failures end in an error box and keep the old
// file. Nothing happens without a shown image.
void encode_save_shown_image(int save_in_place);

// The whole-document save of a shown PDF: every page at the PDF resolution,
// stacked into one image, saved where the save dialog says.
void viewer_save_whole_pdf(HWND window, int save_in_place);
