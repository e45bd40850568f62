// Names, command lines, path checks and every text of the monitor: the
// diagnostic log lines, the drain with overrun and busy slots, the report.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diag/diag_names.h"
#include "diag/diag_report_text.h"
#include "diag/diag_ring.h"
#include "diag/diag_text.h"

namespace {

// A sink that keeps both the joined text and the size of each write, so tests can see how output
// was cut into pieces.
struct Capture {
    std::string text;
    std::vector<size_t> writes;
    DiagSink sink() { return DiagSink{append, this}; }
    static void append(void* context, const char* bytes, size_t size)
    {
        Capture* self = static_cast<Capture*>(context);
        self->text.append(bytes, size);
        self->writes.push_back(size);
    }
};

// Besides magic and size, sets a process id and copies the program path with its terminator; the
// banner and report read both.
std::unique_ptr<DiagBlock> new_block()
{
    auto block = std::make_unique<DiagBlock>();
    std::memset(block.get(), 0, sizeof(DiagBlock));
    block->magic = DIAG_MAGIC;
    block->size = DIAG_BLOCK_SIZE;
    block->process_id = 4711;
    const std::u16string program = u"C:\\Program Files\\Velisk\\Velisk.exe";
    std::memcpy(block->program_path, program.c_str(), (program.size() + 1) * sizeof(char16_t));
    return block;
}

// Runs a UTF-16 string through diag_sink_wide. The default unit limit is large enough that whole
// test strings pass.
std::string utf8(const std::u16string& text, size_t max_units = 100000)
{
    Capture capture;
    const DiagSink sink = capture.sink();
    diag_sink_wide(&sink, text.c_str(), max_units);
    return capture.text;
}


// Valid text is encoded normally. A lone high or low surrogate each becomes EF BF BD, and a
// following unit is kept. The last check shows that max_units stops output after 3 units.
TEST(DiagText, Utf16BecomesUtf8)
{
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"plain", "plain"},
        {u"Gr\u00fc\u00dfe", "Gr\xC3\xBC\xC3\x9F" "e"},
        {u"\u20ac", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD83D)) + u"x", "\xEF\xBF\xBDx"},  // lone high surrogate
        {std::u16string(1, char16_t(0xDE00)), "\xEF\xBF\xBD"},          // lone low surrogate
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(c.in), c.out);
    EXPECT_EQ(utf8(u"abcdef", 3), "abc");
}

// The first write is 999 bytes, so the piece boundary would have fallen between the two halves of
// the pair. The converter ends that piece early and encodes the whole pair in the next one. A
// 2500-unit text still arrives complete across several pieces.
TEST(DiagText, PiecesNeverSplitASurrogatePair)
{
    // The pair sits on units 999 and 1000: the first piece must stop before it.
    const std::u16string text = std::u16string(999, u'a') + u"\U0001F600" + u"b";
    Capture capture;
    const DiagSink sink = capture.sink();
    diag_sink_wide(&sink, text.c_str(), text.size() + 1);
    EXPECT_EQ(capture.text, std::string(999, 'a') + "\xF0\x9F\x98\x80" + "b");
    ASSERT_EQ(capture.writes.size(), 2u);
    EXPECT_EQ(capture.writes[0], 999u);

    const std::u16string long_text(2500, u'z');
    EXPECT_EQ(utf8(long_text), std::string(2500, 'z'));
}

// Formatted output is cut at 2047 bytes, so the trailing '|' never appears.
TEST(DiagText, FormattedLinesStopAt2047Bytes)
{
    Capture capture;
    const DiagSink sink = capture.sink();
    const std::string long_tag(3000, 'x');
    diag_sink_printf(&sink, "%s|", long_tag.c_str());
    EXPECT_EQ(capture.text, std::string(2047, 'x'));
}

