/*
 * Streams a multi-page PDF with one RGB image per page. print_pdf_writer_begin allocates the
 * object-offset table and writes the header, the catalog and a page tree that already names every
 * page. print_pdf_write_page then writes the next page's four objects and deflates the image row
 * by row. print_pdf_writer_finish writes the cross-reference table from the recorded offsets. All
 * output goes through print_pdf_out_write, which keeps the byte total that offsets come from and
 * latches failed, so any failure makes every later step fail, finish included.
 */
#include "print/pdf_writer.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "image/image_alloc.h"
#include "image/image_limits.h"

namespace {

constexpr uint32_t kDeflateBufferBytes = 32768;
constexpr double kA4ShortPt = 595.28;
constexpr double kA4LongPt = 841.89;
// 14.17 pt (about 5 mm) of white on each side of a fitted image.
constexpr double kA4BorderPt = 28.34;
constexpr double kMaxPagePt = 14400.0;

// A dpi that is not finite or lies outside 1 .. kImageMaxDpi becomes 96, which keeps the point
// sizes finite and positive.
double usable_dpi(double dpi)
{
    return (std::isfinite(dpi) && dpi >= 1.0 && dpi <= kImageMaxDpi) ? dpi : 96.0;
}

// Deflates what z holds and writes every byte that comes out, repeating
// while input remains or the buffer came back full. `flush` is Z_NO_FLUSH
// for rows and Z_FINISH for the end; *ended is set when deflate reports the
// stream's end.
bool deflate_and_write(PdfWriter* writer, z_stream* z, uint8_t* buffer, int flush, uint64_t* compressed,
                       bool* ended)
{
    // With Z_NO_FLUSH the loop ends once the input is used up and the buffer came back not full,
    // since a full buffer may leave output inside deflate. With Z_FINISH it repeats until
    // Z_STREAM_END.
    for (;;) {
        z->next_out = buffer;
        z->avail_out = kDeflateBufferBytes;
        int status = deflate(z, flush);
        // Z_BUF_ERROR only says that no progress was possible, which happens
        // when the previous call filled the buffer exactly.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
        uint32_t produced = kDeflateBufferBytes - z->avail_out;
        if (produced > 0) {
            if (!print_pdf_out_write(writer, buffer, produced)) return false;
            *compressed += produced;
        }
        if (status == Z_STREAM_END) {
            *ended = true;
            return true;
        }
        if (flush == Z_FINISH) continue;
        if (z->avail_in == 0 && z->avail_out != 0) return true;
    }
}

}  // namespace

bool print_pdf_out_write(PdfWriter* writer, const void* bytes, uint64_t length)
{
    if (writer->failed) return false;
    // Written as a subtraction so that total + length cannot wrap. total stays within
    // kPdfMaxBytes, so every offset fits the ten digits of the xref.
    if (length > kPdfMaxBytes - writer->total || !writer->out ||
        (length > 0 && !writer->out(writer->stream, static_cast<const uint8_t*>(bytes), length))) {
        writer->failed = true;
        return false;
    }
    writer->total += length;
    return true;
}

bool print_pdf_printf(PdfWriter* writer, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length it needed, so a result above 1023 means the text was cut.
    if (length < 0 || length > 1023) {
        writer->failed = true;
        return false;
    }
    return print_pdf_out_write(writer, text, static_cast<uint64_t>(length));
}

bool print_pdf_begin_object(PdfWriter* writer, uint32_t number)
{
    if (!writer->offsets || number == 0 || number >= writer->offset_count) {
        writer->failed = true;
        return false;
    }
    // The offset is taken before the "obj" line is written, because the xref must point at that
    // line.
    writer->offsets[number] = writer->total;
    return print_pdf_printf(writer, "%u 0 obj\n", number);
}

void print_pdf_format_hundredths(double value, char* out)
{
    // Worked: 14.17 gives 1417 and "14.17", 0.5 gives "0.50", and -3 or NaN give "0.00". At most 8
    // digits come before the point, so 16 chars are enough.
    double scaled = std::floor(value * 100.0 + 0.5);
    uint32_t v = 0;
    if (std::isfinite(scaled) && scaled > 0 && scaled <= 4294967295.0) v = static_cast<uint32_t>(scaled);
    std::snprintf(out, 16, "%u.%02u", v / 100, v % 100);
}

