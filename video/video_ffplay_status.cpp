/*
 * Turns ffplay's error-output bytes into a playback position and a clip duration.
 * video_ffplay_parse_status collects bytes into the FfplayStatus line buffer across any chunking,
 * and at each carriage return or line feed finish_line sends the line to either the "Duration:"
 * parser or the status-line parser. Both read seconds as milliseconds through
 * video_ffplay_parse_time. Position is the last clock minus the start offset, recomputed whenever
 * either value arrives, in whichever order.
 */
#include "video/video_ffplay_status.h"

#include <cstring>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_blanks(const char* p, const char* end)
{
    while (p < end && is_blank(*p))
        ++p;
    return p;
}

bool starts_with(const char* p, const char* end, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    // The remaining length is checked first, so memcmp never reads past end.
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

const char* find(const char* p, const char* end, const char* needle)
{
    const size_t n = std::strlen(needle);
    // Stops once fewer than n bytes remain, so a needle longer than the rest of the line gives
    // null.
    for (; static_cast<size_t>(end - p) >= n; ++p)
        if (std::memcmp(p, needle, n) == 0)
            return p;
    return nullptr;
}

void update_position(FfplayStatus* s)
{
    // Until a start offset is read, the clock itself is the position; clock 12340 with start 500
    // gives 11840, and a clock below start clamps to 0.
    const int64_t start = s->start_seen ? s->start : 0;
    const int64_t position = s->clock - start;
    s->position = position > 0 ? position : 0;
}

// "Duration: 00:01:05.50, start: 0.500000, bitrate: ..."
void parse_duration_line(FfplayStatus* s, const char* p, const char* end)
{
    // 9 skips "Duration:", which the caller already matched.
    const char* q = skip_blanks(p + 9, end);
    uint64_t hours = 0;
    int digits = 0;
    // At most 8 digits are read, but only 1 to 7 are accepted below, so an overlong hour field
    // leaves duration unchanged while start can still be read.
    while (q < end && is_digit(*q) && digits < 8) {
        hours = hours * 10 + static_cast<uint64_t>(*q - '0');
        ++digits;
        ++q;
    }
    if (digits >= 1 && digits <= 7 && end - q >= 4 && q[0] == ':' && q[1] >= '0' && q[1] <= '5' && is_digit(q[2]) &&
        q[3] == ':') {
        // For "00:01:05.50," hours 0, minutes 1 and seconds_ms 5500 give (0 + 60) * 1000 + 5500 =
        // 65500.
        const uint64_t minutes = static_cast<uint64_t>((q[1] - '0') * 10 + (q[2] - '0'));
        int64_t seconds_ms = 0;
        const char* after = video_ffplay_parse_time(q + 4, end, &seconds_ms);
        // The seconds must be under 60000 ms and be followed by a comma; anything else keeps the
        // previous duration.
        if (after && after < end && *after == ',' && seconds_ms >= 0 && seconds_ms < 60000)
            s->duration = (hours * 3600 + minutes * 60) * 1000 + static_cast<uint64_t>(seconds_ms);
    }
    // start is searched for separately, so it is read even when the duration was rejected.
    const char* start = find(p, end, ", start:");
    if (start) {
        int64_t value = 0;
        const char* after = video_ffplay_parse_time(skip_blanks(start + 8, end), end, &value);
        if (after && (after == end || *after == ',')) {
            s->start_seen = 1;
            s->start = value;
            // Position is recomputed only once a clock exists.
            if (s->status_seen)
                update_position(s);
        }
    }
}

// "  12.34 A-V:  0.001 fd=   0 aq=    0KB vq=    0KB sq=    0B"
void parse_status_line(FfplayStatus* s, const char* p, const char* end)
{
    int64_t clock = 0;
    const char* q = video_ffplay_parse_time(p, end, &clock);
    // The clock must be followed by a blank; other lines are ignored.
    if (!q || q == end || !is_blank(*q))
        return;
    q = skip_blanks(q, end);
    // "M-A:" lines clear video_clock, while "A-V:" and "M-V:" set it.
    const bool audio_only = starts_with(q, end, "M-A:");
    if (!audio_only && !starts_with(q, end, "A-V:") && !starts_with(q, end, "M-V:"))
        return;
    s->status_seen = 1;
    s->clock = clock;
    s->video_clock = audio_only ? 0 : 1;
    update_position(s);
}

void finish_line(FfplayStatus* s)
{
    const char* p = s->line;
    const char* end = s->line + s->line_length;
    p = skip_blanks(p, end);
    if (starts_with(p, end, "Duration:"))
        parse_duration_line(s, p, end);
    else
        parse_status_line(s, p, end);
}

}  // namespace

const char* video_ffplay_parse_time(const char* text, const char* end, int64_t* out_ms)
{
    const char* p = text;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // A sign with no digit after it is not a number.
    if (p >= end || !is_digit(*p))
        return nullptr;
    int64_t value = 0;
    while (p < end && is_digit(*p)) {
        // Checking before multiplying keeps value below 10^10, so value * 1000 cannot overflow
        // int64_t.
        if (value > 999999999)
            return nullptr;
        value = value * 10 + (*p - '0');
        ++p;
    }
    int64_t ms = 0;
    if (p < end && *p == '.') {
        if (p + 1 >= end || !is_digit(p[1]))
            return nullptr;
        ++p;
        int digits = 0;
        while (p < end && is_digit(*p)) {
            // Only three fraction digits count: "12.3456" gives 12345.
            if (digits < 3) {
                ms = ms * 10 + (*p - '0');
                ++digits;
            }
            ++p;
        }
        // Short fractions are padded: "12.5" gives 5, then 500, so 12500 in all.
        for (; digits < 3; ++digits)
            ms *= 10;
    }
    const int64_t total = value * 1000 + ms;
    *out_ms = negative ? -total : total;
    return p;
}

void video_ffplay_parse_status(FfplayStatus* status, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        // In CRLF the second terminator meets an empty line and is skipped; a terminator also ends
        // discarding.
        if (b == '\r' || b == '\n') {
            if (!status->discarding && status->line_length > 0)
                finish_line(status);
            status->line_length = 0;
            status->discarding = 0;
            continue;
        }
        if (status->discarding)
            continue;
        // A zero byte, or a line that reaches kFfplayLineLimit, drops the whole line up to its
        // next terminator.
        if (b == 0 || status->line_length + 1 >= kFfplayLineLimit) {
            status->discarding = 1;
            status->line_length = 0;
            continue;
        }
        status->line[status->line_length++] = static_cast<char>(b);
    }
}