// The name is "Velisk_", the date, time and milliseconds from the time struct, then "_PID" and the
// pid. That is 38 units plus NUL, so a 64-unit buffer works and a 20-unit one returns 0.
TEST(DiagNames, ReportFileNameFromStartTimeAndProcess)
{
    const DiagUtcTime time = {2026, 1, 14, 9, 30, 15, 42};
    char16_t name[64];
    ASSERT_NE(diag_report_file_name(&time, 4711, name, 64), 0u);
    EXPECT_EQ(std::u16string(name), u"Velisk_20260114_093015_042_PID4711.txt");
    EXPECT_EQ(diag_report_file_name(&time, 4711, name, 20), 0u);
}

TEST(DiagNames, FolderAndDumpPaths)
{
    // The result is the position of the last backslash, that is, the folder length without its
    // trailing separator. "C:\Tools" gives 8, a root gives 2, and a name with no backslash gives
    // -1.
    EXPECT_EQ(diag_program_folder_length(u"C:\\Tools\\Velisk.exe", 100), 8);
    EXPECT_EQ(diag_program_folder_length(u"C:\\Velisk.exe", 100), 2);
    EXPECT_EQ(diag_program_folder_length(u"Velisk.exe", 100), -1);
    EXPECT_EQ(diag_program_folder_length(u"C:\\a\\b.exe", 5), -1) << "no NUL within the field";
    // A folder of 3 + 32565 = 32568 units is rejected, while 32567 (the "longest" case) is
    // accepted.
    const std::u16string long_folder = u"C:\\" + std::u16string(32565, u'f') + u"\\Velisk.exe";
    EXPECT_EQ(diag_program_folder_length(long_folder.c_str(), 40000), -1);
    const std::u16string longest = u"C:\\" + std::u16string(32564, u'f') + u"\\Velisk.exe";
    EXPECT_EQ(diag_program_folder_length(longest.c_str(), 40000), 32567);

    // Only the last component's extension is replaced with .dmp. With no extension, .dmp is
    // appended even when the folder name contains a dot, and "x.y.txt" loses only ".txt".
    struct Case {
        std::u16string report, dump;
    } cases[] = {
        {u"C:\\R\\Velisk_1_PID2.txt", u"C:\\R\\Velisk_1_PID2.dmp"},
        {u"C:\\a.b\\report", u"C:\\a.b\\report.dmp"},
        {u"C:\\a\\x.y.txt", u"C:\\a\\x.y.dmp"},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        ASSERT_NE(diag_dump_path(c.report.c_str(), out, 64), 0u);
        EXPECT_EQ(std::u16string(out), c.dump);
    }
    char16_t small[8];
    // An 8-unit buffer cannot hold the result, so 0 comes back instead of a cut-off path.
    EXPECT_EQ(diag_dump_path(u"C:\\R\\Velisk.txt", small, 8), 0u);
}

TEST(DiagNames, MonitorCommandLineRoundTrip)
{
    // Handles are written in lower-case hex with no prefix or padding, up to the full 64-bit
    // value.
    const uint64_t handles[4] = {0x1a4, 0x2b8, 0x3c0, 0xffffffffffffffffULL};
    std::vector<char16_t> line(DIAG_COMMAND_LINE_UNITS);
    ASSERT_NE(diag_monitor_command_line(u"C:\\V\\Velisk.exe", handles, line.data(), line.size()), 0u);
    EXPECT_EQ(std::u16string(line.data()),
              u"\"C:\\V\\Velisk.exe\" --vl-crash-monitor 1a4 2b8 3c0 ffffffffffffffff");

    // The parser accepts upper-case hex ("2B8") and returns 0 with all four handles restored.
    const char16_t* argv[] = {u"C:\\V\\Velisk.exe", u"--vl-crash-monitor", u"1a4", u"2B8", u"3c0",
                              u"ffffffffffffffff"};
    uint64_t parsed[4] = {};
    ASSERT_EQ(diag_parse_monitor_arguments(6, argv, parsed), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parsed[i], handles[i]);

    // The longest program path still fits.
    const std::u16string program = u"C:\\" + std::u16string(32764, u'p');
    EXPECT_NE(diag_monitor_command_line(program.c_str(), handles, line.data(), line.size()), 0u);
    EXPECT_EQ(diag_monitor_command_line(program.c_str(), handles, line.data(), 100), 0u);
}

