// The JPEG metadata editor's rewrite on crafted files: what it refuses
// (before any byte reaches the sink), what it writes byte for byte, and what
// the reader finds in its output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "metadata/meta_jpeg_edit.h"
#include "metadata/meta_reader.h"
#include "tests/metadata/meta_edit_test_support.h"

namespace {

// Field indexes for rewrite; the refusal cases show each IPTC field one above its meta_iptc_fields
// index (kDate 7 reports bad field 6, kCountry 13 reports 12).
enum : int { kComment = 0, kUrgency = 2, kKeywords = 5, kDate = 7, kCountry = 13, kHeadline = 16, kCaption = 20 };

Bytes photoshop_app13(std::initializer_list<Bytes> blocks)
{
    // The Photoshop identifier, followed by the given resource blocks in order.
    Bytes payload = ascii("Photoshop 3.0");
    for (const Bytes& b : blocks)
        payload.insert(payload.end(), b.begin(), b.end());
    return jpeg_segment(0xED, payload);
}

Bytes com(const std::string& text)
{
    return jpeg_segment(0xFE, Bytes(text.begin(), text.end()));
}

Bytes with_scan(std::initializer_list<Bytes> before, const Bytes& after_eoi = {})
{
    // SOI, the given segments, the test scan, EOI and then whatever follows EOI.
    Bytes b{0xFF, 0xD8};
    for (const Bytes& s : before)
        b.insert(b.end(), s.begin(), s.end());
    const Bytes scan = test_scan();
    b.insert(b.end(), scan.begin(), scan.end());
    b.insert(b.end(), {0xFF, 0xD9});
    b.insert(b.end(), after_eoi.begin(), after_eoi.end());
    return b;
}

// A resource with an odd-length name (its pad makes the name field even)
// and odd-length data (padded too): the copy must keep both pads.
Bytes named_resource()
{
    // A resource of 20 bytes whose 5 data bytes are followed by a pad byte; a kept APP13 must hold
    // it byte for byte.
    return Bytes{'8', 'B', 'I', 'M', 0x04, 0x0B, 3, 'u', 'r', 'l', 0, 0, 0, 5, 'h', 't', 't', 'p', ':', 0};
}

MetaList read_back(const Bytes& jpeg)
{
    MetaList list = {};
    meta_read_container(&list, jpeg.data(), jpeg.size());
    return list;
}

std::string text_of(const char* text, uint64_t length)
{
    // A null text yields an empty string, so an absent comment or field compares equal to "".
    return text ? std::string(text, length) : std::string();
}

TEST(MetaEditValidate, FieldValuesAgainstTheirRules)
{
    // Unlike the rewrite constants, field here indexes meta_iptc_fields directly.
    struct Case {
        int field;  // index into meta_iptc_fields
        std::string value;
        int valid;
    } const cases[] = {
        {1, "5", 1},  {1, "x", 0},       {1, "12", 0},       {1, "", 0},          {6, "20240229", 1},
        {6, "20241301", 0},             {6, "20240001", 0}, {6, "20240132", 0}, {6, "2024011", 0},
        {6, "2024-1-1", 0},             {12, "DEU", 1},     {12, "deu", 1},     {12, "DE", 0},
        {12, "D3U", 0},                 {4, std::string(64, 'k'), 1},            {4, std::string(65, 'k'), 0},
        {2, "ABC", 1},                  {2, "ABCD", 0},     {19, std::string(2000, 'b'), 1},
        {19, std::string(2001, 'b'), 0},
    };
    // The cases show field 1 takes one digit, 6 an eight-digit date with a real month and day
    // (20240229 passes), 12 three letters in either case, 4 up to 64 bytes, 2 up to 3 and 19 up to
    // 2000.
    for (const Case& c : cases)
        EXPECT_EQ(metaedit_validate_iptc_value(c.field, reinterpret_cast<const uint8_t*>(c.value.data()), c.value.size()),
                  c.valid)
            << meta_iptc_fields[c.field].name << " \"" << c.value << "\"";
}

TEST(MetaEditRewrite, RefusalsWriteNothing)
{
    const Bytes good = with_scan({jpeg_segment(0xE0, ascii("JFIF"))});
    Bytes cut = good;
    cut.resize(cut.size() - 12);  // ends inside the SOS segment
    // An APP1 declaring length 0xFFFF, far past the few bytes that follow it.
    Bytes huge = with_scan({Bytes{0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x'}});
    // A 2:120 dataset header cut off in its two-byte length field.
    Bytes iptc_bad = with_scan({photoshop_app13({photoshop_8bim(1028, Bytes{0x1C, 2, 120, 0x00})})});
    // A 1:90 declaring a character set other than UTF-8, which the editor will not write into.
    Bytes charset = with_scan({photoshop_app13({photoshop_8bim(1028, concat({iptc_dataset(1, 90, "\x1B%B")}))})});
    // A block without 1:90, which the editor treats as Windows-1252, so text must map to that code
    // page.
    Bytes latin = with_scan({photoshop_app13({photoshop_8bim(1028, iptc_dataset(2, 25, "Baum"))})});
    // An 8BIM with an empty padded name whose size field is far larger than the two data bytes
    // present.
    Bytes irb_cut = with_scan({jpeg_segment(0xED, concat({ascii("Photoshop 3.0"), Bytes{'8', 'B', 'I', 'M', 4, 4, 0, 0,
                                                                                         0, 0, 0x40, 0, 1, 2}}))});
    // The name length says 5, but only two name bytes remain before the segment ends.
    Bytes irb_odd_name = with_scan(
        {jpeg_segment(0xED, concat({ascii("Photoshop 3.0"), Bytes{'8', 'B', 'I', 'M', 4, 4, 5, 'a', 'b'}}))});
    std::string keywords;
    // Each 60-byte keyword passes the 64-byte rule, but 1100 datasets of a 5-byte header plus 60
    // bytes total 71500 bytes, more than the 65506 available for IPTC.
    for (int i = 0; i < 1100; ++i)
        keywords += std::string(60, static_cast<char>('a' + i % 26)) + "\n";

    // bad_field is -1 unless a single field breaks its rule; a 65531-byte comment fails because
    // its 3-byte BOM prefix pushes it past the 65533 bytes a COM payload can hold.
    struct Case {
        const char* what;
        Bytes source;
        EditFields fields;
        int result;
        int bad_field;
    } const cases[] = {
        {"nothing changed", good, {}, METAEDIT_NO_CHANGE, -1},
        {"three bytes", Bytes{0xFF, 0xD8, 0xFF}, {{{kComment, "a"}}}, METAEDIT_NOT_JPEG, -1},
        {"no SOI", Bytes{0x89, 'P', 'N', 'G', 0}, {{{kComment, "a"}}}, METAEDIT_NOT_JPEG, -1},
        {"comment of 65531 bytes", good, {{{kComment, std::string(65531, 'c')}}}, METAEDIT_COMMENT_INVALID, -1},
        {"comment with a lone surrogate", good, {{{kComment, "a\xED\xA0\x80"}}}, METAEDIT_COMMENT_INVALID, -1},
        {"cut segment", cut, {{{kComment, "a"}}}, METAEDIT_INCOMPLETE, -1},
        {"length past the end", huge, {{{kComment, "a"}}}, METAEDIT_INCOMPLETE, -1},
        {"EOI before SOS", jpeg_with({com("x")}), {{{kComment, "a"}}}, METAEDIT_INCOMPLETE, -1},
        {"no EOI", Bytes(good.begin(), good.end() - 2), {{{kComment, "a"}}}, METAEDIT_INCOMPLETE, -1},
        {"second SOI", with_scan({Bytes{0xFF, 0xD8}}), {{{kComment, "a"}}}, METAEDIT_SECOND_SOI, -1},
        {"IPTC dataset cut", iptc_bad, {{{kCaption, "neu"}}}, METAEDIT_IPTC_UNREADABLE, -1},
        {"other character set", charset, {{{kCaption, "neu"}}}, METAEDIT_IPTC_CHARSET, -1},
        {"Cyrillic into Windows-1252", latin, {{{kCaption, "Привет"}}}, METAEDIT_CHAR_NOT_CP1252, -1},
        {"C1 control into Windows-1252", latin, {{{kCaption, "a\xC2\x81"}}}, METAEDIT_CHAR_NOT_CP1252, -1},
        {"field not UTF-8", good, {{{kCaption, "\xFF"}}}, METAEDIT_FIELD_NOT_UTF8, -1},
        {"date month 13", good, {{{kDate, "20241301"}}}, METAEDIT_FIELD_INVALID, 6},
        {"country of two letters", good, {{{kCountry, "DE"}}}, METAEDIT_FIELD_INVALID, 12},
        {"urgency of two digits", good, {{{kUrgency, "10"}}}, METAEDIT_FIELD_INVALID, 1},
        {"keyword of 65 bytes", good, {{{kKeywords, "kurz\r\n" + std::string(65, 'k')}}}, METAEDIT_FIELD_INVALID, 4},
        {"euro counts 3 bytes in UTF-8", good, {{{kCountry, "E\xE2\x82\xAC"}}}, METAEDIT_FIELD_INVALID, 12},
        {"IPTC over 65506 bytes", good, {{{kKeywords, keywords}}}, METAEDIT_IPTC_NO_FIT, -1},
        {"8BIM size past the segment", irb_cut, {{{kCaption, "neu"}}}, METAEDIT_PHOTOSHOP_DAMAGED, -1},
        {"8BIM name past the segment", irb_odd_name, {{{kCaption, "neu"}}}, METAEDIT_PHOTOSHOP_DAMAGED, -1},
    };
    for (const Case& c : cases) {
        VectorSink sink;
        // 99 is never a reported value, so the check proves rewrite sets bad_field on every
        // refusal, -1 included.
        int32_t bad = 99;
        EXPECT_EQ(rewrite(c.source, c.fields, &sink, &bad), c.result) << c.what;
        EXPECT_EQ(bad, c.bad_field) << c.what;
        EXPECT_TRUE(sink.out.empty()) << c.what;
    }
}

TEST(MetaEditRewrite, CommentReplacesEveryComBeforeTheScanAndKeepsTheRest)
{
    // The trailer after EOI holds FF D8, which must not count as a second SOI, and must end the
    // output unchanged.
    const Bytes trailer{0x00, 0x11, 0xFF, 0xD8, 0x22};
    const Bytes fill{0xFF, 0xFF, 0xFF, 0xE1, 0x00, 0x04, 'a', 'b'};  // fill bytes before a marker stay
    const Bytes source =
        with_scan({jpeg_segment(0xE0, ascii("JFIF")), com("alt eins"), fill, com("alt zwei"), jpeg_segment(0xDB, {0, 1})},
                  trailer);
    struct Case {
        std::string comment;
        int com_count;
    } const cases[] = {{"Grüße\nzweite Zeile", 1}, {"", 0}};
    for (const Case& c : cases) {
        VectorSink sink;
        ASSERT_EQ(rewrite(source, {{{kComment, c.comment}}}, &sink), METAEDIT_OK);
        EXPECT_EQ(untouched_pieces(sink.out), untouched_pieces(source));
        const std::vector<JpegPiece> pieces = jpeg_pieces(sink.out);
        int coms = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].marker != 0xFE)
                continue;
            ++coms;
            ASSERT_LT(i + 1, pieces.size());
            EXPECT_EQ(pieces[i + 1].marker, 0xDA) << "the COM goes directly before the first SOS";
            const Bytes expected =
                jpeg_segment(0xFE, concat({Bytes{0xEF, 0xBB, 0xBF}, Bytes(c.comment.begin(), c.comment.end())}));
            EXPECT_EQ(pieces[i].bytes, expected);
        }
        EXPECT_EQ(coms, c.com_count);
        // Comparing from the back checks that the output ends with the trailer exactly.
        EXPECT_TRUE(std::equal(trailer.rbegin(), trailer.rend(), sink.out.rbegin()));
        MetaList list = read_back(sink.out);
        EXPECT_EQ(text_of(list.comment_text, list.comment_length), c.comment);
        meta_list_free(&list);
    }
}

TEST(MetaEditRewrite, IptcRebuiltFromEveryApp13KeepingOtherResourcesInPlace)
{
    // Two Photoshop APP13 segments: the first holds only IPTC (it goes), the
    // second IPTC, its digest and a named resource (the resource stays where
    // it was). A non-Photoshop APP13 is not touched.
    const Bytes first = photoshop_app13({photoshop_8bim(1028, concat({iptc_dataset(1, 90, "\x1B%G"),
                                                                        iptc_dataset(2, 25, "Alt"),
                                                                        iptc_dataset(2, 80, "Fotografin")}))});
    const Bytes second = photoshop_app13({photoshop_8bim(1028, concat({iptc_dataset(1, 90, "\x1B%G"),
                                                                         iptc_dataset(2, 120, "Alte Beschreibung"),
                                                                         iptc_dataset(2, 25, "Weg")})),
                                          photoshop_8bim(1061, Bytes(16, 0xAB)), named_resource()});
    const Bytes foreign = jpeg_segment(0xED, ascii("Adobe_CM"));
    const Bytes source = with_scan({jpeg_segment(0xE0, ascii("JFIF")), first, foreign, second, com("bleibt")});

    VectorSink sink;
    // Keywords split on CRLF or LF, and the empty line between them yields no dataset.
    ASSERT_EQ(rewrite(source, {{{kKeywords, "Eins\r\nZwei\n\nDrei"}, {kCaption, "Neue Beschreibung"}}}, &sink),
              METAEDIT_OK);
    EXPECT_EQ(untouched_pieces(sink.out), untouched_pieces(source));

    const std::vector<JpegPiece> pieces = jpeg_pieces(sink.out);
    std::vector<Bytes> app13s;
    size_t sos = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].marker == 0xED)
            app13s.push_back(pieces[i].bytes);
        if (pieces[i].marker == 0xDA && !sos)
            sos = i;
    }
    // Three APP13 remain: the foreign one untouched, now first; the second reduced to the named
    // resource, without its IPTC and digest; and the rebuilt one.
    ASSERT_EQ(app13s.size(), 3u);
    EXPECT_EQ(app13s[0], foreign);
    EXPECT_EQ(app13s[1], photoshop_app13({named_resource()}));
    // The kept dataset of an unedited field (2:80, preceded by its block's 1:90) comes first, then
    // a 1:90, one 2:25 per keyword and the new caption; the old 2:25 and 2:120 values are gone.
    const Bytes new_iptc = concat({iptc_dataset(1, 90, "\x1B%G"), iptc_dataset(2, 80, "Fotografin"),
                                   iptc_dataset(1, 90, "\x1B%G"),
                                   iptc_dataset(2, 25, "Eins"), iptc_dataset(2, 25, "Zwei"),
                                   iptc_dataset(2, 25, "Drei"), iptc_dataset(2, 120, "Neue Beschreibung")});
    EXPECT_EQ(app13s[2], photoshop_app13({photoshop_8bim(1028, new_iptc)}));
    EXPECT_EQ(pieces[sos - 1].bytes, app13s[2]) << "the new APP13 goes directly before the first SOS";

    MetaList list = read_back(sink.out);
    // The reader joins keywords with CRLF, whatever separators the input used.
    EXPECT_EQ(text_of(list.iptc_texts[4], list.iptc_lengths[4]), "Eins\r\nZwei\r\nDrei");
    EXPECT_EQ(text_of(list.iptc_texts[19], list.iptc_lengths[19]), "Neue Beschreibung");
    EXPECT_EQ(text_of(list.iptc_texts[7], list.iptc_lengths[7]), "Fotografin");
    EXPECT_EQ(text_of(list.comment_text, list.comment_length), "bleibt");
    meta_list_free(&list);
}

