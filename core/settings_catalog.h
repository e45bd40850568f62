// The system's stored numbers: where each lives, its default and which
// stored values are accepted. Callers read through settings_read_catalog
// (core/settings.h), which applies these rules, so every reader of a value
// agrees on its default and its range.
//
//   const uint32_t dpi = settings_read_catalog(SETTING_PDF_DPI);   // 36..1200, else 150
#pragma once
#include <cstdint>

// Key paths below HKEY_CURRENT_USER (and section names of the INI file).
#define SETTINGS_KEY_VELISK L"Software\\Marnoth\\Velisk"
#define SETTINGS_KEY_SETTINGS L"Software\\Marnoth\\Velisk\\Settings"
#define SETTINGS_KEY_CAPTURE L"Software\\Marnoth\\Velisk\\Capture"
#define SETTINGS_KEY_PRINT L"Software\\Marnoth\\Velisk\\Print"
#define SETTINGS_KEY_THUMBNAIL_CACHES L"Software\\Marnoth\\Velisk\\ThumbnailCaches"
#define SETTINGS_KEY_CAPABILITIES L"Software\\Marnoth\\Velisk\\Capabilities"
#define SETTINGS_KEY_TAMSEL L"Software\\Marnoth\\Tamsel"

// Paths of external tools (VideoFFmpeg, VideoFFplay) have at most this many
// characters.
constexpr uint32_t SETTINGS_TOOL_PATH_MAX = 4095;

// PdfDpi, the resolution of rendered PDF pages in dots per inch: its default
// and accepted range. The catalogue row, the PDF resolution dialog and the
// viewer's checks all use these.
enum { PDF_DPI_DEFAULT = 150, PDF_DPI_MIN = 36, PDF_DPI_MAX = 1200 };

enum SettingId : int {
    SETTING_DIAGNOSTICS_ENABLED,
    SETTING_DIAGNOSTICS_KEEP_LOGS,
    SETTING_DISPLAY_RESAMPLE_MODE,
    SETTING_SMOOTH_PAN,
    SETTING_PDF_CONTINUOUS,
    SETTING_CENTER_VIEWER_WINDOW,
    SETTING_PDF_DPI,
    SETTING_UNDO_STEPS,
    SETTING_CUT_FILL_COLOR,
    SETTING_CUT_TRANSPARENT,
    SETTING_PASTE_APPEND_FIT,
    SETTING_PASTE_SELECTION_ASPECT,
    SETTING_THUMBNAIL_COMPACT,
    SETTING_THUMBNAIL_256_COLORS,
    SETTING_THUMBNAIL_SHOW_VIDEOS,
    SETTING_THUMBNAIL_CACHE_ALL_FOLDERS,
    SETTING_THUMBNAIL_CACHE_COMPRESSION,
    SETTING_THUMBNAIL_HOVER,
    SETTING_THUMBNAIL_HOVER_SECONDS,
    SETTING_THUMBNAIL_SORT_DATE,
    SETTING_JPEG_EMBEDDED_THUMBNAIL,
    SETTING_VIDEO_PREFER_FFPLAY,
    SETTING_VIDEO_OPEN_WITH,
    SETTING_VIDEO_REMEMBER_POSITION,
    SETTING_VIDEO_EXTERNAL_TOOLS,
    SETTING_SAVE_FORMAT,
    SETTING_CAPTURE_MODE,
    SETTING_CAPTURE_CURSOR,
    SETTING_CAPTURE_DELAY,
    SETTING_CAPTURE_HOTKEY_VK,
    SETTING_CAPTURE_HOTKEY_MOD,
    SETTING_CAPTURE_AUTO_SAVE,
    SETTING_CAPTURE_SHOW_MAIN,
    SETTING_CAPTURE_FORMAT,
    SETTING_TAMSEL_NO_SKIN,
    SETTING_COUNT,
    SETTING_NONE = -1,
};

enum SettingRule : uint8_t {
    SETTING_RULE_ANY,            // every stored value stands (switches: non-zero is on)
    SETTING_RULE_RANGE,          // low..high, anything else reads as the default
    SETTING_RULE_CLAMP,          // below low reads as low, above high as high
    SETTING_RULE_NONZERO,        // 0 reads as the default
    SETTING_RULE_MASK,           // only the bits of `high` count
    SETTING_RULE_CAPTURE_DELAY,  // 0, 1000, 2000, 3000 or 5000, else the default
};

struct SettingDwordRule {
    const wchar_t* key_path;
    const wchar_t* name;
    uint32_t fallback;   // when the value is absent (or not a 4-byte REG_DWORD)
    SettingRule rule;
    uint32_t low;
    uint32_t high;
    SettingId default_from;  // SETTING_NONE, or the setting whose value is the default
};

// The rule of a setting; null for an id outside the catalogue.
const SettingDwordRule* settings_catalog_rule(int id);

// The value a reader uses: `fallback` when nothing usable is stored
// (present 0), else the stored value under the rule.
uint32_t settings_catalog_apply(const SettingDwordRule* rule, int present, uint32_t stored, uint32_t fallback);