TEST(DiagNames, MonitorArgumentsAreCheckedStrictly)
{
    struct Case {
        std::vector<const char16_t*> args;
        int expected;
    } cases[] = {
        {{u"v.exe"}, -1},
        {{u"v.exe", u"--VL-CRASH-MONITOR", u"1", u"2", u"3", u"4"}, -1},
        {{u"v.exe", u"picture.png"}, -1},
        {{u"v.exe", u"--vl-crash-monitor"}, 90},
        {{u"v.exe", u"--vl-crash-monitor", u"1", u"2", u"3"}, 90},
        {{u"v.exe", u"--vl-crash-monitor", u"1", u"2", u"3", u"4", u"5"}, 90},
        {{u"v.exe", u"--vl-crash-monitor", u"0", u"2", u"3", u"4"}, 90},
        {{u"v.exe", u"--vl-crash-monitor", u"1", u"2", u"3", u"4g"}, 90},
        {{u"v.exe", u"--vl-crash-monitor", u"1", u"0x2", u"3", u"4"}, 90},
        {{u"v.exe", u"--vl-crash-monitor", u"1", u"-2", u"3", u"4"}, 90},
        {{u"v.exe", u"--vl-crash-monitor", u"1", u" 2", u"3", u"4"}, 90},
        {{u"v.exe", u"--vl-crash-monitor", u"1", u"", u"3", u"4"}, 90},
        {{u"v.exe", u"--vl-crash-monitor", u"1", u"2", u"10000000000000000", u"4"}, 90},
        {{u"v.exe", u"--vl-crash-monitor", u"1", u"2", u"3", u"4"}, 0},
    };
    for (const Case& c : cases) {
        uint64_t handles[4] = {};
        EXPECT_EQ(diag_parse_monitor_arguments(static_cast<int>(c.args.size()), c.args.data(), handles), c.expected)
            << c.args.size() << " arguments";
    }
}

