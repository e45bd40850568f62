/*
 * Holds the dialog's effect table, indexed by effect number, plus LocalTone's defaults and
 * presets. The helpers look entries up by index and step a value within an entry's min..max range.
 */
#include "edit/effect_table.h"

#include <algorithm>

const EffectInfo g_effect_table[24] = {
    {L"LocalTone", 0, 100, 55},
    {L"Blur", 1, 99, 5},
    {L"Gaussian Blur", 1, 99, 5},
    {L"Explosion", 1, 99, 3},
    {L"Pixelize", 2, 50, 9},
    {L"Sharpen", 1, 99, 20},
    {L"Unsharp mask", 1, 99, 30},
    {L"Emboss", -255, 255, 60},
    {L"Relief", 1, 99, 5},
    {L"Sepia", 1, 99, 5},
    {L"Solarize", 1, 99, 5},
    {L"Edge Detection (Neon edge)", 0, 5, 1},
    {L"Find Edges (inverted)", 1, 99, 5},
    {L"Noise", -255, 255, 50},
    {L"Rock", 1, 6, 3},
    {L"Zoom Blur", 1, 100, 50},
    {L"Radial Blur", 1, 30, 2},
    {L"Horizontal Shift", 1, 99, 10},
    {L"Vertical Shift", 1, 99, 10},
    {L"Twirl", -100, 100, 10},
    {L"Fragment", 1, 50, 15},
    {L"Radial Brighten", -127, 127, 50},
    {L"3D Button", 1, 99, 15},
    {L"Rain Drop", 1, 99, 5},
};

const LocalToneValues g_local_tone_defaults = {55, 30, 50, 35};
const LocalToneValues g_local_tone_presets[3] = {{45, 20, 75, 45}, {55, 30, 50, 35}, {55, 85, 50, 50}};

const EffectInfo* effect_info(int effect)
{
    return effect >= 0 && effect < 24 ? &g_effect_table[effect] : nullptr;
}

bool effect_has_value(int effect)
{
    // Indexes 8, 9, 10, 12 and 23 have no value. Every other int, including indexes outside the
    // table, reports true.
    return effect != 8 && effect != 9 && effect != 10 && effect != 12 && effect != 23;
}

bool effect_step_value(int effect, int32_t value, int step, int32_t* out)
{
    *out = value;
    const EffectInfo* info = effect_info(effect);
    // *out was already set to value, so every false return leaves it unchanged. Index 0 never
    // steps.
    if (!info || effect == 0 || !effect_has_value(effect))
        return false;
    *out = static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} + step, info->min, info->max));
    return *out != value;
}
