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

#endif