TEST(DiagNames, PathsFromTheBlockMustBePlainAndAbsolute)
{
    struct Case {
        const char16_t* path;
        int ok;
    } cases[] = {
        {u"C:\\Program Files\\Velisk\\CrashReports\\", 1},
        {u"C:\\Program Files\\Velisk\\CrashReports", 1},
        {u"C:\\", 1},
        {u"z:\\tmp", 1},
        {u"\\\\server\\share\\logs", 1},
        {u"\\\\?\\C:\\very\\long", 1},
        {u"\\\\?\\UNC\\server\\share\\x", 1},
        {u"", 0},
        {u"C:", 0},
        {u"C:logs", 0},
        {u"logs\\x", 0},
        {u"\\logs", 0},
        {u"C:\\a\\..\\Windows", 0},
        {u"C:\\a\\.\\b", 0},
        {u"C:\\a\\\\b", 0},
        {u"C:\\a/b", 0},
        {u"C:\\a\\b:stream", 0},
        {u"C:\\a\\b?", 0},
        {u"\\\\.\\PhysicalDrive0", 0},
        {u"\\\\?\\GLOBALROOT\\Device", 0},
        {u"\\\\server", 0},
        {u"\\\\server\\share\\..\\x", 0},
        {u"C:\\a\x0001" u"b", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diag_path_is_plain_absolute(c.path, 100), c.ok)
            << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    // A field with no NUL inside the given length is rejected, and so is a null pointer.
    EXPECT_EQ(diag_path_is_plain_absolute(u"C:\\abcdef", 5), 0) << "no NUL within the field";
    EXPECT_EQ(diag_path_is_plain_absolute(nullptr, 5), 0);
}

// The banner starts with a UTF-8 byte-order mark, then prints the executable from program_path,
// the block's pid and keep_logs as the retention value.
TEST(DiagLogText, BannerNamesProgramProcessAndRetention)
{
    auto block = new_block();
    block->keep_logs = 1;
    Capture capture;
    const DiagSink sink = capture.sink();
    diag_write_banner(&sink, block.get());
    EXPECT_EQ(capture.text,
              "\xEF\xBB\xBFVelisk 0.2 Build 16 + XCF groups + Crash3\r\n"
              "Diagnostic session started. Local file only; time values below are boot milliseconds.\r\n"
              "Executable: C:\\Program Files\\Velisk\\Velisk.exe\r\n"
              "PID=4711; clean-exit retention=1\r\n");
}

// Each line is "#sequence tick tid detail=value in 8 hex digits, tag | detail". The drain returns
// the last sequence written, and passing that back in writes nothing.
TEST(DiagLogText, DrainWritesNewActionsOnce)
{
    auto block = new_block();
    diag_ring_append(block.get(), "startup", nullptr, 0, 36, 1000);
    diag_ring_append(block.get(), "viewer-open-file", u"C:\\Bilder\\K\u00e4se.png", 0xE0564C01, 36, 1005);
    Capture capture;
    const DiagSink sink = capture.sink();
    uint32_t last = diag_drain_actions(&sink, block.get(), 0);
    EXPECT_EQ(last, 2u);
    EXPECT_EQ(capture.text,
              "#1 tick=1000 tid=36 detail=0x00000000 startup | \r\n"
              "#2 tick=1005 tid=36 detail=0xe0564c01 viewer-open-file | C:\\Bilder\\K\xC3\xA4se.png\r\n");
    capture.text.clear();
    EXPECT_EQ(diag_drain_actions(&sink, block.get(), last), 2u);
    EXPECT_EQ(capture.text, "");
}

// Only the last 256 of 300 actions survive, so the drain begins at 45 (300 - 256 + 1). It reports
// 44 lost, then writes 256 action lines: 257 lines in all.
TEST(DiagLogText, DrainAfter300ActionsReportsTheOverrun)
{
    auto block = new_block();
    for (uint32_t i = 1; i <= 300; ++i)
        diag_ring_append(block.get(), "step", nullptr, i, 1, i);
    Capture capture;
    const DiagSink sink = capture.sink();
    EXPECT_EQ(diag_drain_actions(&sink, block.get(), 0), 300u);
    const std::string& text = capture.text;
    EXPECT_EQ(text.rfind("[log queue overrun: 44 older actions unavailable]\r\n#45 tick=45 ", 0), 0u);
    EXPECT_NE(text.find("#300 tick=300 tid=1 detail=0x0000012c step | \r\n"), std::string::npos);
    EXPECT_EQ(text.find("#44 "), std::string::npos);
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 257u);
}

// A held slot gets a placeholder line under its expected number. Slot 3 now carries 259 instead of
// 3, so it is skipped with no line at all.
TEST(DiagLogText, DrainMarksHeldSlotsAndSkipsReusedOnes)
{
    auto block = new_block();
    for (uint32_t i = 1; i <= 4; ++i)
        diag_ring_append(block.get(), "step", nullptr, i, 1, i);
    block->ring[2].busy = 1;         // a writer is still in it
    block->ring[3].sequence = 259;   // already reused by a later action
    Capture capture;
    const DiagSink sink = capture.sink();
    diag_drain_actions(&sink, block.get(), 0);
    EXPECT_EQ(capture.text,
              "#1 tick=1 tid=1 detail=0x00000001 step | \r\n"
              "#2 [action incomplete/busy]\r\n"
              "#4 tick=4 tid=1 detail=0x00000004 step | \r\n");
}

// The setup-failure text is preceded by the product line.
TEST(DiagLogText, ShortLines)
{
    Capture capture;
    const DiagSink sink = capture.sink();
    diag_write_heartbeat(&sink, 123456, 17);
    diag_write_clean_exit(&sink, 0);
    diag_write_wait_failed(&sink, 6);
    diag_write_setup_failure(&sink, 1460);
    EXPECT_EQ(capture.text,
              "Heartbeat tick=123456 process=running last_action=17\r\n"
              "Clean process exit: 0\r\n"
              "Monitor wait failed: 6\r\n"
              "Velisk 0.2 Build 16 + XCF groups + Crash3\r\n"
              "Crash reporter SETUP FAILED; Win32 error=1460. No crash interception installed.\r\n");
}

