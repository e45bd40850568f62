/*
 * Drives the JPEG metadata editor from tests and splits JPEGs so that tests can compare them.
 * rewrite turns a list of field texts into an edit request and sends the output through a
 * VectorSink, whose write callback collects bytes until it reaches its limit. jpeg_pieces walks
 * the segments with the reader's segment walker and keeps the bytes between segments as pieces of
 * their own. untouched_pieces cuts that list down to what an edit must not change, so a test can
 * compare untouched_pieces of the source with those of the output.
 */
#include "tests/metadata/meta_edit_test_support.h"

#include <cstring>

#include "metadata/meta_reader.h"

int VectorSink::write(void* context, const uint8_t* bytes, uint64_t length)
{
    auto* self = static_cast<VectorSink*>(context);
    // All or nothing: a write that would take the total past fail_after appends none of its bytes
    // and reports failure with 0. With fail_after 10 and 8 bytes held, a 3-byte write fails and
    // out stays at 8 bytes.
    if (self->out.size() + length > self->fail_after)
        return 0;
    self->out.insert(self->out.end(), bytes, bytes + length);
    return 1;
}

int rewrite(const Bytes& source, const EditFields& fields, VectorSink* sink, int32_t* bad_field)
{
    // Zero-initialised, so every field not named in changes stays marked unchanged, and a field
    // named twice keeps its last text. The text pointers borrow from fields, which outlives the
    // call.
    MetaEditRequest request = {};
    for (const auto& [field, text] : fields.changes) {
        request.texts[field] = text.c_str();
        request.lengths[field] = text.size();
        request.changed[field] = 1;
    }
    const MetaEditSink s = sink->sink();
    return metaedit_rewrite_jpeg(source.data(), source.size(), &request, &s, bad_field);
}

namespace {

Bytes slice(const Bytes& bytes, uint64_t from, uint64_t to)
{
    return Bytes(bytes.data() + from, bytes.data() + to);
}

}  // namespace

std::vector<JpegPiece> jpeg_pieces(const Bytes& jpeg)
{
    std::vector<JpegPiece> pieces;
    uint64_t position = 2, previous = 2;
    for (;;) {
        JpegSegment s;
        // Any failure of the walk, including running off the data before EOI, discards every piece
        // found so far and yields an empty list.
        if (meta_next_jpeg_segment(jpeg.data(), jpeg.size(), &position, &s) != 1)
            return {};
        // Bytes between the previous segment's end and this marker, such as fill bytes or scan
        // data, become one marker-0 piece.
        if (s.marker_pos > previous)
            pieces.push_back({0, slice(jpeg, previous, s.marker_pos)});
        pieces.push_back({s.marker, slice(jpeg, s.marker_pos, s.end)});
        previous = s.end;
        if (s.marker == 0xD9) {
            if (s.end < jpeg.size())
                pieces.push_back({0, slice(jpeg, s.end, jpeg.size())});
            return pieces;
        }
    }
}

std::vector<JpegPiece> untouched_pieces(const Bytes& jpeg)
{
    std::vector<JpegPiece> kept;
    for (const JpegPiece& p : jpeg_pieces(jpeg)) {
        size_t at = 0;  // the payload follows fill bytes, the marker and the length
        while (at < p.bytes.size() && p.bytes[at] == 0xFF)
            ++at;
        // Skips the marker byte and the two length bytes. For FF ED 00 10 … the loop stops at 1,
        // so the identifier is compared from offset 4.
        at += 3;
        const bool photoshop = p.marker == 0xED && p.bytes.size() >= at + 14 &&
                               std::memcmp(p.bytes.data() + at, "Photoshop 3.0\0", 14) == 0;
        if (p.marker == 0xFE || photoshop)
            continue;
        // Bytes on both sides of a dropped segment meet in the copy.
        if (p.marker == 0 && !kept.empty() && kept.back().marker == 0)
            kept.back().bytes.insert(kept.back().bytes.end(), p.bytes.begin(), p.bytes.end());
        else
            kept.push_back(p);
    }
    return kept;
}

Bytes test_scan()
{
    return concat({jpeg_segment(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0}), jpeg_segment(0xDA, {1, 1, 0, 0, 0x3F, 0}),
                   Bytes{0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56}});
}
