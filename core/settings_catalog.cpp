/*
 * Holds one rule per setting in a fixed table indexed by SettingId and turns a raw stored number
 * into the value readers use. settings_catalog_rule maps an id to its row with a bounds check.
 * settings_catalog_apply then takes that row, whether a usable value was present, the stored
 * number and the caller's fallback. It returns either the stored number as the row's rule allows
 * it or that fallback. The table and the enum must list settings in the same order, since the id
 * is the index.
 */
#include "core/settings_catalog.h"

namespace {

const wchar_t* const S = SETTINGS_KEY_SETTINGS;
const wchar_t* const C = SETTINGS_KEY_CAPTURE;
const wchar_t* const T = SETTINGS_KEY_TAMSEL;

// In the order of SettingId.
const SettingDwordRule kRules[SETTING_COUNT] = {
    {S, L"DiagnosticsEnabled", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"DiagnosticsKeepLogs", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"DisplayResampleMode", 0, SETTING_RULE_RANGE, 0, 2, SETTING_NONE},
    {S, L"SmoothPan", 1, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"PdfContinuous", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"CenterViewerWindow", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"PdfDpi", PDF_DPI_DEFAULT, SETTING_RULE_RANGE, PDF_DPI_MIN, PDF_DPI_MAX, SETTING_NONE},
    {S, L"UndoSteps", 10, SETTING_RULE_RANGE, 1, 20, SETTING_NONE},
    {S, L"CutFillColor", 0, SETTING_RULE_MASK, 0, 0x00FFFFFF, SETTING_NONE},
    {S, L"CutTransparent", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"PasteAppendFit", 1, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"PasteSelectionAspect", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"ThumbnailCompact", 1, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"Thumbnail256Colors", 1, SETTING_RULE_ANY, 0, 0, SETTING_THUMBNAIL_COMPACT},
    {S, L"ThumbnailShowVideos", 1, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"ThumbnailCacheAllFolders", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"ThumbnailCacheCompression", 1, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"ThumbnailHover", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"ThumbnailHoverSeconds", 3, SETTING_RULE_CLAMP, 1, 30, SETTING_NONE},
    {S, L"ThumbnailSortDate", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"JpegEmbeddedThumbnail", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"VideoPreferFFplay", 2, SETTING_RULE_RANGE, 0, 2, SETTING_NONE},
    {S, L"VideoOpenWith", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"VideoRememberPosition", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"VideoExternalTools", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {S, L"SaveFormat", 1, SETTING_RULE_RANGE, 1, 8, SETTING_NONE},
    {C, L"Mode", 3302, SETTING_RULE_RANGE, 3300, 3305, SETTING_NONE},
    {C, L"Cursor", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {C, L"Delay", 0, SETTING_RULE_CAPTURE_DELAY, 0, 0, SETTING_NONE},
    {C, L"HotkeyVK", 122, SETTING_RULE_NONZERO, 0, 0, SETTING_NONE},
    {C, L"HotkeyMod", 2, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {C, L"AutoSave", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {C, L"ShowMain", 1, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
    {C, L"Format", 0, SETTING_RULE_RANGE, 0, 6, SETTING_NONE},
    {T, L"NoSkin", 0, SETTING_RULE_ANY, 0, 0, SETTING_NONE},
};

}  // namespace

const SettingDwordRule* settings_catalog_rule(int id)
{
    // Negative ids, SETTING_NONE among them, and ids from SETTING_COUNT up give null, which apply
    // turns into the fallback.
    return id >= 0 && id < SETTING_COUNT ? &kRules[id] : nullptr;
}

uint32_t settings_catalog_apply(const SettingDwordRule* rule, int present, uint32_t stored, uint32_t fallback)
{
    // The fallback here is the caller's argument, not the row's own default, so the caller decides
    // which default a missing value gets.
    if (!rule || !present)
        return fallback;
    switch (rule->rule) {
    case SETTING_RULE_RANGE:
        // Example: UndoSteps stored as 25 lies outside 1..20 and yields the fallback; 7 stands.
        return stored >= rule->low && stored <= rule->high ? stored : fallback;
    case SETTING_RULE_CLAMP:
        // Example: ThumbnailHoverSeconds stored as 45 reads as 30 and 0 reads as 1; the fallback
        // is never used once a value is present.
        return stored < rule->low ? rule->low : stored > rule->high ? rule->high : stored;
    case SETTING_RULE_NONZERO:
        return stored ? stored : fallback;
    case SETTING_RULE_MASK:
        // MASK never falls back: CutFillColor stored as 0xFF112233 reads as 0x00112233.
        return stored & rule->high;
    case SETTING_RULE_CAPTURE_DELAY:
        return stored == 0 || stored == 1000 || stored == 2000 || stored == 3000 || stored == 5000 ? stored : fallback;
    case SETTING_RULE_ANY:
        break;
    }
    return stored;
}
