// Batch conversion without Win32: the output formats, the names of the
// written files, the checks of the dialog's settings, the AVIF thread share
// and the ordering of the file list.
#pragma once
#include <cstddef>
#include <cstdint>

enum BatchFormat {
    BATCH_FORMAT_PNG = 0,
    BATCH_FORMAT_JPEG = 1,
    BATCH_FORMAT_WEBP = 2,
    BATCH_FORMAT_AVIF = 3,
    BATCH_FORMAT_BMP = 4,
    BATCH_FORMAT_TIFF = 5,
    BATCH_FORMAT_GIF = 6,
    BATCH_FORMAT_COUNT = 7,
};

struct BatchFormatInfo {
    const wchar_t* combo_text;  // "PNG (verlustfrei)", "JPEG", ...
    const wchar_t* extension;   // written extension without the dot
    bool flatten;               // JPEG, BMP, GIF: flattened on the background
    bool uses_quality;          // JPEG always; WebP and AVIF unless lossless
    bool has_lossless;          // WebP and AVIF
};

// The row of format 0..6, null outside.
const BatchFormatInfo* batch_format_info(int format);

enum { BATCH_MAX_ENTRIES = 100000, BATCH_MAX_NUMBER = 99999 };

// The output path for source (a full path) with number (1: none, else
// "_<number>"), into out (32,768 units): the source's base name (up to its
// last '.'; longer than 250 characters fails; empty gives "Bild") with
// trailing '.' and blanks removed ("Bild" when nothing is left), characters
// below 32 and the nine reserved ones replaced by '_', a '_' in front of a
// device name (CON, NUL, COM1, ...), then suffix, number text, '.' and
// extension; the name at most 255 characters; joined to folder.
bool batch_convert_target_name(const wchar_t* folder, const wchar_t* source, const wchar_t* suffix,
                               const wchar_t* extension, uint32_t number, wchar_t* out);

// The dialog's settings as typed.
struct BatchSettingsText {
    int format;              // combo index
    int conflict_mode;       // 0 skip, 1 new name
    int lossless;
    const wchar_t* quality;  // edit 4108
    const wchar_t* parallel; // edit 4114
    const wchar_t* suffix;   // edit 4112
};

struct BatchSettings {
    int format;
    int conflict_mode;
    int lossless;
    int quality;   // 1..100; 90 where the format does not use it
    int parallel;  // 1..8
};

// Checks the settings: format 0..6, conflict mode 0..1, quality 1..100 where
// it is used (any text otherwise, 90 stored), parallel 1..8, a suffix of at
// most 64 characters without characters below 32 or reserved ones and not
// ending in '.' or a blank. False leaves out unchanged.
bool batch_convert_check_settings(const BatchSettingsText* in, BatchSettings* out);

// AVIF encoder threads per worker: w = min(parallel, entries) (at least 1);
// 1 when cpu_threads (at least 1) is below w, else min(cpu_threads / w, 8).
int batch_avif_threads(int cpu_threads, int parallel, uint32_t entries);

// Sorts paths by ordinal comparison ignoring case and drops later entries
// equal to an earlier one ignoring case (freeing them with free). *count
// becomes the new count.
void batch_sort_unique(wchar_t** paths, uint32_t* count);

// True when path's last extension is one batch conversion reads: the
// viewer's supported extensions except ".xcf".
bool batch_convert_extension_ok(const wchar_t* path);
