/*
 * Holds the video window's time arithmetic. Labels are built as ASCII with snprintf and widened
 * into the caller's buffer. Slider, seek and click mappings scale through 128-bit products so
 * large durations cannot overflow. ffplay's volume is modelled as its 0..128 value, stepped the
 * way its key presses change it, and mapped to and from the slider's percent.
 */
#include "video/video_time.h"

#include <cstdio>

namespace {

// Holds products such as a 64-bit position times kVideoSliderRange, which can exceed 64 bits.
__extension__ typedef unsigned __int128 U128;

constexpr uint64_t kMaxGotoSeconds = 922337203684ull;

// Copies until the source ends or one unit is left for the terminator, so longer text is cut; zero
// capacity or a null `out` writes nothing.
void copy_ascii(wchar_t* out, size_t capacity, const char* text)
{
    if (!out || capacity == 0)
        return;
    size_t i = 0;
    for (; text[i] && i + 1 < capacity; ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

// Hours are not wrapped at 24: 372,300,000,000 ticks (37,230 s) gives "10:20:30", and 100 hours
// gives "100:00:00".
void format_hms_ascii(char* out, size_t capacity, uint64_t time)
{
    const uint64_t hours = time / (3600 * kVideoTicksPerSecond);
    const unsigned minutes = static_cast<unsigned>(time / (60 * kVideoTicksPerSecond) % 60);
    const unsigned seconds = static_cast<unsigned>(time / kVideoTicksPerSecond % 60);
    std::snprintf(out, capacity, "%02llu:%02u:%02u", static_cast<unsigned long long>(hours), minutes, seconds);
}

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

void video_format_hms(wchar_t* out, size_t capacity, uint64_t time)
{
    char text[32];
    format_hms_ascii(text, sizeof text, time);
    copy_ascii(out, capacity, text);
}

void video_format_time_label(wchar_t* out, size_t capacity, uint64_t position, uint64_t duration, bool external)
{
    char pos[32], dur[32], text[80];
    format_hms_ascii(pos, sizeof pos, position);
    if (duration == 0 && external) {
        copy_ascii(out, capacity, pos);
        return;
    }
    if (duration == 0)
        std::snprintf(dur, sizeof dur, "--:--:--");
    else
        format_hms_ascii(dur, sizeof dur, duration);
    std::snprintf(text, sizeof text, "%s / %s", pos, dur);
    copy_ascii(out, capacity, text);
}

bool video_time_shown_update(VideoTimeShown* shown, uint64_t position, uint64_t duration)
{
    // Compares whole seconds, so positions within the same second skip the redraw. An unknown
    // duration (0) is kept as -1, so learning the duration later forces a redraw.
    const uint64_t second = position / kVideoTicksPerSecond;
    const int64_t duration_second = duration ? static_cast<int64_t>(duration / kVideoTicksPerSecond) : -1;
    if (shown->valid && shown->second == second && shown->duration_second == duration_second)
        return false;
    shown->second = second;
    shown->duration_second = duration_second;
    shown->valid = 1;
    return true;
}

bool video_goto_time_parse(const wchar_t* text, uint64_t* target)
{
    if (!text || !target)
        return false;
    const wchar_t* p = text;
    while (is_blank(*p))
        ++p;
    uint64_t fields[3] = {0, 0, 0};
    int count = 0;
    // Reads up to three colon-separated fields, each of one to seven digits with leading zeros
    // counted. A colon after the third field rejects the text, so fields[] never overflows.
    for (;;) {
        if (!is_digit(*p))
            return false;
        uint64_t value = 0;
        int digits = 0;
        while (is_digit(*p)) {
            if (value > 999999 || ++digits > 7)
                return false;
            value = value * 10 + static_cast<uint64_t>(*p - L'0');
            ++p;
        }
        fields[count++] = value;
        if (*p != L':')
            break;
        if (count == 3)
            return false;  // a fourth field
        ++p;
    }
    uint64_t ms = 0;
    // The fraction is milliseconds padded on the right: ".5" becomes 500 and ".05" becomes 50. A
    // bare point or a fourth digit rejects the text.
    if (*p == L'.' || *p == L',') {
        ++p;
        int digits = 0;
        while (is_digit(*p)) {
            if (++digits > 3)
                return false;
            ms = ms * 10 + static_cast<uint64_t>(*p - L'0');
            ++p;
        }
        if (digits == 0)
            return false;
        for (; digits < 3; ++digits)
            ms *= 10;
    }
    while (is_blank(*p))
        ++p;
    if (*p)
        return false;
    uint64_t seconds = 0;
    // Only the later fields are limited to 59, and the first may be any size: "90" and "1:30" both
    // give 90 s, "75:00" gives 4,500 s. Worked: "1:30.5" gives 90 s and 500 ms, which is
    // 905,000,000 ticks.
    if (count == 1) {
        seconds = fields[0];
    } else if (count == 2) {
        if (fields[1] > 59)
            return false;
        seconds = fields[0] * 60 + fields[1];
    } else {
        if (fields[1] > 59 || fields[2] > 59)
            return false;
        seconds = fields[0] * 3600 + fields[1] * 60 + fields[2];
    }
    // Checked before scaling to ticks, so it bounds the multiplication that follows.
    if (seconds > kMaxGotoSeconds)
        return false;
    *target = seconds * kVideoTicksPerSecond + ms * kVideoTicksPerMs;
    return true;
}

uint64_t video_seek_clamp(uint64_t target, uint64_t duration)
{
    if (target < duration)
        return target;
    // A duration of 10 s (100,000,000 ticks) and a target of 12 s give 99,990,000; a zero duration
    // always yields 0.
    return duration >= kVideoTicksPerMs ? duration - kVideoTicksPerMs : 0;
}

bool video_slider_from_position(uint64_t position, uint64_t duration, uint32_t* slider)
{
    if (duration == 0)
        return false;
    // A position of 5 s in a 20 s clip gives 250,000; positions past the end show a full slider.
    const uint64_t clamped = position < duration ? position : duration;
    *slider = static_cast<uint32_t>(static_cast<U128>(clamped) * kVideoSliderRange / duration);
    return true;
}

uint64_t video_position_from_slider(uint32_t slider, uint64_t duration)
{
    const uint32_t pos = slider < kVideoSliderRange ? slider : kVideoSliderRange;
    return static_cast<uint64_t>(static_cast<U128>(pos) * duration / kVideoSliderRange);
}

bool video_slider_from_point(int32_t x, int32_t left, int32_t width, uint32_t* slider)
{
    if (width < 1)
        return false;
    // Clicks outside the channel clamp to its ends. With left 10, width 200 and x 110, the offset
    // is 100 and the slider value 500,000.
    int64_t offset = static_cast<int64_t>(x) - left;
    if (offset < 0)
        offset = 0;
    if (offset > width)
        offset = width;
    *slider = static_cast<uint32_t>(offset * kVideoSliderRange / width);
    return true;
}

bool video_ffplay_click_point(uint64_t target_ms, uint64_t duration_ms, int32_t width, int32_t height, int32_t* x,
                              int32_t* y)
{
    if (duration_ms < 1 || width <= 1 || width >= 32768 || height < 1 || height > 32767)
        return false;
    // Clamping to duration_ms - 1 keeps the column below width. A target of 30,000 ms in 60,000 at
    // width 800 gives column 400, and y is the vertical middle.
    const uint64_t t = target_ms < duration_ms - 1 ? target_ms : duration_ms - 1;
    uint64_t column = static_cast<uint64_t>(static_cast<U128>(t) * static_cast<uint64_t>(width) / duration_ms);
    if (column > static_cast<uint64_t>(width - 1))
        column = static_cast<uint64_t>(width - 1);
    *x = static_cast<int32_t>(column);
    *y = height / 2;
    return true;
}

int32_t video_ffplay_volume_step(int32_t value, int32_t direction)
{
    if (value < 0)
        value = 0;
    if (value > 128)
        value = 128;
    // Multiplies by a fixed factor and rounds. When rounding leaves a small value unchanged, a
    // step of one is forced, so 1 rises to 2 or falls to 0; the result is then clamped to 0..128.
    const double factor = direction > 0 ? 1.0901844923851276 : 0.9172759353897796;
    int32_t next = static_cast<int32_t>(value * factor + 0.5);
    if (next == value)
        next = direction > 0 ? value + 1 : value - 1;
    if (next < 0)
        next = 0;
    if (next > 128)
        next = 128;
    return next;
}

int32_t video_ffplay_volume_target(int32_t model, int32_t percent)
{
    if (model < 0)
        model = 0;
    if (model > 128)
        model = 128;
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    const int32_t goal = percent * 128;  // both sides ×100
    if (model * 100 == goal)
        return model;
    // Walks key presses from the model toward the goal in one direction, remembering the closest
    // value. It stops once the goal is reached or crossed, or when a step no longer changes the
    // value at 0 or 128; 129 presses bound the loop. An exact match, such as model 64 at 50 %,
    // returns before the walk.
    const int32_t direction = model * 100 < goal ? 1 : -1;
    int32_t best = model;
    int32_t best_distance = model * 100 > goal ? model * 100 - goal : goal - model * 100;
    int32_t value = model;
    for (int i = 0; i < 129; ++i) {
        const int32_t next = video_ffplay_volume_step(value, direction);
        if (next == value)
            break;
        value = next;
        const int32_t distance = value * 100 > goal ? value * 100 - goal : goal - value * 100;
        if (distance < best_distance) {
            best = value;
            best_distance = distance;
        }
        if (direction > 0 ? value * 100 >= goal : value * 100 <= goal)
            break;
    }
    return best;
}

int32_t video_ffplay_volume_percent(int32_t model)
{
    if (model < 0)
        model = 0;
    if (model > 128)
        model = 128;
    // Rounds to the nearest percent: 64 gives 50, 128 gives 100, and 1 gives 1.
    return (model * 100 + 64) / 128;
}

int32_t video_ffplay_volume_from_percent(int32_t percent)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    // Truncates: 50 % gives 64 and 33 % gives 42.
    return percent * 128 / 100;
}

int32_t video_wheel_steps(int32_t* remainder, int32_t delta)
{
    int64_t sum = static_cast<int64_t>(*remainder) + delta;
    // Division truncates toward zero, so the remainder keeps the sign of the sum. A remainder of
    // 100 plus 60 gives one step and 40 left; 40 minus 120 gives no step and -80 left.
    const int64_t steps = sum / 120;
    sum -= steps * 120;
    *remainder = static_cast<int32_t>(sum);
    return static_cast<int32_t>(steps);
}

bool video_resume_position_usable(uint64_t remembered, uint64_t duration)
{
    return remembered != 0 && remembered < duration && duration - remembered > 5 * kVideoTicksPerSecond;
}

bool video_ended_near_end(uint64_t position, uint64_t duration)
{
    return duration != 0 && (position >= duration || duration - position <= 5 * kVideoTicksPerSecond);
}

bool video_ffplay_seek_done(uint32_t now, uint32_t seek_tick, uint64_t position, uint64_t target)
{
    // Unsigned subtraction keeps the elapsed time correct across a tick-counter wrap.
    const uint32_t elapsed = now - seek_tick;
    if (elapsed >= 2000)
        return true;
    const uint64_t distance = position > target ? position - target : target - position;
    return elapsed >= 150 && distance <= 3 * kVideoTicksPerSecond;
}

// Correct while now and deadline lie less than 2^31 ms apart.
bool video_tick_reached(uint32_t now, uint32_t deadline) { return static_cast<int32_t>(now - deadline) >= 0; }
