/*
 * Turns the Capture key's stored DWORDs into settings and back, converts hot-key modifiers between
 * RegisterHotKey bits and the hot-key control's flags, steps the polled hot key, clips a dragged
 * rectangle and builds auto-save paths. Reading and writing meet on the modifiers:
 * capture_apply_value and capture_hotkeyf_to_mod add MOD_NOREPEAT in memory, and
 * capture_stored_value strips it, so a round trip leaves it set exactly once. No function keeps
 * state of its own; the poll's memory is the latch its caller passes in on each tick.
 */
#include "viewer/capture_rules.h"

#include <cwchar>

#include "core/text_format.h"

const wchar_t* const kCaptureValueNames[CAPTURE_VALUE_COUNT] = {
    L"Mode", L"Cursor", L"Delay", L"HotkeyVK", L"HotkeyMod", L"AutoSave", L"ShowMain", L"Format",
};

namespace {

// The four key bits only; MOD_NOREPEAT lies outside them, so the poll comparison ignores it and
// the modifier rule rebuilds it.
constexpr uint32_t kModKeys = CAPTURE_MOD_ALT | CAPTURE_MOD_CONTROL | CAPTURE_MOD_SHIFT | CAPTURE_MOD_WIN;

}  // namespace

void capture_apply_value(CaptureSettings* s, int which, CaptureStoredValue stored)
{
    if (!stored.present)
        return;
    const uint32_t v = stored.value;
    switch (which) {
    case CAPTURE_VALUE_MODE:
        if (v >= CAPTURE_MODE_DESKTOP && v <= CAPTURE_MODE_UNDER_POINTER)
            s->mode = v;
        break;
    // Kept as the raw number; any nonzero value counts as on where cursor is tested.
    case CAPTURE_VALUE_CURSOR: s->cursor = v; break;
    case CAPTURE_VALUE_DELAY:
        // Only the dialog's five choices are accepted; a stored 1500, for example, keeps the
        // current delay.
        if (v == 0 || v == 1000 || v == 2000 || v == 3000 || v == 5000)
            s->delay_ms = v;
        break;
    case CAPTURE_VALUE_HOTKEY_VK:
        // Zero would mean no key at all, so the current key (F11 by default) stays.
        if (v != 0)
            s->hotkey_vk = v;
        break;
    // Example: a stored 0x1A keeps Control and Win (0x0A), drops the stray 0x10 and becomes
    // 0x400A.
    case CAPTURE_VALUE_HOTKEY_MOD: s->hotkey_mod = (v & kModKeys) | CAPTURE_MOD_NOREPEAT; break;
    case CAPTURE_VALUE_AUTO_SAVE: s->auto_save = v != 0; break;
    case CAPTURE_VALUE_SHOW_MAIN: s->show_main = v != 0; break;
    case CAPTURE_VALUE_FORMAT:
        if (v <= 6)
            s->format = v;
        break;
    default: break;
    }
}

uint32_t capture_stored_value(const CaptureSettings& s, int which)
{
    switch (which) {
    case CAPTURE_VALUE_MODE: return s.mode;
    case CAPTURE_VALUE_CURSOR: return s.cursor;
    case CAPTURE_VALUE_DELAY: return s.delay_ms;
    case CAPTURE_VALUE_HOTKEY_VK: return s.hotkey_vk;
    // Stripped here so that reading the value back adds MOD_NOREPEAT once again.
    case CAPTURE_VALUE_HOTKEY_MOD: return s.hotkey_mod & ~static_cast<uint32_t>(CAPTURE_MOD_NOREPEAT);
    case CAPTURE_VALUE_AUTO_SAVE: return s.auto_save;
    case CAPTURE_VALUE_SHOW_MAIN: return s.show_main;
    case CAPTURE_VALUE_FORMAT: return s.format;
    default: return 0;
    }
}