TEST(MetaEditRewrite, CharacterSetOfTheNewBlock)
{
    struct Case {
        const char* what;
        Bytes source;
        Bytes iptc;  // what the new APP13 must carry
    } const cases[] = {
        {"no IPTC: a UTF-8 block", with_scan({}),
         concat({iptc_dataset(1, 90, "\x1B%G"), Bytes{0x1C, 2, 0, 0, 2, 0, 4},
                 iptc_dataset(2, 105, "Preis 5 \xE2\x82\xAC")})},
        {"undeclared block: Windows-1252",
         with_scan({photoshop_app13({photoshop_8bim(1028, iptc_dataset(2, 25, "Stra\xDF" "e"))})}),
         concat({iptc_dataset(2, 25, "Stra\xDF" "e"), iptc_dataset(2, 105, "Preis 5 \x80")})},
    };
    for (const Case& c : cases) {
        VectorSink sink;
        ASSERT_EQ(rewrite(c.source, {{{kHeadline, "Preis 5 €"}}}, &sink), METAEDIT_OK) << c.what;
        Bytes app13;
        for (const JpegPiece& p : jpeg_pieces(sink.out))
            if (p.marker == 0xED)
                app13 = p.bytes;
        EXPECT_EQ(app13, photoshop_app13({photoshop_8bim(1028, c.iptc)})) << c.what;
        MetaList list = read_back(sink.out);
        EXPECT_EQ(text_of(list.iptc_texts[15], list.iptc_lengths[15]), "Preis 5 €") << c.what;
        meta_list_free(&list);
    }
}

