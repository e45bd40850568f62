// The encoders' progress: a stage with "done of total", published from the
// encoding thread to whoever shows it. The encoders sit below the web-export
// tool that draws the progress, so the tool installs its publisher here
// once at start and the encoders call encode_progress_publish:
//
//   encode_progress_set_publisher(tamsel_progress_set);   // tool start
//   encode_progress_publish(2, trial, trials);             // in an encoder
//
// The PNG writer takes no options record, so it publishes here; the AVIF and
// WebP front ends call the callback of their EncodeOptions instead. Stages
// are the kEncodeStage* values of save/encode_options.h. Any thread may
// publish; the publisher is read atomically.
#pragma once

#include <cstdint>

#include "save/encode_options.h"

using EncodeProgressPublisher = void (*)(uint32_t stage, uint32_t done, uint32_t total);

// Installs the publisher (null: progress goes nowhere); returns the previous one.
EncodeProgressPublisher encode_progress_set_publisher(EncodeProgressPublisher publisher);

// Hands the progress to the installed publisher, if any.
void encode_progress_publish(uint32_t stage, uint32_t done, uint32_t total);