uint32_t capture_mod_to_hotkeyf(uint32_t modifiers)
{
    uint32_t flags = 0;
    // The bits swap places: MOD_SHIFT 4 becomes HOTKEYF_SHIFT 1 and MOD_ALT 1 becomes HOTKEYF_ALT
    // 4, so Ctrl+Shift (6) gives flags 3; MOD_WIN and MOD_NOREPEAT have no flag and are dropped.
    if (modifiers & CAPTURE_MOD_SHIFT)
        flags |= CAPTURE_HOTKEYF_SHIFT;
    if (modifiers & CAPTURE_MOD_CONTROL)
        flags |= CAPTURE_HOTKEYF_CONTROL;
    if (modifiers & CAPTURE_MOD_ALT)
        flags |= CAPTURE_HOTKEYF_ALT;
    return flags;
}

uint32_t capture_hotkeyf_to_mod(uint32_t flags)
{
    uint32_t modifiers = CAPTURE_MOD_NOREPEAT;
    if (flags & CAPTURE_HOTKEYF_SHIFT)
        modifiers |= CAPTURE_MOD_SHIFT;
    if (flags & CAPTURE_HOTKEYF_CONTROL)
        modifiers |= CAPTURE_MOD_CONTROL;
    if (flags & CAPTURE_HOTKEYF_ALT)
        modifiers |= CAPTURE_MOD_ALT;
    return modifiers;
}

bool capture_poll_step(bool* latch, bool key_down, uint32_t pressed, uint32_t wanted)
{
    // Trace with Ctrl wanted: the key goes down with Ctrl, so it fires and sets the latch; while
    // held, nothing fires; releasing clears the latch. Ctrl+Shift with the key never matches.
    const bool matching = key_down && (pressed & kModKeys) == (wanted & kModKeys);
    const bool fire = matching && !*latch;
    *latch = matching;
    return fire;
}

bool capture_region_from_drag(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t width, int32_t height,
                              CaptureRegion* out)
{
    // Each coordinate is clamped into 0..limit; limit itself is allowed because right and bottom
    // are exclusive.
    auto clip = [](int32_t v, int32_t limit) { return v < 0 ? 0 : v > limit ? limit : v; };
    const int32_t w = width < 0 ? 0 : width, h = height < 0 ? 0 : height;
    out->left = clip(ax < bx ? ax : bx, w);
    out->right = clip(ax < bx ? bx : ax, w);
    out->top = clip(ay < by ? ay : by, h);
    out->bottom = clip(ay < by ? by : ay, h);
    // A click without movement gives width 0 and false; a 2x2 drag is the smallest accepted.
    return out->right - out->left >= 2 && out->bottom - out->top >= 2;
}

const wchar_t* capture_format_extension(uint32_t format)
{
    // Indexed by the same format numbers as the dialog's format list.
    static const wchar_t* const kExtensions[7] = {L"png", L"jpg", L"bmp", L"gif", L"tif", L"webp", L"avif"};
    return format < 7 ? kExtensions[format] : nullptr;
}

bool capture_file_path(wchar_t* out, size_t capacity, const wchar_t* folder, const CaptureTime& t, uint32_t number,
                       const wchar_t* extension)
{
    if (!out || capacity == 0 || !folder || !extension)
        return false;
    out[0] = 0;
    wchar_t name[96];
    int length;
    if (number > 0)
        length = text_format(name, 96, L"Aufnahme_%04u%02u%02u_%02u%02u%02u_%u.%s", t.year, t.month, t.day, t.hour,
                             t.minute, t.second, number, extension);
    else
        length = text_format(name, 96, L"Aufnahme_%04u%02u%02u_%02u%02u%02u.%s", t.year, t.month, t.day, t.hour,
                             t.minute, t.second, extension);
    if (length < 0)
        return false;
    const size_t folder_length = wcsnlen(folder, kCaptureFolderUnits);
    // An empty folder gets a separator too, which puts the file at the root of the current drive.
    const bool needs_separator = folder_length == 0 || (folder[folder_length - 1] != L'\\' && folder[folder_length - 1] != L'/');
    const size_t total = folder_length + (needs_separator ? 1 : 0) + static_cast<size_t>(length);
    // The + 1 reserves room for the terminator written at out[total].
    if (folder_length + static_cast<size_t>(length) >= 32766 || total + 1 > capacity)
        return false;
    wmemcpy(out, folder, folder_length);
    size_t at = folder_length;
    if (needs_separator)
        out[at++] = L'\\';
    wmemcpy(out + at, name, static_cast<size_t>(length));
    out[total] = 0;
    return true;
}