TEST(MetaEditRewrite, AFailingSinkEndsTheWrite)
{
    const Bytes source = with_scan({com("a")}, Bytes{1, 2, 3});
    // The full run gives the output length, and every shorter cutoff below is tried.
    VectorSink whole;
    ASSERT_EQ(rewrite(source, {{{kComment, "neu"}, {kCaption, "x"}}}, &whole), METAEDIT_OK);
    // A sink failing after any byte count from 0 to one short of the whole output must end the
    // rewrite with METAEDIT_WRITE_FAILED.
    for (uint64_t limit = 0; limit < whole.out.size(); ++limit) {
        VectorSink sink;
        sink.fail_after = limit;
        EXPECT_EQ(rewrite(source, {{{kComment, "neu"}, {kCaption, "x"}}}, &sink), METAEDIT_WRITE_FAILED) << limit;
    }
}

TEST(MetaEditBuffer, GrowsToItsLimitAndNoFurther)
{
    MetaEditBuffer buffer = {};
    // Four 1 MiB blocks fill the buffer exactly to METAEDIT_BUFFER_MAX.
    const std::vector<uint8_t> block(1 << 20, 7);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(metaedit_buffer_append(&buffer, block.data(), block.size()), 1);
    EXPECT_EQ(buffer.length, METAEDIT_BUFFER_MAX);
    // One byte more is refused whole, and the length stays at the maximum.
    EXPECT_EQ(metaedit_buffer_append(&buffer, block.data(), 1), 0);
    EXPECT_EQ(buffer.length, METAEDIT_BUFFER_MAX);
    // Even a dataset with no data needs room for its header, so a full buffer refuses it.
    EXPECT_EQ(metaedit_iptc_append(&buffer, 2, 5, block.data(), 0), 0);
    metaedit_buffer_free(&buffer);
    // After free the buffer takes appends again; 0x7FFF is the largest data length accepted,
    // 0x8000 is refused.
    EXPECT_EQ(metaedit_iptc_append(&buffer, 2, 5, block.data(), 0x8000), 0) << "extended lengths are never written";
    EXPECT_EQ(metaedit_iptc_append(&buffer, 2, 5, block.data(), 0x7FFF), 1);
    metaedit_buffer_free(&buffer);
}

}  // namespace
