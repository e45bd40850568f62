/*
 * Pure helpers for frame grabs: choosing seek times, fitting a frame into a thumbnail box,
 * checking and sampling 32-bit pixel rows, reading and writing the preview BMP, and parsing the
 * preview child's command line and ffprobe's duration text. The functions share no state, so they
 * can be called in any order. Sizes from headers or callers are widened to 64 bits and checked
 * against the frame limits before any pointer into the pixels is formed.
 */
#include "video/video_frame_rules.h"

#include <cstring>
#include <cwchar>

#include "video/video_extension.h"

namespace {

// Little-endian reads and writes, the byte order of BMP header fields, done byte by byte so no
// alignment is assumed.
uint32_t read_u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void write_u32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// Absolute value computed in unsigned arithmetic, so INT64_MIN gives 2^63 instead of overflowing.
uint64_t magnitude(int64_t value) { return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value); }

}  // namespace

// Any attempt other than 1 or 2 takes the first-attempt rule. For a 300,000 ms clip, attempt 0 is
// 10,000, attempt 1 is 150,000 and attempt 2 is 225,000. A 50,000 ms clip starts at 5,000 and a
// 700,000 ms clip at 120,000.
uint64_t video_frame_grab_time(uint64_t duration_ms, int attempt)
{
    if (duration_ms == 0)
        return attempt == 0 ? 5000 : attempt == 1 ? 15000 : 0;
    uint64_t time;
    if (attempt == 1)
        time = duration_ms / 2;
    else if (attempt == 2)
        time = duration_ms - duration_ms / 4;
    else if (duration_ms > 599999)
        time = 120000;
    else if (duration_ms >= 100000)
        time = 10000;
    else
        time = duration_ms / 10;
    // Clamped to the last millisecond, so a seek never lands at or past the end; a 1 ms clip seeks
    // to 0.
    return time < duration_ms - 1 ? time : duration_ms - 1;
}

bool video_frame_box_size(uint32_t width, uint32_t height, uint32_t box, uint32_t* out_width,
                          uint32_t* out_height)
{
    if (box == 0 || width == 0 || height == 0 || width > kVideoFrameMaxSide || height > kVideoFrameMaxSide ||
        static_cast<uint64_t>(width) * height > kVideoFrameMaxPixels)
        return false;
    // The longer side takes the box and the shorter side is scaled in 64 bits, rounded down:
    // 1920x1080 into 196 gives 196 x (1080*196/1920 = 110). A very thin strip would scale to 0,
    // hence the floor of 1.
    uint64_t w = box, h = box;
    if (width >= height)
        h = static_cast<uint64_t>(height) * box / width;
    else
        w = static_cast<uint64_t>(width) * box / height;
    *out_width = static_cast<uint32_t>(w ? w : 1);
    *out_height = static_cast<uint32_t>(h ? h : 1);
    return true;
}

bool video_frame_source_ok(const void* first_row, int32_t stride, uint32_t width, uint32_t height)
{
    uint32_t w = 0, h = 0;
    // A box of 1 is used only so that video_frame_box_size applies the side and pixel limits; its
    // output is discarded.
    return first_row && stride != INT32_MIN && magnitude(stride) >= 4ull * width &&
           video_frame_box_size(width, height, 1, &w, &h);
}

bool video_pixels_are_black(const uint8_t* first_row, int64_t stride, uint32_t width, uint32_t height)
{
    if (!first_row || width == 0 || height == 0)
        return false;
    // This gives about 32 samples per axis at any resolution: 1920x1080 steps by 61 and 34, giving
    // 32 x 32 = 1024 samples. Only the first three bytes of each pixel are read.
    const uint32_t step_x = width / 32 + 1, step_y = height / 32 + 1;
    uint64_t samples = 0, sum = 0, bright = 0;
    for (uint32_t y = 0; y < height; y += step_y) {
        const uint8_t* row = first_row + static_cast<int64_t>(y) * stride;
        for (uint32_t x = 0; x < width; x += step_x) {
            const uint8_t* p = row + 4ull * x;
            const uint32_t s = static_cast<uint32_t>(p[0]) + p[1] + p[2];
            sum += s / 3;
            bright += s > 50;
            ++samples;
        }
    }
    // Both tests avoid division. Mean test: the sum of per-sample averages is at most 6 per
    // sample. Bright test: 100*bright <= 2*samples, so with 1024 samples 20 bright ones pass and
    // 21 fail.
    return samples > 0 && 6 * samples >= sum && 2 * samples >= 100 * bright;
}

