/*
 * Tests the rules applied before and while an external ffmpeg-family tool runs. They check which
 * paths may go on a command line, how arguments are quoted within a fixed capacity, which program
 * files and version texts are accepted, and how the ffplay command line is assembled. They also
 * check how ffplay's stderr is parsed into duration and position. The status parser keeps its
 * state in an FfplayStatus across calls, so each text is fed in two chunks, at every split in one
 * test, to show that a line cut anywhere gives the same result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "video/video_ffplay_status.h"
#include "video/video_tool_rules.h"

namespace {

// Only a drive letter with a separator, or a backslash UNC prefix, is absolute. Drive-relative
// C:ffplay.exe, rooted \tools, forward-slash UNC, relative, empty and null paths are not.
TEST(VideoToolPaths, Absolute)
{
    struct Case {
        const wchar_t* path;
        bool absolute;
    } cases[] = {
        {L"C:\\tools\\ffplay.exe", true}, {L"C:/tools/ffplay.exe", true}, {L"\\\\server\\share\\ffplay.exe", true},
        {L"//server/share/ffplay.exe", false}, {L"ffplay.exe", false}, {L"C:ffplay.exe", false},
        {L"\\tools\\ffplay.exe", false}, {L".\\ffplay.exe", false}, {L"", false}, {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(video_path_is_absolute(c.path), c.absolute) << (c.path ? c.path : L"(null)");
    // With true, a quote in the path is refused. With false, the quote is allowed, as quoting
    // escapes it, but a line break is refused.
    EXPECT_FALSE(video_path_is_safe_argument(L"C:\\a\"b\\ffplay.exe", true));
    EXPECT_TRUE(video_path_is_safe_argument(L"C:\\a\"b\\clip.mp4", false));
    EXPECT_FALSE(video_path_is_safe_argument(L"C:\\a\nb\\clip.mp4", false));
}

// Quoting follows the Windows command-line rule: a backslash run before a quote, or before the
// closing quote, is doubled, and the quote itself gets one backslash. Other backslashes stay
// single. Each argument here is quoted, even an empty one, and a space separates it from text
// already on the line.
TEST(VideoToolQuoting, Table)
{
    struct Case {
        const wchar_t* argument;
        const wchar_t* quoted;
    } cases[] = {
        {L"C:\\a b\\", L"\"C:\\a b\\\\\""},
        {L"a\"b", L"\"a\\\"b\""},
        {L"", L"\"\""},
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},  // two backslashes before a quote: five
        {L"a\\b", L"\"a\\b\""},                   // inner backslashes stay single
        {L"x y\t", L"\"x y\t\""},
    };
    for (const Case& c : cases) {
        wchar_t line[64] = L"";
        ASSERT_TRUE(video_cmdline_append_quoted(line, 64, c.argument));
        EXPECT_EQ(std::wstring(line), c.quoted);
    }
    wchar_t line[64] = L"prog";
    ASSERT_TRUE(video_cmdline_append_quoted(line, 64, L"x"));
    EXPECT_EQ(std::wstring(line), L"prog \"x\"");
}

TEST(VideoToolQuoting, CapacityIsExactAndFailureLeavesTheLineAlone)
{
    // "ab" + " \"xyz\"" = 8 units plus the terminator.
    for (size_t capacity = 1; capacity <= 10; ++capacity) {
        // Capacity counts the terminator: "ab" plus ' "xyz"' is 8 units, so 9 is the least that
        // works. A refused append leaves the line as it was, and the '#' just past capacity shows
        // nothing is written beyond it.
        std::vector<wchar_t> line(capacity + 1, L'#');
        std::wcscpy(line.data(), capacity > 2 ? L"ab" : L"");
        const std::wstring before = line.data();
        const bool ok = video_cmdline_append_quoted(line.data(), capacity, L"xyz");
        EXPECT_EQ(ok, capacity >= 9) << capacity;
        EXPECT_EQ(std::wstring(line.data()), ok ? before + (before.empty() ? L"\"xyz\"" : L" \"xyz\"") : before);
        EXPECT_EQ(line[capacity], L'#');
    }
    // A trailing backslash run needs its doubled form to fit too.
    wchar_t small[6] = L"";
    // a with two backslashes quotes to a quote, a, four backslashes and a quote: 7 units plus the
    // terminator, more than 6. a with one backslash needs 5 plus the terminator, exactly 6.
    EXPECT_FALSE(video_cmdline_append_quoted(small, 6, L"a\\\\"));
    EXPECT_EQ(small[0], 0);
    EXPECT_TRUE(video_cmdline_append_quoted(small, 6, L"a\\"));
    EXPECT_EQ(std::wstring(small), L"\"a\\\\\"");
}

// Builds the least PE file the check reads: "MZ", the header offset at byte 60, "PE\0\0" at that
// offset, then the machine at +4, the characteristics at +22 and the optional header's magic at
// +24, with spare zero bytes after.
std::vector<uint8_t> program_file(uint16_t machine, uint16_t characteristics, uint16_t magic, uint32_t offset = 128)
{
    std::vector<uint8_t> f(offset + 28 + 100, 0);
    f[0] = 'M';
    f[1] = 'Z';
    std::memcpy(&f[60], &offset, 4);
    std::memcpy(&f[offset], "PE\0\0", 4);
    f[offset + 4] = static_cast<uint8_t>(machine);
    f[offset + 5] = static_cast<uint8_t>(machine >> 8);
    f[offset + 22] = static_cast<uint8_t>(characteristics);
    f[offset + 23] = static_cast<uint8_t>(characteristics >> 8);
    f[offset + 24] = static_cast<uint8_t>(magic);
    f[offset + 25] = static_cast<uint8_t>(magic >> 8);
    return f;
}

TEST(VideoToolProgramFile, Table)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"x64", program_file(0x8664, 0x0022, 0x020B), true},
        {"x86", program_file(0x014C, 0x0102, 0x010B), true},
        {"library bit", program_file(0x8664, 0x2022, 0x020B), false},
        {"arm64", program_file(0xAA64, 0x0022, 0x020B), false},
        {"ROM magic", program_file(0x8664, 0x0022, 0x0107), false},
        {"MZ only", std::vector<uint8_t>{'M', 'Z'}, false},
        {"offset 0", program_file(0x8664, 0x0022, 0x020B, 0), false},
        {"no PE", [] { auto f = program_file(0x8664, 0x22, 0x20B); f[128] = 'N'; return f; }(), false},
        {"header cut", [] { auto f = program_file(0x8664, 0x22, 0x20B); f.resize(128 + 27); return f; }(), false},
        {"offset past end", [] { auto f = program_file(0x8664, 0x22, 0x20B); f[62] = 0x40; return f; }(), false},
        {"offset too large", [] { auto f = program_file(0x8664, 0x22, 0x20B); f[63] = 1; return f; }(), false},
    };
    // x64 with magic 0x20B and x86 with 0x10B pass. The DLL flag 0x2000, another machine, ROM
    // magic 0x107, a missing or zero offset, a wrong signature and a header cut at 27 bytes fail.
    // Setting byte 62 or 63 makes the offset 0x400080 or 0x1000080, far past the 256-byte file.
    for (const Case& c : cases)
        EXPECT_EQ(video_pe_bytes_ok(c.bytes.data(), c.bytes.size()), c.ok) << c.name;
}

TEST(VideoToolVersion, Table)
{
    const std::string good = "ffmpeg version 6.1 Copyright\nlibavcodec 60.\nlibavformat 60.\n";
    struct Case {
        std::string text;
        int kind;
        bool ok;
    } cases[] = {
        {good, 0, true},
        {good, 1, false},
        {"ffplay version n7 libavformat libavcodec", 1, true},
        {"ffprobe version x libavcodec", 2, false},  // no libavformat
        {"ffmpeg version ", 0, false},
        {"ffmpeg versio", 0, false},
        {std::string("ffmpeg version \0 libavformat libavcodec", 40), 0, true},  // read within the length
        {"  ffmpeg version libavformat libavcodec", 0, false},
    };
    // The text must start with the tool's "<name> version " and hold both libavformat and
    // libavcodec within the given length. Kind 0 matches the ffmpeg text, kind 1 the ffplay text,
    // and kind 3 is refused. A zero byte inside does not end the text, but leading blanks fail.
    for (const Case& c : cases)
        EXPECT_EQ(video_tool_version_ok(c.text.data(), c.text.size(), c.kind), c.ok) << c.text;
    // The last byte of "libavcodec" outside the length does not count.
    EXPECT_FALSE(video_tool_version_ok(good.data(), good.find("libavformat") - 2, 0));
    EXPECT_FALSE(video_tool_version_ok(good.data(), good.size(), 3));
}

TEST(VideoFfplayCommand, Line)
{
    // A start of 5000000123 ms is printed as seconds with three decimals. The clip's quotes are
    // escaped by the quoting rule, and the title and size go into -window_title, -x and -y.
    FfplayCommand c = {L"C:\\ff play\\ffplay.exe", L"D:\\v\\clip \"1\".mp4", L"Velisk.ffplay.42.1", 130, 800, 424,
                       5000000123ull};
    std::vector<wchar_t> line(kVideoCmdlineCapacity + 1);
    ASSERT_TRUE(video_ffplay_command_line(&c, line.data(), kVideoCmdlineCapacity));
    EXPECT_EQ(std::wstring(line.data()),
              L"\"C:\\ff play\\ffplay.exe\" -hide_banner -loglevel info -stats -seek_interval 5 -volume 100 -autoexit "
              L"-x 800 -y 424 -window_title \"Velisk.ffplay.42.1\" -bytes 0 -ss 5000000.123 -i "
              L"\"D:\\v\\clip \\\"1\\\".mp4\"");
    // A start of 0 leaves -ss out.
    c.start_ms = 0;
    ASSERT_TRUE(video_ffplay_command_line(&c, line.data(), kVideoCmdlineCapacity));
    EXPECT_EQ(std::wstring(line.data()).find(L"-ss"), std::wstring::npos);

    // Refused are a relative ffplay path, a quote in the ffplay path, a relative clip and a clip
    // that looks like an option. Each refusal leaves the line empty.
    const FfplayCommand refused[] = {
        {L"ffplay.exe", L"D:\\clip.mp4", L"t", 30, 8, 8, 0},
        {L"C:\\a\" -f x \"\\ffplay.exe", L"D:\\clip.mp4", L"t", 30, 8, 8, 0},
        {L"C:\\ffplay.exe", L"clip.mp4", L"t", 30, 8, 8, 0},
        {L"C:\\ffplay.exe", L"-f", L"t", 30, 8, 8, 0},
    };
    for (const FfplayCommand& r : refused) {
        EXPECT_FALSE(video_ffplay_command_line(&r, line.data(), kVideoCmdlineCapacity)) << r.ffplay_path;
        EXPECT_EQ(line[0], 0);
    }
    // A clip path of 19,993 units makes the line fail to build.
    std::wstring long_path = L"C:\\" + std::wstring(19990, L'a');
    c.video_path = long_path.c_str();
    EXPECT_FALSE(video_ffplay_command_line(&c, line.data(), kVideoCmdlineCapacity));
}

// Copies of the parser's results for comparison: position and duration in milliseconds, plus its
// two flags.
struct StatusRun {
    int64_t position;
    uint64_t duration;
    bool status_seen, video_clock;
};

StatusRun parse_chunks(const std::string& text, size_t split)
{
    // The same state object takes both chunks, so a line split between calls must be joined inside
    // the parser.
    FfplayStatus* s = new FfplayStatus();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    video_ffplay_parse_status(s, bytes, split);
    video_ffplay_parse_status(s, bytes + split, text.size() - split);
    const StatusRun run = {s->position, s->duration, s->status_seen != 0, s->video_clock != 0};
    delete s;
    return run;
}

TEST(VideoFfplayStatus, ExampleSplitAtEveryByte)
{
    const std::string text =
        "Input #0, mov,mp4, from 'clip.mp4':\n  Duration: 00:01:05.50, start: 0.500000, bitrate: 1 kb/s\n"
        "  12.34 A-V:  0.001 fd=   0 aq=    0KB vq=    0KB sq=    0B \r";
    // Duration 00:01:05.50 is 65500 ms. The position is the clock, 12.34 s, minus the start, 0.5
    // s, giving 11840 ms wherever the text is split.
    for (size_t split = 0; split <= text.size(); ++split) {
        const StatusRun run = parse_chunks(text, split);
        ASSERT_EQ(run.duration, 65500u) << split;
        ASSERT_EQ(run.position, 11840) << split;
        ASSERT_TRUE(run.status_seen && run.video_clock) << split;
    }
}

TEST(VideoFfplayStatus, Table)
{
    const std::string long_line = "  99.00 A-V: " + std::string(1987, 'x') + "\r";  // 2000 bytes
    struct Case {
        const char* name;
        std::string text;
        StatusRun run;
    } cases[] = {
        {"CR endings", "  1.5 M-V: 0\r  2.25 M-V: 0\r", {2250, 0, true, true}},
        {"audio only", "Duration: 00:00:10.00, start: 0.000000, bitrate\n 3.0 M-A: 0\r", {3000, 10000, true, false}},
        {"2000-byte line", "  1.0 A-V: 0\r" + long_line, {1000, 0, true, true}},
        {"zero byte", std::string("  1.0 A-V: 0\r  7.0 A-V:\0 0\r", 27), {1000, 0, true, true}},
        {"unfinished", "  4.0 A-V: 0", {0, 0, false, false}},
        {"start before clock", "  0.2 A-V: 0\rDuration: N/A, start: 1.000000, bitrate: N/A\n", {0, 0, true, true}},
        {"start at line end", "Duration: 01:00:00.00, start: 2.5\n  4.0 A-V: 0\r", {1500, 3600000, true, true}},
        {"minutes 60", "Duration: 00:60:00.00, start: 0\n", {0, 0, false, false}},
        {"seconds 60", "Duration: 00:00:60.00, start: 0\n", {0, 0, false, false}},
        {"no comma", "Duration: 00:00:05.00\n", {0, 0, false, false}},
        {"eight-digit hours", "Duration: 12345678:00:05.00,\n", {0, 0, false, false}},
        {"huge clock", "  99999999999.0 A-V: 0\r", {0, 0, false, false}},
        {"negative clock", "  -5.0 A-V: 0\r", {0, 0, true, true}},
        {"no blank", "  5.0A-V: 0\r", {0, 0, false, false}},
    };
    // The last complete line wins, so 2.25 s gives 2250. An M-A line sets status but not video
    // clock. A 2000-byte line, a line with a zero byte and a line without CR keep the earlier
    // values. A start ending its line still applies, 4.0 - 2.5 giving 1500. Minutes or seconds of
    // 60, no comma, eight-digit hours, an eleven-digit clock and a number stuck to A-V are
    // ignored. A negative clock is seen but leaves position 0.
    for (const Case& c : cases) {
        // Each case is split at its middle.
        const StatusRun run = parse_chunks(c.text, c.text.size() / 2);
        EXPECT_EQ(run.position, c.run.position) << c.name;
        EXPECT_EQ(run.duration, c.run.duration) << c.name;
        EXPECT_EQ(run.status_seen, c.run.status_seen) << c.name;
        EXPECT_EQ(run.video_clock, c.run.video_clock) << c.name;
    }
}

// The parser reads an optional sign, one to ten integer digits and an optional fraction with
// digits on both sides of the dot, truncated to milliseconds. +1.2345 gives 1234 and uses all 7
// characters, while "12.34," stops before the comma. It returns the end of the number, or nullptr
// on refusal.
TEST(VideoFfplayStatus, ParseTime)
{
    struct Case {
        const char* text;
        bool ok;
        int64_t ms;
        size_t used;
    } cases[] = {
        {"12.34,", true, 12340, 5}, {"+1.2345", true, 1234, 7}, {"-0.5", true, -500, 4},
        {"7", true, 7000, 1},       {".5", false, 0, 0},         {"5.", false, 0, 0},
        {"-", false, 0, 0},         {"9999999999", true, 9999999999000, 10}, {"99999999999", false, 0, 0},
    };
    for (const Case& c : cases) {
        int64_t ms = 0;
        const char* end = c.text + std::strlen(c.text);
        const char* after = video_ffplay_parse_time(c.text, end, &ms);
        EXPECT_EQ(after != nullptr, c.ok) << c.text;
        if (after) {
            EXPECT_EQ(ms, c.ms) << c.text;
            EXPECT_EQ(static_cast<size_t>(after - c.text), c.used) << c.text;
        }
    }
}

}  // namespace
