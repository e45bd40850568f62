// The effects dialog's table of 24 effects (names as shown in both
// languages, value ranges and defaults) and LocalTone's slider values. No
// Win32.
#pragma once
#include <cstdint>

struct EffectInfo {
    const wchar_t* name;
    int32_t min, max;  // the value slider's range
    int32_t value;     // set whenever the effect is selected
};

// The four LocalTone sliders, each 0..100.
struct LocalToneValues {
    int32_t strength, shadow_detail, naturalness, colour_protection;
};

extern const EffectInfo g_effect_table[24];

// Defaults, and the presets "Natürlich", "Ausgewogen" (the defaults) and
// "Schatten" in the order of their buttons.
extern const LocalToneValues g_local_tone_defaults;
extern const LocalToneValues g_local_tone_presets[3];

// Null outside 0..23.
const EffectInfo* effect_info(int effect);

// False for the effects without a value (Relief, Sepia, Solarize, Find
// Edges, Rain Drop), true for all others (also indexes outside the table).
bool effect_has_value(int effect);

// "-" and "+": value + step clamped to the effect's range into *out; true
// when that changes the value. Always false for LocalTone, effects without
// a value and unknown effects (*out = value then).
bool effect_step_value(int effect, int32_t value, int step, int32_t* out);