bool video_bmp_parse(const uint8_t* bytes, size_t length, uint32_t box, VideoBmpView* view)
{
    if (!bytes || length < kVideoBmpHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const uint64_t info_size = read_u32(bytes + 14);
    // Only one plane of 32 bits per pixel is accepted, so every row is exactly 4 x width bytes
    // with no padding.
    if (info_size < 40 || read_u16(bytes + 26) != 1 || read_u16(bytes + 28) != 32)
        return false;
    const uint64_t offset = read_u32(bytes + 10);
    // The pixels must start after the file and info headers and not past the end; offset <= length
    // also keeps length - offset from wrapping below.
    if (offset > length || offset < info_size + 14)
        return false;
    // Both fields are signed 32-bit values, and a negative height marks top-down rows, so its
    // magnitude is the row count. Both sides must fit the box, which also bounds row_bytes.
    const int64_t width = static_cast<int32_t>(read_u32(bytes + 18));
    const int64_t height = static_cast<int32_t>(read_u32(bytes + 22));
    const uint64_t rows = magnitude(height);
    if (width <= 0 || static_cast<uint64_t>(width) > box || rows == 0 || rows > box)
        return false;
    const uint64_t row_bytes = 4 * static_cast<uint64_t>(width);
    // Divided, not multiplied: no product of header fields can wrap.
    if (rows > (length - offset) / row_bytes)
        return false;
    const uint32_t compression = read_u32(bytes + 30);
    // Bit fields are accepted only when the masks at bytes 54..65 are red, green and blue in the
    // plain 32-bit layout, and the pixels must then start past those masks.
    if (compression == 3) {
        if (offset <= 65 || length <= 65 || read_u32(bytes + 54) != 0x00FF0000u ||
            read_u32(bytes + 58) != 0x0000FF00u || read_u32(bytes + 62) != 0x000000FFu)
            return false;
    } else if (compression != 0) {
        return false;
    }
    const uint8_t* pixels = bytes + offset;
    view->width = static_cast<uint32_t>(width);
    view->height = static_cast<uint32_t>(rows);
    // A positive height means bottom-up storage: the top image row is the last one in memory, so
    // the view starts there and steps back by row_bytes.
    if (height > 0) {
        view->first_row = pixels + (rows - 1) * row_bytes;
        view->stride = -static_cast<int32_t>(row_bytes);
    } else {
        view->first_row = pixels;
        view->stride = static_cast<int32_t>(row_bytes);
    }
    return true;
}

uint64_t video_bmp_size(uint32_t width, uint32_t height)
{
    return kVideoBmpHeaderSize + 4ull * width * height;
}

void video_bmp_write(uint8_t* out, const uint8_t* first_row, int64_t stride, uint32_t width, uint32_t height)
{
    const uint64_t pixels = 4ull * width * height;
    // The zeroed header leaves compression, resolution and colour counts at 0; only the fields
    // below are filled in.
    std::memset(out, 0, kVideoBmpHeaderSize);
    out[0] = 'B';
    out[1] = 'M';
    write_u32(out + 2, static_cast<uint32_t>(kVideoBmpHeaderSize + pixels));
    write_u32(out + 10, kVideoBmpHeaderSize);
    write_u32(out + 14, 40);
    write_u32(out + 18, width);
    // A negative height in two's complement marks top-down rows, matching the copy order below.
    write_u32(out + 22, 0u - height);
    out[26] = 1;
    out[28] = 32;
    write_u32(out + 34, static_cast<uint32_t>(pixels));
    // Rows are packed at 4 x width bytes; any larger or negative source stride is absorbed by the
    // per-row copy.
    const size_t row_bytes = 4ull * width;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(out + kVideoBmpHeaderSize + y * row_bytes, first_row + static_cast<int64_t>(y) * stride,
                    row_bytes);
}

bool video_frame_buffer_first_row(uint8_t* data, uint64_t length, int32_t stride, uint32_t width,
                                  uint32_t height, uint8_t** first_row)
{
    const uint64_t pitch = magnitude(stride);
    if (!data || width == 0 || height == 0 || width > kVideoFrameMaxSide || height > kVideoFrameMaxSide ||
        stride == INT32_MIN || pitch < 4ull * width)
        return false;
    // This is the offset of the last row in memory, and the buffer must reach it plus one full
    // row. Example: 1920 wide, 3 rows and a stride magnitude of 8000 need 16000 + 7680 = 23680
    // bytes.
    const uint64_t last = (static_cast<uint64_t>(height) - 1) * pitch;
    if (length < 4ull * width + last)
        return false;
    *first_row = stride < 0 ? data + last : data;
    return true;
}

int video_preview_args(int argc, const wchar_t* const* argv, uint32_t* box, const wchar_t** path)
{
    // A result of -1 lets the caller run normally. Once argv[1] is exactly the flag, this process
    // is the child, and bad arguments give 1 rather than -1.
    if (argc < 2 || !argv || !argv[1] || std::wcscmp(argv[1], L"--vl-video-preview") != 0)
        return -1;
    if (argc != 4 || !argv[2] || !argv[3] || !argv[2][0])
        return 1;
    uint32_t value = 0;
    // Only decimal digits are allowed, with no sign or spaces. The check after each digit stops
    // the value at 257 at most, so it cannot overflow. Leading zeros pass ("0196" is 196), but "0"
    // is refused below.
    for (const wchar_t* c = argv[2]; *c; ++c) {
        if (*c < L'0' || *c > L'9')
            return 1;
        value = value * 10 + static_cast<uint32_t>(*c - L'0');
        if (value > kVideoPreviewMaxBox)
            return 1;
    }
    if (value < 1 || !video_has_video_extension(argv[3]))
        return 1;
    *box = value;
    *path = argv[3];
    return 0;
}

uint64_t video_ffprobe_duration_ms(const char* text, size_t length)
{
    // The limit is checked after each digit, so seconds*1000 cannot overflow.
    constexpr uint64_t kLimitSeconds = 315360000;
    if (!text)
        return 0;
    size_t i = 0;
    // Spaces and \t..\r are skipped and one '+' is allowed. A '-' is not skipped, so negative
    // values read no digits and give 0.
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < length && text[i] == '+')
        ++i;
    uint64_t seconds = 0, ms = 0;
    bool digits = false, above_zero = false;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        seconds = seconds * 10 + static_cast<uint64_t>(text[i] - '0');
        digits = true;
        if (seconds >= kLimitSeconds)
            return 0;
    }
    above_zero = seconds > 0;
    // Only three fractional digits are kept; later ones are truncated and fewer are padded:
    // "12.3456" gives 12,345 ms and "12.3" gives 12,300. Text after the number, such as a newline,
    // is ignored.
    if (i < length && text[i] == '.') {
        int place = 0;
        for (++i; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++place) {
            digits = true;
            above_zero = above_zero || text[i] != '0';
            if (place < 3)
                ms = ms * 10 + static_cast<uint64_t>(text[i] - '0');
        }
        for (; place < 3; ++place)
            ms *= 10;
    } else {
        ms = 0;
    }
    // "N/A", "." and "0.000" all give 0, because they have no digit or no nonzero digit.
    if (!digits || !above_zero)
        return 0;
    return seconds * 1000 + ms;
}