// Place values at the byte offsets that the report code uses to read the raw exception record and
// context.
void put_u32(unsigned char* bytes, uint32_t offset, uint32_t value) { std::memcpy(bytes + offset, &value, 4); }
void put_u64(unsigned char* bytes, uint32_t offset, uint64_t value) { std::memcpy(bytes + offset, &value, 8); }

// present and absent list substrings that must, or must not, appear in that case's report.
struct ReportCase {
    const char* name;
    bool crash;
    uint32_t parameters;
    uint64_t address;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// Every report starts from the same two actions; the second also fills last_media. In crash cases
// the record always holds 15 parameters (0x100 to 0x10e) whatever count is stored, so the report
// must follow the count and its limit.
std::string report_for(const ReportCase& c)
{
    auto block = new_block();
    diag_ring_append(block.get(), "startup", nullptr, 0, 36, 1000);
    diag_ring_append(block.get(), "intentional-crash-selftest", u"SELFTEST - no real video file", 0xE0564C01, 36, 1001);
    if (c.crash) {
        block->crash_captured = 1;
        block->crash_thread_id = 36;
        put_u32(block->exception_record, DIAG_ER_CODE, 0xE0564C01);
        put_u32(block->exception_record, DIAG_ER_FLAGS, 1);
        put_u64(block->exception_record, DIAG_ER_ADDRESS, c.address);
        put_u32(block->exception_record, DIAG_ER_PARAM_COUNT, c.parameters);
        for (uint32_t i = 0; i < 15; ++i)
            put_u64(block->exception_record, DIAG_ER_PARAMS + 8 * i, 0x100 + i);
        put_u64(block->context, DIAG_CTX_RIP, c.address);
        put_u64(block->context, DIAG_CTX_RSP, 0x21fa70);
        put_u64(block->context, DIAG_CTX_RAX, 0xAAAA);
        put_u64(block->context, DIAG_CTX_R15, 0xF15);
        put_u32(block->context, DIAG_CTX_EFLAGS, 0x202);
    }
    ModuleRecord modules[2] = {};
    modules[0] = {0x140000000ULL, 0x136000, {}};
    modules[1] = {0x7b000000ULL, 0x5e5000, {}};
    const std::u16string exe = u"C:\\Program Files\\Velisk\\Velisk.exe";
    const std::u16string dll = u"C:\\windows\\system32\\kernelbase.dll";
    std::memcpy(modules[0].path, exe.c_str(), (exe.size() + 1) * 2);
    std::memcpy(modules[1].path, dll.c_str(), (dll.size() + 1) * 2);

    // The report is built only from these facts and the block, with no system queries, so its
    // output can be matched exactly.
    DiagReportFacts facts = {};
    facts.now = DiagUtcTime{2026, 1, 14, 9, 31, 2, 500};
    facts.monitor_process_id = 4712;
    facts.have_exe_info = 1;
    facts.exe_bytes = 1487094;
    facts.exe_write_time_high = 0x01dc8b91;
    facts.exe_write_time_low = 0xd2a8a527;
    facts.exit_code = 7;
    facts.modules = modules;
    facts.module_count = 2;
    facts.snapshot_tick = 1002;
    Capture capture;
    const DiagSink sink = capture.sink();
    diag_write_report_body(&sink, block.get(), &facts);
    return capture.text;
}

TEST(DiagReportText, ReportLinesByCase)
{
    // Lines expected in every case. The report time has seconds only, and the two halves of the
    // file time join into 16 hex digits.
    const std::string common[] = {
        "\r\n=== CRASH / ABNORMAL EXIT REPORT ===\r\n\xEF\xBB\xBFVelisk 0.2 Build 16 + XCF groups + Crash3\r\n"
        "Local crash report; no upload. Times are UTC.\r\n"
        "Report UTC: 2026-01-14 09:31:02\r\nPID=4711; reporter PID=4712\r\n"
        "Executable: C:\\Program Files\\Velisk\\Velisk.exe\r\n"
        "EXE bytes: 1487094; filetime: 01dc8b91d2a8a527\r\n",
        "Last media path observation: tick=1001 tid=36 intentional-crash-selftest | SELFTEST - no real video file\r\n",
        "\r\nRecent actions (tick=milliseconds since boot; paths may be truncated at 1023 UTF-16 units):\r\n"
        "#1 tick=1000 tid=36 detail=0x00000000 startup | \r\n"
        "#2 tick=1001 tid=36 detail=0xe0564c01 intentional-crash-selftest | SELFTEST - no real video file\r\n"
        "\r\nLoaded modules: 2 (snapshot tick=1002, maximum 512; presence does not prove fault)\r\n"
        "0000000140000000 size=00136000 C:\\Program Files\\Velisk\\Velisk.exe\r\n"
        "000000007b000000 size=005e5000 C:\\windows\\system32\\kernelbase.dll\r\n",
    };
    const ReportCase cases[] = {
        {"crash in a listed module",
         true,
         2,
         0x7b013d7e,
         {"Unhandled exception: 0xe0564c01; thread=36; address=0x000000007b013d7e; flags=0x1\r\n"
          "ExceptionInfo[0]=0x0000000000000100\r\nExceptionInfo[1]=0x0000000000000101\r\n"
          "RIP=000000007b013d7e RSP=000000000021fa70 RBP=0000000000000000 EFlags=00000202\r\n"
          "RAX=000000000000aaaa RBX=0000000000000000 RCX=0000000000000000 RDX=0000000000000000\r\n"
          "RSI=0000000000000000 RDI=0000000000000000 R8=0000000000000000 R9=0000000000000000\r\n"
          "R10=0000000000000000 R11=0000000000000000 R12=0000000000000000 R13=0000000000000000 "
          "R14=0000000000000000 R15=0000000000000f15\r\n"
          "Fault module: C:\\windows\\system32\\kernelbase.dll + 0x13d7e (RVA)\r\n"},
         {"ExceptionInfo[2]", "Process ended without clean shutdown"}},
        {"crash outside every module, too many parameters",
         true,
         99,
         0x10,
         {"ExceptionInfo[14]=0x000000000000010e\r\nRIP="},
         {"ExceptionInfo[15]", "Fault module"}},
        {"crash at the first byte after a module",
         true,
         0,
         0x7b000000ULL + 0x5e5000,
         {"address=0x000000007b5e5000"},
         {"Fault module", "ExceptionInfo["}},
        {"abnormal exit",
         false,
         0,
         0,
         {"Process ended without clean shutdown; exit code=0x00000007.\r\n"
          "No exception context captured (e.g. forced termination or fail-fast).\r\n"},
         {"Unhandled exception", "RIP=", "Fault module"}},
    };
    for (const ReportCase& c : cases) {
        const std::string report = report_for(c);
        for (const std::string& line : common)
            EXPECT_NE(report.find(line), std::string::npos) << c.name << ": " << line << "\n---\n" << report;
        for (const std::string& line : c.present)
            EXPECT_NE(report.find(line), std::string::npos) << c.name << ": " << line << "\n---\n" << report;
        for (const std::string& line : c.absent)
            EXPECT_EQ(report.find(line), std::string::npos) << c.name << ": " << line;
    }
}

TEST(DiagReportText, DumpResultLines)
{
    struct Case {
        DiagDumpOutcome outcome;
        uint32_t error;
        std::string text;
    } cases[] = {
        {DIAG_DUMP_WRITTEN, 0, "\r\nMinidump: written; Win32 error=0\r\nC:\\R\\V.dmp\r\n"},
        {DIAG_DUMP_FAILED, 87, "\r\nMinidump: FAILED; Win32 error=87\r\n"},
        {DIAG_DUMP_UNAVAILABLE, 126, "\r\nMinidump unavailable; Win32 error=126\r\n"},
        {DIAG_DUMP_NOT_TAKEN, 0, "\r\nNo dump: process is no longer available or no exception was captured.\r\n"},
    };
    for (const Case& c : cases) {
        Capture capture;
        const DiagSink sink = capture.sink();
        diag_write_dump_result(&sink, c.outcome, c.error, u"C:\\R\\V.dmp");
        EXPECT_EQ(capture.text, c.text);
    }
}

}  // namespace
