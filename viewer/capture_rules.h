// Screen capture decisions without Win32: the stored settings and their
// reading rules, the hot-key modifier conversions, the edge-triggered hot-key
// poll, the free rectangle dragged on the frozen desktop and the numbered
// file names of automatic saves.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    CAPTURE_MODE_DESKTOP = 3300,
    CAPTURE_MODE_MONITOR = 3301,
    CAPTURE_MODE_FOREGROUND = 3302,
    CAPTURE_MODE_CLIENT = 3303,
    CAPTURE_MODE_REGION = 3304,
    CAPTURE_MODE_UNDER_POINTER = 3305,
};

// RegisterHotKey modifiers, and the hot-key control's flags.
enum : uint32_t {
    CAPTURE_MOD_ALT = 1,
    CAPTURE_MOD_CONTROL = 2,
    CAPTURE_MOD_SHIFT = 4,
    CAPTURE_MOD_WIN = 8,
    CAPTURE_MOD_NOREPEAT = 0x4000,
    CAPTURE_HOTKEYF_SHIFT = 1,
    CAPTURE_HOTKEYF_CONTROL = 2,
    CAPTURE_HOTKEYF_ALT = 4,
};

constexpr size_t kCaptureFolderUnits = 32768;

struct CaptureSettings {
    uint32_t mode = CAPTURE_MODE_FOREGROUND;
    uint32_t cursor = 0;
    uint32_t delay_ms = 0;
    uint32_t hotkey_vk = 122;  // F11
    uint32_t hotkey_mod = CAPTURE_MOD_CONTROL | CAPTURE_MOD_NOREPEAT;
    uint32_t auto_save = 0;
    uint32_t show_main = 1;
    uint32_t format = 0;  // 0 PNG, 1 JPEG, 2 BMP, 3 GIF, 4 TIFF, 5 WebP lossless, 6 AVIF lossless
    wchar_t folder[kCaptureFolderUnits] = {};
};

// One stored DWORD: present is false when the value is missing or not a
// four-byte DWORD.
struct CaptureStoredValue {
    bool present;
    uint32_t value;
};

enum CaptureValue : int {
    CAPTURE_VALUE_MODE,
    CAPTURE_VALUE_CURSOR,
    CAPTURE_VALUE_DELAY,
    CAPTURE_VALUE_HOTKEY_VK,
    CAPTURE_VALUE_HOTKEY_MOD,
    CAPTURE_VALUE_AUTO_SAVE,
    CAPTURE_VALUE_SHOW_MAIN,
    CAPTURE_VALUE_FORMAT,
    CAPTURE_VALUE_COUNT,
};

// The value names in the Capture key, by CaptureValue.
extern const wchar_t* const kCaptureValueNames[CAPTURE_VALUE_COUNT];

// Applies one stored value by its rule; a missing or refused value keeps the
// current one. The modifiers keep their four key bits and gain MOD_NOREPEAT
// in memory.
void capture_apply_value(CaptureSettings* settings, int which, CaptureStoredValue stored);

// The value written for a setting (the modifiers without MOD_NOREPEAT).
uint32_t capture_stored_value(const CaptureSettings& settings, int which);

// Hot-key control flags from modifiers (MOD_WIN left out) and back (plus
// MOD_NOREPEAT).
uint32_t capture_mod_to_hotkeyf(uint32_t modifiers);
uint32_t capture_hotkeyf_to_mod(uint32_t flags);

// One tick of the hot-key poll. pressed holds the modifiers that are down
// (MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN). True when a capture starts:
// the key is down with exactly the wanted modifiers and was not so at the
// last tick; *latch remembers it until the combination is released.
bool capture_poll_step(bool* latch, bool key_down, uint32_t pressed, uint32_t wanted);

// A part of the frozen desktop image in its pixels: left and top inclusive,
// right and bottom exclusive.
struct CaptureRegion {
    int32_t left, top, right, bottom;
};

// The rectangle dragged from (ax, ay) to (bx, by) in overlay coordinates,
// normalised and clipped to the frozen image of width x height: the overlay
// holds the mouse capture while dragging, so the end point can lie anywhere,
// even outside every monitor. False when what remains is narrower or lower
// than 2 pixels (*out then holds the clipped rectangle all the same).
bool capture_region_from_drag(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t width, int32_t height,
                              CaptureRegion* out);

// The file extension of a format (0..6), or null.
const wchar_t* capture_format_extension(uint32_t format);

struct CaptureTime {
    uint32_t year, month, day, hour, minute, second;
};

// folder + ("\" unless folder ends in "\" or "/") + "Aufnahme_YYYYMMDD_HHMMSS"
// + ("_n" when number > 0) + "." + extension into out (capacity units).
// False when folder and name together reach 32766 units or out is too small.
bool capture_file_path(wchar_t* out, size_t capacity, const wchar_t* folder, const CaptureTime& time,
                       uint32_t number, const wchar_t* extension);
