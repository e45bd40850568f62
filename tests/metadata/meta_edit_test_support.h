// Helpers of the JPEG metadata editor's tests: a request built from field
// texts, a sink into a vector (that can fail after a number of bytes), and
// a JPEG split into its segments and the bytes between them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "metadata/meta_jpeg_edit.h"
#include "tests/metadata/meta_test_bytes.h"

struct EditFields {
    std::vector<std::pair<int, std::string>> changes;  // editor field (0 comment, 1..21 IPTC) and its new text
};

struct VectorSink {
    Bytes out;
    uint64_t fail_after = UINT64_MAX;  // bytes taken before every write fails
    MetaEditSink sink() { return MetaEditSink{this, &VectorSink::write}; }
    static int write(void* context, const uint8_t* bytes, uint64_t length);
};

// The answer of metaedit_rewrite_jpeg on source with the given changes.
int rewrite(const Bytes& source, const EditFields& fields, VectorSink* sink, int32_t* bad_field = nullptr);

// One piece of a JPEG: a marker segment (marker != 0, raw bytes from its
// first 0xFF to its end) or the bytes between two segments (marker 0).
struct JpegPiece {
    uint8_t marker;
    Bytes bytes;
    bool operator==(const JpegPiece& o) const { return marker == o.marker && bytes == o.bytes; }
};
// The pieces after SOI up to and including EOI, then what follows EOI
// (marker 0); empty when the walk fails.
std::vector<JpegPiece> jpeg_pieces(const Bytes& jpeg);
// The pieces without COM segments and Photoshop APP13 segments: what the
// editor must leave identical and in order (bytes that meet where a
// segment was dropped count as one piece).
std::vector<JpegPiece> untouched_pieces(const Bytes& jpeg);

// A small baseline-looking scan: SOF0, DHT-free SOS and entropy bytes with
// a stuffed FF 00 and a restart marker, as the segment walk sees them.
Bytes test_scan();
