// The runner and the tool checks against the scripted fake tool
// (tests/video/fake_tool.cpp), copied as ffmpeg.exe into a fresh folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/settings_catalog.h"
#include "core/ui_file_dialog.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"
#include "thumbs/thumbs_pool.h"
#include "video/video_settings_page.h"
#include "video/video_tools.h"

namespace {

// Script text for the scripted tool: a version line followed by libavcodec and libavformat lines.
// VersionCheckTable shows that the check fails for this text if the libavcodec line is missing, if
// the tool also exits with 1, or if the same text is checked as ffplay.
const char kGoodVersion[] = "version=ffmpeg version n6.1 Copyright\\nlibavcodec 60.31\\nlibavformat 60.16\\n\n";

// Each test gets a fresh temporary folder holding a copy of fake_tool.exe named ffmpeg.exe. The
// copy's behaviour is set through ffmpeg.script, and each start of the tool is counted through
// ffmpeg.log.
class VideoTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = test_temp_dir(L"video_tools");
        exe_ = dir_ + L"ffmpeg.exe";
        // FALSE lets the copy overwrite a program left in the folder by an earlier run.
        ASSERT_TRUE(CopyFileW((test_bin_dir() + L"fake_tool.exe").c_str(), exe_.c_str(), FALSE));
        // Cleared here and again in TearDown, so a path verified by one test is never answered
        // from the cache in the next.
        video_tool_cache_clear();
    }
    void TearDown() override
    {
        // Empty strings leave no stored tool path behind for the following tests.
        settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFmpeg", L"");
        settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFplay", L"");
        video_tool_cache_clear();
    }
    void script(const std::string& text)
    {
        // Opened with "wb", so each call replaces the whole previous script rather than adding to
        // it.
        FILE* f = _wfopen((dir_ + L"ffmpeg.script").c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    // Counts newline bytes in ffmpeg.log; the tests read each line as one start of the tool. A
    // missing log counts as 0.
    int runs()
    {
        int lines = 0;
        if (FILE* f = _wfopen((dir_ + L"ffmpeg.log").c_str(), L"rb")) {
            for (int c; (c = fgetc(f)) != EOF;)
                lines += c == '\n';
            fclose(f);
        }
        return lines;
    }
    std::wstring dir_, exe_;
};

// Each argument is quoted and followed by a quoted "next". CommandLineToArgvW must split the line
// back into exactly the program name, the unchanged argument and "next". The list covers trailing
// backslashes, embedded quotes, an empty argument, a UNC path and a tab.
TEST(VideoToolQuotingWin, RoundTripsThroughCommandLineToArgvW)
{
    const wchar_t* arguments[] = {L"C:\\a b\\", L"a\"b", L"", L"\\\\server\\share\\x y.mp4", L"a\\\\\"b\\",
                                  L"\"", L"\\", L" -f lavfi \"", L"tab\there"};
    for (const wchar_t* argument : arguments) {
        wchar_t line[256] = L"prog.exe";
        ASSERT_TRUE(video_cmdline_append_quoted(line, 256, argument));
        ASSERT_TRUE(video_cmdline_append_quoted(line, 256, L"next"));
        int count = 0;
        LPWSTR* argv = CommandLineToArgvW(line, &count);
        ASSERT_NE(argv, nullptr);
        // A quote or backslash that escaped its quoting would merge "next" into the argument or
        // split it into more pieces, and the count would change.
        EXPECT_EQ(count, 3) << line;
        if (count == 3) {
            EXPECT_EQ(std::wstring(argv[1]), argument) << line;
            EXPECT_EQ(std::wstring(argv[2]), L"next") << line;
        }
        LocalFree(argv);
    }
}

// Each case rewrites the script and checks it as the given tool kind; c.ok is the expected
// verdict.
TEST_F(VideoTools, VersionCheckTable)
{
    struct Case {
        std::string script;
        int kind;
        bool ok;
    } cases[] = {
        {kGoodVersion, VIDEO_TOOL_FFMPEG, true},
        {std::string(kGoodVersion) + "exit=1\n", VIDEO_TOOL_FFMPEG, false},
        {kGoodVersion, VIDEO_TOOL_FFPLAY, false},
        {"version=ffmpeg version n6.1\\nlibavformat 60.16\\n", VIDEO_TOOL_FFMPEG, false},
        {"", VIDEO_TOOL_FFMPEG, false},
    };
    for (const Case& c : cases) {
        script(c.script);
        EXPECT_EQ(video_tool_check_version(exe_.c_str(), c.kind), c.ok) << c.script;
    }
    // Five cases give five logged starts, so the version check runs the tool on every call, even
    // when the script is empty, and caches nothing.
    EXPECT_EQ(runs(), 5);
}

// The captured output may be exactly 300000 bytes. One byte more fails, and a nonzero exit code
// fails even with small output.
TEST_F(VideoTools, OutputCapIsExact)
{
    struct Case {
        const char* script;
        bool ok;
    } cases[] = {{"bytes=300000\n", true}, {"bytes=300001\n", false}, {"bytes=10\nexit=3\n", false}};
    for (const Case& c : cases) {
        script(c.script);
        // Junk initial values show that the function overwrites both outputs on failure as well,
        // with nullptr and 0.
        char* out = reinterpret_cast<char*>(1);
        uint32_t length = 7;
        EXPECT_EQ(video_run_process_capture(exe_.c_str(), L"-i x", &out, &length, 20000), c.ok) << c.script;
        if (c.ok) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(length, 300000u);
            // The buffer is zero-terminated one byte past the reported length, and the last
            // captured byte must be 'x', so the tail was not cut off.
            EXPECT_EQ(out[length], 0);
            EXPECT_EQ(out[length - 1], 'x');
        } else {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(length, 0u);
        }
        // free(nullptr) does nothing, so the failure cases need no branch here.
        free(out);
    }
}

