// The encoders' progress: a stage with "done of total", published from the
// encoding thread to whoever shows it. The encoders sit below the web-export
// tool that draws the progress, so the tool installs its publisher here
// once at start and the encoders call encode_progress_publish:
//
//   encode_progress_set_publisher(tamsel_progress_set);   // tool start
//   encode_progress_publish(2, trial, trials);             // in an encoder
//
// Stages: 0 preparing pixels, 1 encoding, 2 PNG variant, 3 PNG optimiser,
// 4 verifying pixels, 5 creating preview, 6 reducing to 256 colours,
// 7 finalizing. Any thread may publish; the publisher is read atomically.
#pragma once

#include <cstdint>

enum : uint32_t {
    ENCODE_STAGE_PREPARING = 0,
    ENCODE_STAGE_ENCODING = 1,
    ENCODE_STAGE_PNG_VARIANT = 2,
    ENCODE_STAGE_PNG_OPTIMISER = 3,
    ENCODE_STAGE_VERIFYING = 4,
    ENCODE_STAGE_PREVIEW = 5,
    ENCODE_STAGE_REDUCING = 6,
    ENCODE_STAGE_FINALIZING = 7,
};

using EncodeProgressFn = void (*)(uint32_t stage, uint32_t done, uint32_t total);

// Installs the publisher (null: progress goes nowhere); returns the previous one.
EncodeProgressFn encode_progress_set_publisher(EncodeProgressFn publisher);

// Hands the progress to the installed publisher, if any.
void encode_progress_publish(uint32_t stage, uint32_t done, uint32_t total);
