// The header check in front of the system decoders held against real
// decoders' reading of the same bytes: libjpeg-turbo's header reading for
// JPEG and giflib's record walk for GIF (native test-only dependencies,
// never part of Velisk.exe). Used by the differential fuzz target and by a
// native test over every file of tests/data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/header_guard.h"

// Inputs up to this size lie well within the JPEG read budget, so the check
// must allow every one that the decoder reads within the limit.
constexpr size_t kGuardReferenceWithinBudget = kDecodeJpegHeaderReadLimit / 2;

// Null when decode_header_allows(bytes, size_ok) agrees with the reference
// decoders, else what went wrong:
// - the check allows a JPEG in which libjpeg read a frame header over the
//   limit, or a GIF in which giflib read a screen or frame over the limit or
//   a frame without any colour table;
// - the check refuses a JPEG whose header libjpeg read whole with a frame
//   within the limit (inputs up to kGuardReferenceWithinBudget bytes), or a
//   GIF that giflib walked to its trailer with nothing to refuse.
const char* guard_reference_disagreement(const uint8_t* bytes, size_t size, DecodeSizeCheck size_ok);