// The scripted tool starts a grandchild and hangs. The run must fail after about the 5000-ms
// timeout; 4900 allows for GetTickCount granularity, and 10000 bounds how long ending the process
// tree may take.
TEST_F(VideoTools, HangEndsWithItsGrandchild)
{
    script("grandchild=1\nhang=1\n");
    char* out = nullptr;
    uint32_t length = 0;
    const DWORD start = GetTickCount();
    // Long enough for a loaded machine to start the tool and its grandchild.
    EXPECT_FALSE(video_run_process_capture(exe_.c_str(), L"-x", &out, &length, 5000));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 4900u);
    EXPECT_LT(elapsed, 10000u);
    DWORD pid = 0;
    FILE* f = _wfopen((dir_ + L"grandchild.pid").c_str(), L"rb");
    ASSERT_NE(f, nullptr) << "the grandchild never started";
    // The scripted tool writes the grandchild's process id as decimal text into grandchild.pid.
    ASSERT_EQ(fscanf(f, "%lu", &pid), 1);
    fclose(f);
    HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, pid);
    // If the process can no longer be opened, it is already gone and there is nothing to wait for.
    if (grandchild) {
        EXPECT_EQ(WaitForSingleObject(grandchild, 3000), WAIT_OBJECT_0) << "grandchild outlived the run";
        CloseHandle(grandchild);
    }
}

// A thumbnail worker whose batch was superseded asks for a tool run: it is
// refused at once, the tool never starts. Off the workers the same run goes
// ahead.
struct SupersededJob {
    // Manual-reset events. The worker sets entered when it takes "first", the test sets superseded
    // once a newer batch is current, and the worker sets done after its attempted run.
    HANDLE entered, superseded, done;
    std::wstring exe;
    // Starts true, so only a refusal reported by the run turns it false.
    bool result = true;
    DWORD elapsed = 0;
};

// Only the path "first" does work. The worker signals that it has entered, blocks until the test
// has replaced its batch, then times one tool run; every other path returns at once.
HBITMAP superseded_job_work(void* context, const wchar_t* path, void*)
{
    SupersededJob* job = static_cast<SupersededJob*>(context);
    if (wcscmp(path, L"first") != 0)
        return nullptr;
    SetEvent(job->entered);
    // The 20-s bound keeps a missed signal from hanging the worker for good.
    WaitForSingleObject(job->superseded, 20000);
    char* out = nullptr;
    uint32_t length = 0;
    const DWORD start = GetTickCount();
    job->result = video_run_tool(job->exe.c_str(), L"-i x", &out, &length, 20000);
    job->elapsed = GetTickCount() - start;
    free(out);
    SetEvent(job->done);
    return nullptr;
}

