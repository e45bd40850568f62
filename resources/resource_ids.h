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

// Effects dialog. OK is IDOK (1), Cancel IDCANCEL (2).
#define IDD_EFFECTS 202
#define IDC_EFFECT_LIST 3200
#define IDC_EFFECT_VALUE 3201
#define IDC_EFFECT_VALUE_TEXT 3202
#define IDC_EFFECT_HINT 3203
#define IDC_EFFECT_MINUS 3204
#define IDC_EFFECT_PLUS 3205
#define IDC_EFFECT_LT_STRENGTH 3206
#define IDC_EFFECT_LT_STRENGTH_TEXT 3207
#define IDC_EFFECT_LT_SHADOW 3208
#define IDC_EFFECT_LT_SHADOW_TEXT 3209
#define IDC_EFFECT_LT_NATURAL 3210
#define IDC_EFFECT_LT_NATURAL_TEXT 3211
#define IDC_EFFECT_LT_PROTECT 3212
#define IDC_EFFECT_LT_PROTECT_TEXT 3213
#define IDC_EFFECT_PRESET_NATURAL 3214
#define IDC_EFFECT_PRESET_BALANCED 3215
#define IDC_EFFECT_PRESET_SHADOWS 3216
#define IDC_EFFECT_LT_STRENGTH_LABEL 3217
#define IDC_EFFECT_LT_SHADOW_LABEL 3218
#define IDC_EFFECT_LT_NATURAL_LABEL 3219
#define IDC_EFFECT_LT_PROTECT_LABEL 3220
#define IDC_EFFECT_VALUE_LABEL 3221
#define IDC_EFFECT_LABEL 3223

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

// Batch rename dialog. Umbenennen is IDOK (1), Schließen IDCANCEL (2).
#define IDD_BATCH_RENAME 231
#define IDC_BRN_PATTERN 4701
#define IDC_BRN_SEARCH 4702
#define IDC_BRN_REPLACE 4703
#define IDC_BRN_START 4704
#define IDC_BRN_DIGITS 4705
#define IDC_BRN_LIST 4706
#define IDC_BRN_UNDO 4707
#define IDC_BRN_HINT 4708

// Single rename dialog. Umbenennen is IDOK (1), Abbrechen IDCANCEL (2).
#define IDD_RENAME_SINGLE 210
#define IDC_RENAME_NAME 3810

// Batch conversion dialog. Schließen / Abbrechen is IDCANCEL (2).
#define IDD_BATCH_CONVERT 215
#define IDC_BCV_LIST 4100
#define IDC_BCV_ADD_FILES 4101
#define IDC_BCV_ADD_FOLDER 4102
#define IDC_BCV_REMOVE 4103
#define IDC_BCV_CLEAR 4104
#define IDC_BCV_TARGET 4105
#define IDC_BCV_BROWSE 4106
#define IDC_BCV_FORMAT 4107
#define IDC_BCV_QUALITY 4108
#define IDC_BCV_LOSSLESS 4109
#define IDC_BCV_RESIZE 4110
#define IDC_BCV_RESIZE_OPTIONS 4111
#define IDC_BCV_SUFFIX 4112
#define IDC_BCV_CONFLICT 4113
#define IDC_BCV_PARALLEL 4114
#define IDC_BCV_RECURSE 4115
#define IDC_BCV_START 4116
#define IDC_BCV_STATUS 4117
#define IDC_BCV_PROGRESS 4118
#define IDC_BCV_QUALITY_SPIN 7120
#define IDC_BCV_PARALLEL_SPIN 7121

// Metadata dialog. Close is IDOK (1).
#define IDD_METADATA 207
#define IDC_META_PATH 3700
#define IDC_META_FILTER 3701
#define IDC_META_LIST 3702
#define IDC_META_VALUE 3703
#define IDC_META_STATUS 3704
#define IDC_META_COPY 3705
#define IDC_META_EXPORT 3706
#define IDC_META_EDIT 3707
#define IDC_META_MAP 3708
#define IDC_META_PREVIEW 3709

// JPEG metadata editor. Cancel is IDCANCEL (2).
#define IDD_METAEDIT 208
#define IDC_METAEDIT_FIELD 3720
#define IDC_METAEDIT_TEXT 3721
#define IDC_METAEDIT_LIMIT 3722
#define IDC_METAEDIT_SAVE 3723
#define IDC_METAEDIT_LABEL 3724
#define IDC_METAEDIT_NOTE 3725

