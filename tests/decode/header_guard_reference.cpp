/*
 * Cross-checks the product's header guard, decode_header_allows, against what libjpeg and giflib
 * themselves read from the same bytes. libjpeg_reading and giflib_verdict each run a library over
 * memory with its errors trapped. guard_reference_disagreement then tests their sizes with the
 * same size check and returns a message for the first disagreement, or nullptr.
 */
#include "tests/decode/header_guard_reference.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>

namespace {

struct JpegReading {
    bool frame_read;  // a frame header's sides were read (perhaps then refused)
    bool header_ok;   // jpeg_read_header reached the first scan without error
    uint32_t width, height;
};

// manager comes first so that info->err, which points at it, can be cast back to the whole struct
// in jpeg_fail.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's exiting error handler with a jump back into libjpeg_reading.
void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

void jpeg_quiet(j_common_ptr) {}

// libjpeg reads the sides of a frame header before it checks anything
// else, so after any error the sides it took are still there.
JpegReading libjpeg_reading(const uint8_t* bytes, size_t size)
{
    JpegReading reading = {};
    jpeg_decompress_struct info = {};
    JpegErrors errors = {};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_fail;
    errors.manager.output_message = jpeg_quiet;
    // A failing read jumps back here with a nonzero value and skips the header result, which
    // leaves header_ok false.
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
        reading.header_ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    }
    reading.width = info.image_width;
    reading.height = info.image_height;
    // Zero for both sides counts as no frame seen.
    reading.frame_read = reading.width != 0 || reading.height != 0;
    jpeg_destroy_decompress(&info);
    return reading;
}

struct GifMemory {
    const uint8_t* bytes;
    size_t size, at;
};

// Serves the next bytes from memory: with 10 bytes and 8 used, a request for 4 gets 2, and a
// negative count gets 0.
int gif_read(GifFileType* file, GifByteType* dst, int n)
{
    auto* memory = static_cast<GifMemory*>(file->UserData);
    const size_t left = memory->size - memory->at;
    const size_t take = n < 0 ? 0 : (static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left);
    if (take)
        std::memcpy(dst, memory->bytes + memory->at, take);
    memory->at += take;
    return static_cast<int>(take);
}

// GIF_NOT_READ means giflib could not open the data; GIF_NO_CLAIM means the walk stopped on an
// error before the terminator, so nothing is asserted.
enum GifVerdict { GIF_NOT_READ, GIF_MUST_REFUSE, GIF_MUST_ALLOW, GIF_NO_CLAIM };

// giflib's record walk without decompressing (DGifSlurp would allocate the
// raster of every frame a hostile file claims).
GifVerdict giflib_verdict(const uint8_t* bytes, size_t size, DecodeSizeCheck size_ok)
{
    GifMemory memory = {bytes, size, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&memory, gif_read, &error);
    if (!file)
        return GIF_NOT_READ;
    // The logical screen is checked before any frame.
    if (!size_ok(static_cast<uint32_t>(file->SWidth), static_cast<uint32_t>(file->SHeight))) {
        DGifCloseFile(file, &error);
        return GIF_MUST_REFUSE;
    }
    GifVerdict verdict = GIF_NO_CLAIM;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (verdict == GIF_NO_CLAIM && DGifGetRecordType(file, &type) == GIF_OK) {
        GifByteType* block = nullptr;
        bool ok = true;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(file) != GIF_OK)
                break;
            const auto w = static_cast<uint32_t>(file->Image.Width), h = static_cast<uint32_t>(file->Image.Height);
            // A frame with a zero side is not size-checked, while a frame with neither a global
            // nor a local colour map must be refused.
            if ((w != 0 && h != 0 && !size_ok(w, h)) || (!file->SColorMap && !file->Image.ColorMap)) {
                verdict = GIF_MUST_REFUSE;
                break;
            }
            int code_size = 0;
            ok = DGifGetCode(file, &code_size, &block) == GIF_OK;
            // Skips the compressed blocks one by one until giflib hands back a null block.
            while (ok && block)
                ok = DGifGetCodeNext(file, &block) == GIF_OK;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            ok = DGifGetExtension(file, &code, &block) == GIF_OK;
            while (ok && block)
                ok = DGifGetExtensionNext(file, &block) == GIF_OK;
        } else if (type == TERMINATE_RECORD_TYPE) {
            // Only a walk that reaches the terminator, with every frame accepted, must be allowed.
            verdict = GIF_MUST_ALLOW;
        }
        if (!ok)
            break;
    }
    DGifCloseFile(file, &error);
    return verdict;
}

}  // namespace

const char* guard_reference_disagreement(const uint8_t* bytes, size_t size, DecodeSizeCheck size_ok)
{
    DecodeMemorySource memory = {bytes, size};
    const bool allowed = decode_header_allows(decode_memory_byte_source(&memory), size_ok);
    // The JPEG check runs only for data that starts with the SOI marker; the GIF check below runs
    // for every input.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        const JpegReading jpeg = libjpeg_reading(bytes, size);
        if (allowed && jpeg.frame_read && !size_ok(jpeg.width, jpeg.height))
            return "allowed a JPEG whose frame libjpeg reads over the limit";
        // A refusal counts as wrong only when libjpeg read the header cleanly within the limit and
        // the input is no larger than kGuardReferenceWithinBudget.
        if (!allowed && jpeg.header_ok && size_ok(jpeg.width, jpeg.height) && size <= kGuardReferenceWithinBudget)
            return "refused a JPEG that libjpeg reads within the limit";
    }
    switch (giflib_verdict(bytes, size, size_ok)) {
    case GIF_MUST_REFUSE:
        if (allowed)
            return "allowed a GIF that giflib reads over the limit or without colours";
        break;
    case GIF_MUST_ALLOW:
        if (!allowed)
            return "refused a GIF that giflib reads whole within the limit";
        break;
    case GIF_NOT_READ:
    case GIF_NO_CLAIM:
        break;
    }
    return nullptr;
}