// Order matters: the worker must already be inside the first batch when the second call replaces
// it. Only then is the worker released. The script hangs, so a started tool would take up to 20 s,
// and an elapsed time under 500 ms shows the run was refused before starting.
TEST_F(VideoTools, SupersededWorkerIsRefusedAtOnce)
{
    script("hang=1\n");
    SupersededJob job;
    job.entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    job.superseded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    job.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    job.exe = exe_;
    ThumbPoolHooks hooks = {};
    hooks.work = superseded_job_work;
    hooks.context = &job;
    ASSERT_TRUE(thumbs_pool_start(&hooks));
    const wchar_t* first[] = {L"first"};
    const wchar_t* second[] = {L"second"};
    ASSERT_TRUE(thumbs_pool_make_current(nullptr, 1, first, 1, 0));
    ASSERT_EQ(WaitForSingleObject(job.entered, 10000), WAIT_OBJECT_0);
    // Passes 2 where the first call passed 1, and hands over a one-item list with the path
    // "second".
    ASSERT_TRUE(thumbs_pool_make_current(nullptr, 2, second, 1, 0));
    SetEvent(job.superseded);
    ASSERT_EQ(WaitForSingleObject(job.done, 30000), WAIT_OBJECT_0);
    EXPECT_FALSE(job.result);
    EXPECT_LT(job.elapsed, 500u);
    EXPECT_EQ(runs(), 0) << "the superseded worker started the tool";
    // The pool is stopped before the second half, so the later run comes from this thread alone.
    EXPECT_TRUE(thumbs_pool_stop(10000));

    // The user-interface thread is no worker: its run starts the tool.
    script("bytes=3\n");
    char* out = nullptr;
    uint32_t length = 0;
    // This thread is no pool worker, so the same call starts the tool: three bytes come back and
    // the log gains one line.
    EXPECT_TRUE(video_run_tool(exe_.c_str(), L"-i x", &out, &length, 20000));
    EXPECT_EQ(length, 3u);
    free(out);
    EXPECT_EQ(runs(), 1);
    CloseHandle(job.entered);
    CloseHandle(job.superseded);
    CloseHandle(job.done);
}