bool print_pdf_page_geometry(uint32_t pixel_width, uint32_t pixel_height, double dpi_x, double dpi_y,
                             uint32_t choice, PdfPageGeometry* out)
{
    if (pixel_width == 0 || pixel_height == 0 || choice > kPdfPageImageSize) return false;
    double w = std::fmax(0.01, pixel_width * 72.0 / usable_dpi(dpi_x));
    double h = std::fmax(0.01, pixel_height * 72.0 / usable_dpi(dpi_y));
    PdfPageGeometry g;
    if (choice == kPdfPageImageSize) {
        // This only shrinks. A 30000 x 1000 px image at 72 dpi gives f = 0.48 and a 14400 x 480 pt
        // page; smaller images keep f = 1.
        double f = std::fmin(std::fmin(kMaxPagePt / h, kMaxPagePt / w), 1.0);
        g.page_width = g.image_width = w * f;
        g.page_height = g.image_height = h * f;
    } else {
        g.page_width = choice == kPdfPageA4Portrait ? kA4ShortPt : kA4LongPt;
        g.page_height = choice == kPdfPageA4Portrait ? kA4LongPt : kA4ShortPt;
        // Worked: a 720 x 480 pt image on portrait A4 gives f = min(813.55 / 480, 566.94 / 720) =
        // 0.7874. The image becomes 566.94 x 377.96 pt, with left 14.17 and bottom about 231.97.
        // An f above 1 enlarges small images.
        double f = std::fmin((g.page_height - kA4BorderPt) / h, (g.page_width - kA4BorderPt) / w);
        g.image_width = w * f;
        g.image_height = h * f;
    }
    g.page_width = std::fmax(0.01, g.page_width);
    g.page_height = std::fmax(0.01, g.page_height);
    g.left = (g.page_width - g.image_width) / 2;
    g.bottom = (g.page_height - g.image_height) / 2;
    *out = g;
    return true;
}

void print_pdf_row_to_rgb(const uint8_t* bgra, uint32_t width, uint8_t* rgb)
{
    for (uint32_t x = 0; x < width; ++x, bgra += 4, rgb += 3) {
        int a = bgra[3];
        // Bytes are in BGRA order, so byte 2 is red. Worked: a = 255 keeps c (c = 100 gives 100),
        // a = 0 gives 255 for any c, and a = 128 over c = 0 gives 127. The numerator is never
        // negative, since a x (c - 255) is at least -65025.
        rgb[0] = static_cast<uint8_t>((a * (bgra[2] - 255) + 65152) / 255);
        rgb[1] = static_cast<uint8_t>((a * (bgra[1] - 255) + 65152) / 255);
        rgb[2] = static_cast<uint8_t>((a * (bgra[0] - 255) + 65152) / 255);
    }
}