// EXIF preview dialog. Close is IDOK (1).
#define IDD_EXIF_THUMB 230
#define IDC_EXIF_THUMB_PICTURE 4600
#define IDC_EXIF_THUMB_INFO 4601
#define IDC_EXIF_THUMB_SAVE_ORIGINAL 4602
#define IDC_EXIF_THUMB_COPY 4603
#define IDC_EXIF_THUMB_EDIT 4604
#define IDC_EXIF_THUMB_REPLACE 4605
#define IDC_EXIF_THUMB_SAVE_COPY 4606
#define IDC_EXIF_THUMB_NOTE 4607

// Viewer's about dialog. Close is IDOK (1); the program path and the link
// along the bottom are placed at run time.
#define IDD_ABOUT_VIEWER 217
#define IDC_ABOUT_VERSION 4400
#define IDC_ABOUT_PATH 4401
#define IDC_ABOUT_LINK 4402
#define IDC_ABOUT_SIZES 4403
#define IDC_ABOUT_NOTE 4404
#define IDC_ABOUT_SUBTITLE 4405
#define IDC_ABOUT_COMPONENTS 4406

// Tamsel's about dialog: the resource holds only the program path (320) and
// the maker's link (321); the dialog makes its other controls.
#define IDD_ABOUT_TAMSEL 200

// Image information dialog. OK is IDOK (1); the copy button shows icon
// resource 4105 (the tool bar's copy icon) at 16 x 16.
#define IDD_INFO 204
#define IDI_INFO_COPY 4105
#define IDC_INFO_NAME 3400
#define IDC_INFO_PATH 3401
#define IDC_INFO_COPY 3402
#define IDC_INFO_FORMAT 3403
#define IDC_INFO_DIMENSIONS 3404
#define IDC_INFO_DEPTH 3405
#define IDC_INFO_FILE_SIZE 3406
#define IDC_INFO_MEMORY 3407
#define IDC_INFO_RESOLUTION 3408
#define IDC_INFO_MODIFIED 3409
#define IDC_INFO_ZOOM 3410
#define IDC_INFO_SELECTION 3411
#define IDC_INFO_METADATA 3412
#define IDC_INFO_COLOURS 3413
#define IDC_INFO_LOAD_TIME 3414

#endif

// Text tool dialog ("Einzeichnen" is IDOK, "Abbrechen" IDCANCEL). The three
// up-downs are created by the dialog.
#define IDD_TEXT_SHADOW 213
#define IDC_TEXT_EDIT 3900
#define IDC_TEXT_FONT 3901
#define IDC_TEXT_FONT_LINE 3902
#define IDC_TEXT_ALIGN 3903
#define IDC_TEXT_SHADOW 3904
#define IDC_TEXT_SHADOW_COLOUR 3905
#define IDC_TEXT_OFFSET_X 3906
#define IDC_TEXT_OFFSET_Y 3907
#define IDC_TEXT_BLUR 3908

// Screen capture dialog ("Hotkey starten" is IDOK, "Abbrechen" IDCANCEL).
#define IDD_CAPTURE 203
#define IDC_CAPTURE_MODE_FIRST 3300  // 3300..3305 the six areas
#define IDC_CAPTURE_CURSOR 3310
#define IDC_CAPTURE_DELAY 3311
#define IDC_CAPTURE_HOTKEY 3312
#define IDC_CAPTURE_HINT 3313
#define IDC_CAPTURE_AUTO_SAVE 3314
#define IDC_CAPTURE_FOLDER 3315
#define IDC_CAPTURE_BROWSE 3316
#define IDC_CAPTURE_FORMAT 3317
#define IDC_CAPTURE_SHOW_MAIN 3318
#define IDC_CAPTURE_NOW 3320

// Settings dialog (OK and Cancel are IDOK and IDCANCEL). Its control ids are
// listed with the dialog's code (viewer/viewer_settings_dialog.h); the
// resource script uses them as numbers.
#define IDD_SETTINGS 201
// Virtual album editor (480) and tag editor (481); "Schließen" is IDOK.
// The tag editor's two chip lists (4810, 4811) are made at run time.
#define IDD_CATALOG_ALBUMS 480
#define IDD_CATALOG_TAGS 481
#define IDC_CATALOG_LIST 4800
#define IDC_CATALOG_NAME 4801
#define IDC_CATALOG_ADD 4802
#define IDC_CATALOG_REMOVE 4803
#define IDC_CATALOG_STATUS 4804
#define IDC_CATALOG_LIST_LABEL 4805
#define IDC_CATALOG_NAME_LABEL 4806
#define IDC_CATALOG_CURRENT_TAGS 4810
#define IDC_CATALOG_ALL_TAGS 4811
#define IDC_CATALOG_SEARCH 4812
#define IDC_CATALOG_CURRENT_HEADER 4814
#define IDC_CATALOG_ALL_HEADER 4815
#define IDC_CATALOG_SEARCH_LABEL 4816
#define IDC_CATALOG_NOTE 4817
