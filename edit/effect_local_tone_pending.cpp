// Stand-in: LocalTone. Leaves the buffer as it is and reports success, so the
// effects dialog shows the unchanged image for effect 0.
#include "edit/effect_local_tone.h"

bool effect_local_tone_apply(uint8_t*, uint32_t, uint32_t, int, int, int, int) { return true; }