bool print_pdf_writer_begin(PdfWriter* writer, PdfOutputFn out, void* stream, uint32_t page_count)
{
    *writer = PdfWriter{};
    writer->out = out;
    writer->stream = stream;
    if (page_count == 0 || page_count > kPdfMaxPages) {
        writer->failed = true;
        return false;
    }
    // Entry 0 is the xref's free entry. Two pages give 11 entries, numbered 0 .. 10, with the
    // pages at 3 and 7.
    uint32_t objects = 4 * page_count + 3;
    writer->offsets = static_cast<uint64_t*>(image_alloc_array_zeroed(objects, sizeof(uint64_t)));
    if (!writer->offsets) {
        writer->failed = true;
        return false;
    }
    writer->offset_count = objects;
    writer->page_count = page_count;
    static const uint8_t header[15] = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', '%', 0xE2, 0xE3, 0xCF, 0xD3, '\n'};
    if (!print_pdf_out_write(writer, header, sizeof header)) return false;
    if (!print_pdf_begin_object(writer, 1) ||
        !print_pdf_printf(writer, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"))
        return false;
    // Kids lists 4k + 3 for every page in advance, so pages must be written in order.
    if (!print_pdf_begin_object(writer, 2) || !print_pdf_printf(writer, "<< /Type /Pages /Count %u /Kids [", page_count))
        return false;
    for (uint32_t k = 0; k < page_count; ++k)
        if (!print_pdf_printf(writer, "%u 0 R ", 4 * k + 3)) return false;
    return print_pdf_printf(writer, "] >>\nendobj\n");
}

bool print_pdf_write_page(PdfWriter* writer, const PixelView& view, double dpi_x, double dpi_y, uint32_t choice,
                          const std::atomic<int32_t>* cancel)
{
    PdfPageGeometry g;
    if (writer->failed || !writer->offsets || writer->pages_written >= writer->page_count ||
        !image_view_is_valid(view) || !print_pdf_page_geometry(view.width, view.height, dpi_x, dpi_y, choice, &g)) {
        writer->failed = true;
        return false;
    }
    uint32_t p = 4 * writer->pages_written + 3;
    char pw[16], ph[16], iw[16], ih[16], left[16], bottom[16];
    print_pdf_format_hundredths(g.page_width, pw);
    print_pdf_format_hundredths(g.page_height, ph);
    print_pdf_format_hundredths(g.image_width, iw);
    print_pdf_format_hundredths(g.image_height, ih);
    print_pdf_format_hundredths(g.left, left);
    print_pdf_format_hundredths(g.bottom, bottom);
    char content[128];
    // cm maps the unit square the image is drawn into onto image_width x image_height at (left,
    // bottom). Six strings of at most 11 chars keep the text under 128 bytes.
    int content_length = std::snprintf(content, sizeof content, "q\n%s 0 0 %s %s %s cm\n/Im0 Do\nQ\n", iw, ih, left, bottom);
    if (content_length < 0 || content_length >= static_cast<int>(sizeof content)) {
        writer->failed = true;
        return false;
    }
    // /Length refers to object p + 3 because the compressed size is known only after the rows are
    // written.
    if (!print_pdf_begin_object(writer, p) ||
        !print_pdf_printf(writer,
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Resources << /XObject << /Im0 %u 0 R >> "
                          ">> /Contents %u 0 R >>\nendobj\n",
                          pw, ph, p + 2, p + 1) ||
        !print_pdf_begin_object(writer, p + 1) ||
        !print_pdf_printf(writer, "<< /Length %d >>\nstream\n", content_length) ||
        !print_pdf_out_write(writer, content, static_cast<uint64_t>(content_length)) ||
        !print_pdf_printf(writer, "endstream\nendobj\n") || !print_pdf_begin_object(writer, p + 2) ||
        !print_pdf_printf(writer,
                          "<< /Type /XObject /Subtype /Image /Width %u /Height %u /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8 /Filter /FlateDecode /Length %u 0 R >>\nstream\n",
                          view.width, view.height, p + 3))
        return false;

    bool ok = false;
    bool ended = false;
    bool z_open = false;
    uint64_t compressed = 0;
    z_stream z{};
    uint8_t* rgb = static_cast<uint8_t*>(image_alloc_array(view.width, 3));
    uint8_t* buffer = static_cast<uint8_t*>(image_alloc_array(kDeflateBufferBytes, 1));
    // z_open makes deflateEnd run only after a successful init.
    if (rgb && buffer && deflateInit(&z, 6) == Z_OK) {
        z_open = true;
        ok = true;
        for (uint32_t y = 0; ok && y < view.height; ++y) {
            if (cancel && cancel->load() != 0) {
                ok = false;
                break;
            }
            print_pdf_row_to_rgb(image_view_row(view, y), view.width, rgb);
            z.next_in = rgb;
            z.avail_in = view.width * 3;
            ok = deflate_and_write(writer, &z, buffer, Z_NO_FLUSH, &compressed, &ended);
        }
        // ended must be set, because without Z_STREAM_END the stream is incomplete.
        if (ok) ok = deflate_and_write(writer, &z, buffer, Z_FINISH, &compressed, &ended) && ended;
        ok = ok && print_pdf_printf(writer, "\nendstream\nendobj\n") && print_pdf_begin_object(writer, p + 3) &&
             print_pdf_printf(writer, "%llu\nendobj\n", static_cast<unsigned long long>(compressed));
    }
    if (z_open) deflateEnd(&z);
    image_free(buffer);
    image_free(rgb);
    if (!ok) {
        writer->failed = true;
        return false;
    }
    // A page is counted only after all four of its objects are written, so finish rejects a short
    // document.
    ++writer->pages_written;
    return true;
}

bool print_pdf_writer_finish(PdfWriter* writer)
{
    if (writer->failed || !writer->offsets || writer->pages_written != writer->page_count) {
        writer->failed = true;
        return false;
    }
    uint64_t xref = writer->total;
    // Entry 0 is the free head, with generation 65535. Each later entry is an offset recorded by
    // print_pdf_begin_object, zero-padded to ten digits.
    if (!print_pdf_printf(writer, "xref\n0 %u\n0000000000 65535 f \n", writer->offset_count)) return false;
    for (uint32_t n = 1; n < writer->offset_count; ++n)
        if (!print_pdf_printf(writer, "%010llu 00000 n \n", static_cast<unsigned long long>(writer->offsets[n])))
            return false;
    // startxref gives the offset of the "xref" line, taken before that line was written; %%%%
    // prints "%%".
    return print_pdf_printf(writer, "trailer\n<< /Size %u /Root 1 0 R >>\nstartxref\n%llu\n%%%%EOF\n",
                            writer->offset_count, static_cast<unsigned long long>(xref));
}

void print_pdf_writer_free(PdfWriter* writer)
{
    image_free(writer->offsets);
    writer->offsets = nullptr;
    writer->offset_count = 0;
}
