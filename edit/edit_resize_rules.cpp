/*
 * Turns the resize dialog's raw control states into checked ResizeOptions and supplies the values
 * the dialog derives as fields change: list index to filter mapping, per-mode limits, start
 * options, up-down steps, mode presets, labels, standard sizes and the aspect-keeping counterpart
 * of a typed value. None of the functions touch Win32. The dialog gathers texts and selections
 * into a ResizeFieldInput, calls edit_resize_read_size to read them and calls the step, preset and
 * aspect helpers while editing. Reading builds into a local copy, so a failure never changes the
 * caller's options.
 */
#include "edit/edit_resize_rules.h"

#include <algorithm>
#include <cmath>

#include "core/text_number.h"

namespace {

// Position in this table is the filter list's row, and edit_resize_index_from_filter searches the
// same table, so both mappings stay consistent as long as the list shows the filters in this
// order.
constexpr int32_t kFilterByIndex[4] = {RESIZE_FILTER_LANCZOS3, RESIZE_FILTER_MITCHELL, RESIZE_FILTER_TRIANGLE,
                                       RESIZE_FILTER_NEAREST};

// A value field: a number by the dialogs' number rule, finite, above 0 and
// at most limit.
bool read_value(const wchar_t* text, double limit, double* out)
{
    double value = 0.0;
    // Null text, unparsable text, NaN or infinity, zero or negative values and values above limit
    // all fail; for example 3200 passes in percent mode while 3200.5 fails.
    if (!text || !text_parse_number_field(text, &value) || !std::isfinite(value) || value <= 0.0 || value > limit)
        return false;
    *out = value;
    return true;
}

// An unsigned decimal integer, spaces around it allowed; at most ten digits
// and below 2^32.
bool read_unsigned(const wchar_t* text, uint32_t* out)
{
    if (!text)
        return false;
    while (*text == L' ' || *text == L'\t')
        ++text;
    uint64_t value = 0;
    int digits = 0;
    // Each digit counts towards the ten-digit cap before it is added, so value always fits in 64
    // bits; "4294967295" passes, while "4294967296" has ten digits but fails the UINT32_MAX check
    // below.
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        if (++digits > 10)
            return false;
        value = value * 10 + static_cast<uint64_t>(*text - L'0');
    }
    while (*text == L' ' || *text == L'\t')
        ++text;
    // Fails on no digits (empty or blanks only), on anything left after the trailing blanks such
    // as "12a" or "1 2", and on values above 32 bits.
    if (digits == 0 || *text || value > UINT32_MAX)
        return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// Out-of-range indices, including -1 for no selection, give -1 instead of reading past the table.
int32_t edit_resize_filter_from_index(int32_t index) { return index >= 0 && index < 4 ? kFilterByIndex[index] : -1; }

int32_t edit_resize_index_from_filter(int32_t filter)
{
    for (int32_t i = 0; i < 4; ++i) {
        if (kFilterByIndex[i] == filter)
            return i;
    }
    return -1;
}

double edit_resize_value_limit(int32_t mode)
{
    if (mode == RESIZE_MODE_PERCENT)
        return 3200.0;
    if (mode == RESIZE_MODE_MEGAPIXELS)
        return 64.0;
    // Every other mode, the pixel modes and any unknown value alike, shares the 32768 limit.
    return 32768.0;
}

bool edit_resize_read_size(const ResizeFieldInput* in, const ResizeOptions* base, int batch, ResizeOptions* out)
{
    if (!in || !base || !out)
        return false;
    // Working on a copy of base keeps the fields the dialog does not show and leaves *out
    // untouched on every failure below.
    ResizeOptions o = *base;
    // The mode list's selection index is used directly as the mode value, so -1 (no selection)
    // fails here.
    if (in->mode_index < RESIZE_MODE_SIZE || in->mode_index > RESIZE_MODE_MEGAPIXELS)
        return false;
    o.mode = in->mode_index;
    o.filter = edit_resize_filter_from_index(in->filter_index);
    if (o.filter < 0)
        return false;
    o.keep_aspect = in->keep_aspect != 0;
    o.linear_light = in->linear_light != 0;
    o.shrink_only = in->shrink_only != 0;
    o.enlarge_only = in->enlarge_only != 0;
    o.set_dpi = in->set_dpi != 0;
    uint32_t dpi = 0;
    // The dpi text is read even with set dpi off: a readable number of any 32-bit value is then
    // kept in o.dpi, while unreadable text keeps base's dpi.
    const bool dpi_read = read_unsigned(in->dpi, &dpi);
    if (o.set_dpi) {
        if (!dpi_read || dpi < 1 || dpi > 9600)
            return false;
        o.dpi = dpi;
    } else if (dpi_read) {
        o.dpi = dpi;
    }
    // Both values are checked against the limit of the newly chosen mode, e.g. 150 reads in
    // percent mode but 65 fails in megapixels mode.
    const double limit = edit_resize_value_limit(o.mode);
    if (!read_value(in->value1, limit, &o.value1))
        return false;
    if (o.mode == RESIZE_MODE_SIZE || o.mode == RESIZE_MODE_PERCENT || o.mode == RESIZE_MODE_BOX) {
        if (!read_value(in->value2, limit, &o.value2))
            return false;
    } else {
        // Single-value modes get a fixed second value of 1, so a value left over from an earlier
        // mode does not carry through.
        o.value2 = 1.0;
    }
    // In batch mode the leading side is forced to -1 whatever base holds.
    if (batch)
        o.leading_side = -1;
    // Checked after every field has read; each box alone is valid, only the pair is rejected.
    if (o.shrink_only && o.enlarge_only)
        return false;
    *out = o;
    return true;
}

uint32_t edit_resize_start_dpi(double resolution)
{
    // NaN, infinity and resolutions outside 1..9600 fall back to 96; otherwise rounds half up,
    // e.g. 72.4 gives 72 and 299.5 gives 300.
    if (!std::isfinite(resolution) || resolution < 1.0 || resolution > 9600.0)
        return 96;
    return static_cast<uint32_t>(std::floor(resolution + 0.5));
}

ResizeOptions edit_resize_start_options(uint32_t width, uint32_t height, double resolution)
{
    // Value-initialising zeroes every option not set below, so linear light, shrink only, enlarge
    // only and set dpi start off.
    ResizeOptions o{};
    o.value1 = width;
    o.value2 = height;
    o.mode = RESIZE_MODE_SIZE;
    o.filter = RESIZE_FILTER_LANCZOS3;
    o.keep_aspect = 1;
    o.leading_side = 0;
    o.dpi = edit_resize_start_dpi(resolution);
    return o;
}

double edit_resize_step(double current, bool current_ok, int32_t delta, int32_t mode, bool dpi_field)
{
    // The defaults are the pixel-mode step of 1 in 1..32768; the dpi field takes precedence over
    // the mode.
    double step = 1.0, low = 1.0, high = 32768.0;
    if (dpi_field) {
        high = 9600.0;
    } else if (mode == RESIZE_MODE_MEGAPIXELS) {
        step = 0.1;
        low = 0.01;
        high = 64.0;
    } else if (mode == RESIZE_MODE_PERCENT) {
        low = 0.01;
        high = 3200.0;
    }
    // An unreadable field starts from the range minimum before the step is added, so one step up
    // in percent mode gives 0.01 + 1 = 1.01.
    if (!current_ok || !std::isfinite(current))
        current = low;
    // Clamping keeps any delta inside the range, e.g. megapixels 63.95 + 0.1 gives 64 and 4.0 -
    // 0.1 x 3 gives 3.7.
    return std::clamp(current + step * delta, low, high);
}

void edit_resize_mode_preset(int32_t mode, uint32_t current_width, uint32_t current_height, double* value1,
                             double* value2, bool* set2)
{
    *set2 = true;
    switch (mode) {
    case RESIZE_MODE_PERCENT:
        *value1 = *value2 = 100.0;
        break;
    case RESIZE_MODE_MEGAPIXELS:
        *value1 = *value2 = 4.0;
        break;
    case RESIZE_MODE_LONG_SIDE:
    case RESIZE_MODE_SHORT_SIDE:
        *value1 = 1280.0;
        *set2 = false;
        break;
    case RESIZE_MODE_BOX:
        *value1 = *value2 = 1280.0;
        break;
    // Size mode and any unrecognised mode take the current image size, each side falling back to
    // 1280 on its own when it is 0, as in batch mode.
    default:
        *value1 = current_width ? current_width : 1280.0;
        *value2 = current_height ? current_height : 1280.0;
        break;
    }
}

const wchar_t* edit_resize_label1(int32_t mode)
{
    switch (mode) {
    case RESIZE_MODE_PERCENT:
        return L"Breite (%)";
    case RESIZE_MODE_LONG_SIDE:
    case RESIZE_MODE_SHORT_SIDE:
        return L"Seite (Pixel)";
    case RESIZE_MODE_MEGAPIXELS:
        return L"Megapixel";
    default:
        return L"Breite (Pixel)";
    }
}

const wchar_t* edit_resize_label2(int32_t mode)
{
    return mode == RESIZE_MODE_PERCENT ? L"Höhe (%)" : L"Höhe (Pixel)";
}

bool edit_resize_standard_size(int32_t index, uint32_t* width, uint32_t* height)
{
    static const uint32_t kSizes[7][2] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},
                                          {1920, 1080}, {2560, 1440}, {3840, 2160}};
    // Entry n of the list maps to row n-1; index 0 and anything above 7 give false with *width and
    // *height untouched.
    if (index < 1 || index > 7)
        return false;
    *width = kSizes[index - 1][0];
    *height = kSizes[index - 1][1];
    return true;
}

bool edit_resize_aspect_other(int32_t mode, int32_t keep_aspect, int batch, uint32_t current_width,
                              uint32_t current_height, bool typed_height, double value, double* other)
{
    if (!keep_aspect)
        return false;
    // Percent mode mirrors the typed value regardless of batch mode or current size, e.g. 50 in
    // one field gives 50 in the other.
    if (mode == RESIZE_MODE_PERCENT) {
        *other = value;
        return true;
    }
    // Pixel scaling needs both current sides, which also rules out a division by zero. For a 1000
    // x 500 image, typing width 800 gives height 800 x 500 / 1000 = 400, and typing height 250
    // gives width 250 x 1000 / 500 = 500.
    if (mode != RESIZE_MODE_SIZE || batch || current_width == 0 || current_height == 0)
        return false;
    *other = typed_height ? value * current_width / current_height : value * current_height / current_width;
    return true;
}
