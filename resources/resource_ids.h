// Ids of icon and dialog resources and of the dialogs' controls, shared by
// the resource script and the code. Each dialog has a block: the dialog id,
// then its control ids. Only plain #defines: windres reads this file too.
#ifndef VELISK_RESOURCE_IDS_H
#define VELISK_RESOURCE_IDS_H

// Program icons. The viewer's has the lowest id, so the shell shows it for
// Velisk.exe.
#define IDI_VIEWER 101
#define IDI_TAMSEL 102
#define IDI_VIDEO 103

// Wait dialog. Its button is IDCANCEL (2).
#define IDD_WAIT 209
#define IDC_WAIT_TEXT 3800

// PDF resolution dialog. OK is IDOK (1), Cancel IDCANCEL (2).
#define IDD_PDF_DPI 212
#define IDC_PDF_DPI_LABEL 3820
#define IDC_PDF_DPI_EDIT 3821
#define IDC_PDF_DPI_SPIN 3822
#define IDC_PDF_DPI_NOTE 3823

// Slideshow dialog. Start is its own button (3503); IDOK starts as well,
// Cancel is IDCANCEL (2).
#define IDD_SLIDESHOW 205
#define IDC_SLIDESHOW_FOLDER 3500
#define IDC_SLIDESHOW_BROWSE 3501
#define IDC_SLIDESHOW_INTERVAL 3502
#define IDC_SLIDESHOW_START 3503
#define IDC_SLIDESHOW_FOLDER_LABEL 3504
#define IDC_SLIDESHOW_EVERY_LABEL 3505
#define IDC_SLIDESHOW_SECONDS_LABEL 3506
#define IDC_SLIDESHOW_NOTE 3507

// Save options (WebP, AVIF, HEIC). Save is IDOK (1), Cancel IDCANCEL (2).
#define IDD_SAVE_OPTIONS 211
#define IDC_SAVE_OPTIONS_QUALITY 3820
#define IDC_SAVE_OPTIONS_LOSSLESS 3821
#define IDC_SAVE_OPTIONS_QUALITY_LABEL 3822
#define IDC_SAVE_OPTIONS_NOTE 3823

// Resize dialog. OK ("Übernehmen") is IDOK (1), Cancel IDCANCEL (2). The
// three up-downs are created by the dialog.
#define IDD_RESIZE 214
#define IDC_RESIZE_CURRENT 4000
#define IDC_RESIZE_MODE 4001
#define IDC_RESIZE_VALUE1 4002
#define IDC_RESIZE_VALUE2 4003
#define IDC_RESIZE_KEEP_ASPECT 4004
#define IDC_RESIZE_FILTER 4005
#define IDC_RESIZE_LINEAR 4006
#define IDC_RESIZE_SHRINK_ONLY 4007
#define IDC_RESIZE_ENLARGE_ONLY 4008
#define IDC_RESIZE_SET_DPI 4009
#define IDC_RESIZE_DPI 4010
#define IDC_RESIZE_STANDARD 4011
#define IDC_RESIZE_HALF 4012
#define IDC_RESIZE_DOUBLE 4013
#define IDC_RESIZE_DPI_NOTE 4014
#define IDC_RESIZE_RESULT 4015
#define IDC_RESIZE_LABEL2 4016
#define IDC_RESIZE_LABEL1 4017
#define IDC_RESIZE_MODE_LABEL 4018
#define IDC_RESIZE_FILTER_LABEL 4019
#define IDC_RESIZE_SPIN1 7100
#define IDC_RESIZE_SPIN2 7101
#define IDC_RESIZE_SPIN_DPI 7102

// Print dialog. "Drucken" is IDOK (1), Cancel IDCANCEL (2). The copies
// up-down is created by the dialog.
#define IDD_PRINT 206
#define IDC_PRINT_PRINTER 6100
#define IDC_PRINT_PROPERTIES 6101
#define IDC_PRINT_PORTRAIT 6102
#define IDC_PRINT_LANDSCAPE 6103
#define IDC_PRINT_AUTO_ORIENTATION 6104
#define IDC_PRINT_PAPER 6105
#define IDC_PRINT_MODE 6106
#define IDC_PRINT_UNIT 6107
#define IDC_PRINT_WIDTH 6108
#define IDC_PRINT_HEIGHT 6109
#define IDC_PRINT_KEEP_ASPECT 6110
#define IDC_PRINT_SCALE 6111
#define IDC_PRINT_SHRINK 6112
#define IDC_PRINT_CENTRE_H 6113
#define IDC_PRINT_CENTRE_V 6114
#define IDC_PRINT_MARGIN_LEFT 6115
#define IDC_PRINT_MARGIN_TOP 6116
#define IDC_PRINT_MARGIN_RIGHT 6117
#define IDC_PRINT_MARGIN_BOTTOM 6118
#define IDC_PRINT_HEADER 6119
#define IDC_PRINT_FOOTER 6120
#define IDC_PRINT_FONT 6121
#define IDC_PRINT_FONT_LINE 6122
#define IDC_PRINT_COPIES 6123
#define IDC_PRINT_COPIES_SPIN 6124
#define IDC_PRINT_HIGH_QUALITY 6125
#define IDC_PRINT_SELECTION 6126
#define IDC_PRINT_IMAGE_INFO 6127
#define IDC_PRINT_STATUS 6128
#define IDC_PRINT_PREVIEW 6129
#define IDC_PRINT_REMEMBER 6130
#define IDC_PRINT_RESET 6131

// Output options of selected images (index print, PDF, TIFF). "Weiter..."
// is IDOK (1), Cancel IDCANCEL (2). The up-downs are created by the dialog.
#define IDD_INDEX_OPTIONS 216
#define IDC_INDEX_COUNT 6200
#define IDC_INDEX_COLUMNS_LABEL 6201
#define IDC_INDEX_COLUMNS 6202
#define IDC_INDEX_COLUMNS_SPIN 6203
#define IDC_INDEX_ROWS_LABEL 6204
#define IDC_INDEX_ROWS 6205
#define IDC_INDEX_ROWS_SPIN 6206
#define IDC_INDEX_FILE_NAMES 6207
#define IDC_INDEX_LANDSCAPE 6208
#define IDC_INDEX_PAGE_SIZE_LABEL 6209
#define IDC_INDEX_PAGE_SIZE 6210
#define IDC_INDEX_HINT 6211
#define IDC_INDEX_NOTE 6212

#endif