TEST_F(VideoTools, VerifiedPathIsCachedUntilTheFileChanges)
{
    SettingsOverride settings;
    settings.set(L"VideoExternalTools", 1);
    script(kGoodVersion);
    ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFmpeg", exe_.c_str()), 0);
    wchar_t path[kVideoToolPathUnits];
    // The first lookup reads the stored path and runs the version check once.
    EXPECT_TRUE(video_tool_verified_path(VIDEO_TOOL_FFMPEG, path));
    EXPECT_EQ(std::wstring(path), exe_);
    // The second lookup is answered from the cache: the run count stays at 1.
    EXPECT_TRUE(video_tool_verified_path(VIDEO_TOOL_FFMPEG, path));
    EXPECT_EQ(runs(), 1);

    // A touched program is checked once more, then cached again.
    HANDLE file = CreateFileW(exe_.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Any new last-write time works. SetFileTime's third pointer is the last-write time, and the
    // cache notices the change.
    FILETIME time = {0x12345678, 0x01D00000};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
    // With the file changed and the script now failing, one more run happens. The failed verdict
    // is then cached too, so the second false answer adds no run and the total is 2.
    script("version=nonsense\n");
    EXPECT_FALSE(video_tool_verified_path(VIDEO_TOOL_FFMPEG, path));
    EXPECT_FALSE(video_tool_verified_path(VIDEO_TOOL_FFMPEG, path));
    // A failed lookup leaves an empty string in the output buffer.
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(runs(), 2);

    // With external tools switched off, nothing runs even with a good script and an empty cache:
    // the count stays at 2.
    settings.set(L"VideoExternalTools", 0);
    script(kGoodVersion);
    video_tool_cache_clear();
    EXPECT_FALSE(video_tool_verified_path(VIDEO_TOOL_FFMPEG, path));
    EXPECT_EQ(runs(), 2);
}

TEST_F(VideoTools, NothingRunsFromTheCurrentFolderOrAsALibrary)
{
    SettingsOverride settings;
    settings.set(L"VideoExternalTools", 1);
    script(kGoodVersion);
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
    // Dropping the drive letter leaves a path rooted on the current drive. The drive-relative form
    // "C:ffmpeg.exe" resolves against the current folder, which is dir_, so both would reach the
    // copy if they were accepted.
    const std::wstring root_relative = exe_.substr(2);  // "\...\ffmpeg.exe" on the same drive
    const std::wstring drive_relative = exe_.substr(0, 2) + L"ffmpeg.exe";
    // A file name containing a quote is refused, and so is dir_ itself, which is a folder.
    const std::wstring quoted = dir_ + L"a\" b.exe";
    const std::wstring* refused[] = {&root_relative, &drive_relative, &quoted, &dir_};
    wchar_t path[kVideoToolPathUnits];
    // Each of these names would resolve to the copy in the current folder. Both the settings
    // lookup and the direct version check must refuse them.
    for (const wchar_t* relative : {L"ffmpeg.exe", L".\\ffmpeg.exe", L"ffmpeg"}) {
        ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFmpeg", relative), 0);
        EXPECT_FALSE(video_tool_verified_path(VIDEO_TOOL_FFMPEG, path)) << relative;
        EXPECT_FALSE(video_tool_check_version(relative, VIDEO_TOOL_FFMPEG)) << relative;
    }
    for (const std::wstring* p : refused) {
        ASSERT_EQ(settings_write_string(SETTINGS_KEY_SETTINGS, L"VideoFFmpeg", p->c_str()), 0);
        EXPECT_FALSE(video_tool_verified_path(VIDEO_TOOL_FFMPEG, path)) << *p;
        char* out = nullptr;
        uint32_t length = 0;
        // The capture runner itself refuses these paths, not just the settings layer above it.
        EXPECT_FALSE(video_run_process_capture(p->c_str(), L"-version", &out, &length, 3000)) << *p;
    }
    SetCurrentDirectoryW(previous);

    // The same program marked as a library is never run.
    std::vector<uint8_t> bytes;
    if (FILE* f = _wfopen(exe_.c_str(), L"rb")) {
        for (int c; (c = fgetc(f)) != EOF;)
            bytes.push_back(static_cast<uint8_t>(c));
        fclose(f);
    }
    ASSERT_GT(bytes.size(), 512u);
    // Reads the 32-bit little-endian offset of the PE header, stored at byte 60 of the DOS header.
    const uint32_t nt = bytes[60] | bytes[61] << 8 | bytes[62] << 16 | static_cast<uint32_t>(bytes[63]) << 24;
    // Byte nt + 23 is the high byte of the file header's Characteristics (4-byte signature + 18 +
    // 1). OR-ing in 0x20 sets the 0x2000 DLL flag.
    bytes[nt + 23] |= 0x20;
    const std::wstring dll = dir_ + L"ffmpeg_dll.exe";
    FILE* f = _wfopen(dll.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_TRUE(video_file_is_pe_exe(exe_.c_str()));
    EXPECT_FALSE(video_file_is_pe_exe(dll.c_str()));
    EXPECT_FALSE(video_tool_check_version(dll.c_str(), VIDEO_TOOL_FFMPEG));
    // Zero starts over the whole test: neither the refused paths nor the marked copy ever launched
    // the tool.
    EXPECT_EQ(runs(), 0);
}

// The Video page's controls on a plain window standing in for the settings
// dialog.
struct VideoPage {
    // A plain top-level window carrying controls with the page's ids, so the page functions find
    // them through GetDlgItem exactly as in the real dialog.
    HWND dialog;
    VideoPage()
    {
        dialog = CreateWindowW(L"STATIC", L"page", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        const struct {
            const wchar_t* cls;
            DWORD style;
            int id;
        } controls[] = {{L"BUTTON", BS_AUTOCHECKBOX, VIDEO_PAGE_EXTERNAL_TOOLS},
                        {L"EDIT", ES_AUTOHSCROLL, VIDEO_PAGE_FFMPEG_PATH},
                        {L"EDIT", ES_AUTOHSCROLL, VIDEO_PAGE_FFPLAY_PATH},
                        {L"STATIC", 0, VIDEO_PAGE_STATUS},
                        {L"BUTTON", BS_AUTOCHECKBOX, VIDEO_PAGE_PREFER_FFPLAY}};
        for (const auto& c : controls)
            CreateWindowW(c.cls, L"", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 100, 20, dialog,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), nullptr, nullptr);
    }
    ~VideoPage() { DestroyWindow(dialog); }
    // Also clears the status text, so each step below reads only the message it produced itself.
    void set(bool tools, const std::wstring& ffmpeg, const std::wstring& ffplay, bool prefer)
    {
        CheckDlgButton(dialog, VIDEO_PAGE_EXTERNAL_TOOLS, tools ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextW(dialog, VIDEO_PAGE_FFMPEG_PATH, ffmpeg.c_str());
        SetDlgItemTextW(dialog, VIDEO_PAGE_FFPLAY_PATH, ffplay.c_str());
        CheckDlgButton(dialog, VIDEO_PAGE_PREFER_FFPLAY, prefer ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextW(dialog, VIDEO_PAGE_STATUS, L"");
    }
    // Reads at most 255 characters of the status control.
    std::wstring status()
    {
        wchar_t text[256] = L"";
        GetDlgItemTextW(dialog, VIDEO_PAGE_STATUS, text, 256);
        return text;
    }
};

// File-dialog hook: copies the first two null-separated filter strings (description and pattern)
// into context, joined by '|'. It then writes a fixed path into lpstrFile and returns TRUE, as if
// the user had picked that file.
BOOL pick_program(void* context, OPENFILENAMEW* dialog, int)
{
    const wchar_t* description = dialog->lpstrFilter;
    const wchar_t* pattern = description + wcslen(description) + 1;
    *static_cast<std::wstring*>(context) = std::wstring(description) + L"|" + pattern;
    wcscpy(dialog->lpstrFile, L"C:\\picked\\ffplay.exe");
    return TRUE;
}

TEST_F(VideoTools, SettingsPageApplyCheckAndBrowse)
{
    SettingsOverride settings;
    settings.set(L"VideoExternalTools", 0);
    settings.set(L"VideoPreferFFplay", 0);
    const std::wstring ffplay = dir_ + L"ffplay.exe";
    ASSERT_TRUE(CopyFileW(exe_.c_str(), ffplay.c_str(), FALSE));
    // Gives the ffplay copy its own script, answering with ffplay version text that names
    // libavformat and libavcodec.
    if (FILE* f = _wfopen((dir_ + L"ffplay.script").c_str(), L"wb")) {
        fputs("version=ffplay version n6.1\\nlibavformat\\nlibavcodec\\n\n", f);
        fclose(f);
    }
    // ffmpeg answers with text that fails its check.
    script("version=nonsense\n");
    VideoPage page;
    {
        ModalRecorder boxes;
        // Tools off but ffplay preferred: apply fails with one message box. Reading 0 rather than
        // the default 7 shows the stored preference was left untouched.
        page.set(false, L"", ffplay, true);  // ffplay preferred, tools off
        EXPECT_FALSE(video_settings_page_apply(page.dialog));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, L"Velisk");
        EXPECT_EQ(settings_read_dword(L"VideoPreferFFplay", 7), 0u);  // nothing written
    }
    // Tools on with both paths empty: apply fails with a status message.
    page.set(true, L"", L"", false);
    EXPECT_FALSE(video_settings_page_apply(page.dialog));
    EXPECT_EQ(page.status(), L"Bitte zuerst FFmpeg oder ffplay auswählen.");
    // A good ffplay does not rescue a failing ffmpeg: apply fails as a whole, and the tools switch
    // stays 0.
    page.set(true, exe_, ffplay, true);  // ffmpeg prints the wrong text
    EXPECT_FALSE(video_settings_page_apply(page.dialog));
    EXPECT_EQ(page.status(), L"Prüfung fehlgeschlagen: Programm, Versionsausgabe oder Abhängigkeiten passen nicht.");
    EXPECT_EQ(settings_read_dword(L"VideoExternalTools", 7), 0u);

    // With the ffmpeg path empty, only ffplay is checked. Apply succeeds and stores the switch,
    // the preference and the ffplay path.
    page.set(true, L"", ffplay, true);
    EXPECT_TRUE(video_settings_page_apply(page.dialog));
    EXPECT_EQ(page.status(), L"Prüfung erfolgreich: ausführbares Programm und passende FFmpeg-Versionsausgabe.");
    EXPECT_EQ(settings_read_dword(L"VideoExternalTools", 7), 1u);
    EXPECT_EQ(settings_read_dword(L"VideoPreferFFplay", 7), 1u);
    std::vector<wchar_t> stored(SETTINGS_STRING_UNITS);
    ASSERT_TRUE(settings_read_string(L"VideoFFplay", stored.data()));
    EXPECT_EQ(std::wstring(stored.data()), ffplay);
    EXPECT_TRUE(video_ffplay_available());

    std::wstring filter;
    // The hook replaces the real dialog and is removed right after, so no later dialog is answered
    // by it.
    ui_file_dialog_set_hook(pick_program, &filter);
    // Argument 0 targets the ffmpeg field: the picked path lands in the FFmpeg path control.
    video_settings_browse_tool(page.dialog, 0);
    ui_file_dialog_set_hook(nullptr, nullptr);
    // The filter offers only .exe programs.
    EXPECT_EQ(filter, L"Programme (*.exe)|*.exe");
    wchar_t picked[64] = L"";
    GetDlgItemTextW(page.dialog, VIDEO_PAGE_FFMPEG_PATH, picked, 64);
    EXPECT_STREQ(picked, L"C:\\picked\\ffplay.exe");
}

}  // namespace
