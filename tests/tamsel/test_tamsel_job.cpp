// Tamsel's encode job in this process under Wine, with a stand-in encoder
// that the test holds or releases: the debounce, cancelling and the restart,
// stale results that never reach the pane, the info and savings texts in
// German and English, Save writing the shown bytes and refusing the source
// under another name, the bounded close, and the real JPEG path (flattened
// on white, quality written into the encoder's option bag).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "core/cancel_flag.h"
#include "core/settings.h"
#include "core/ui_file_dialog.h"
#include "core/ui_modal.h"
#include "save/encode_progress.h"
#include "tamsel/tamsel_extras.h"
#include "tamsel/tamsel_job.h"
#include "tamsel/tamsel_main.h"
#include "tamsel/tamsel_startup.h"
#include "tamsel/tamsel_window.h"
#include "tests/support/gui_driver.h"
#include "tests/support/test_paths.h"
#include "tests/tamsel/tamsel_test_support.h"

using namespace Gdiplus::DllExports;

namespace {

// The performance counter is converted to milliseconds as a double. The frequency is read again on
// each call.
double now_ms()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void pump() { tamsel_test_pump(); }

// Pumps for `ms`, calling `check` after every round.
template <typename Check>
void pump_for(double ms, Check check)
{
    const double end = now_ms() + ms;
    while (now_ms() < end) {
        pump();
        check();
        Sleep(1);
    }
}
void pump_for(double ms) { pump_for(ms, [] {}); }

// Polls `done` after each pump with 1 ms sleeps. Returns false if the timeout passes first.
template <typename Done>
bool pump_until(Done done, double timeout_ms = 3000)
{
    const double end = now_ms() + timeout_ms;
    while (now_ms() < end) {
        pump();
        if (done())
            return true;
        Sleep(1);
    }
    return false;
}

// The stand-in encoder: immediate, held until g_cancel (fails then, as WebP
// and PNG do), or held until released whatever g_cancel says (as AVIF).
enum Mode { kImmediate, kUntilCancel, kUntilRelease };
struct Call {
    uint32_t generation;
    double start, end;
};
// Shared by the UI thread and the encode thread. The settings are atomics; the call list and
// last_bytes are guarded by `lock`.
struct StandIn {
    std::atomic<int> mode{kImmediate};
    std::atomic<uint32_t> size{100};
    // Progress published before any wait: 0 none, 1 PNG trial 3 of 18 through
    // the options' callback, 2 250 of 1,000 through the encoders' publisher.
    std::atomic<int> publish{0};
    // A manual-reset event created unset. One SetEvent frees every waiting call until the next
    // ResetEvent.
    HANDLE release = nullptr;
    std::mutex lock;
    std::vector<Call> calls;
    std::vector<uint8_t> last_bytes;
} g_stand_in;

size_t call_count()
{
    std::lock_guard<std::mutex> guard(g_stand_in.lock);
    return g_stand_in.calls.size();
}
Call call_at(size_t i)
{
    std::lock_guard<std::mutex> guard(g_stand_in.lock);
    return g_stand_in.calls.at(i);
}

// The call is recorded as soon as it begins, so a test can see that an encode started while it is
// still held. The bytes depend on the generation, so results of different generations differ. On
// success it gives up ownership of the 4 x 4 preview and its HBITMAP and keeps a copy of the bytes
// it wrote.
int stand_in_encode(Gdiplus::GpBitmap** image, SourceBytes*, const EncodeOptions& options, IStream* stream,
                    Gdiplus::GpImage** preview_image, HBITMAP* preview_bitmap)
{
    size_t index = 0;
    {
        std::lock_guard<std::mutex> guard(g_stand_in.lock);
        index = g_stand_in.calls.size();
        g_stand_in.calls.push_back({options.generation, now_ms(), 0});
    }
    const int mode = g_stand_in.mode.load();
    // Publish mode 1 goes through the options' callback; mode 2 goes through the encoders'
    // publisher, which is not given the options.
    if (g_stand_in.publish == 1)
        encode_progress(options, kEncodeStagePngVariant, 3, 18);
    else if (g_stand_in.publish == 2)
        encode_progress_publish(kEncodeStageEncoding, 250, 1000);
    // A null source image makes the call fail, whatever the mode.
    bool ok = *image != nullptr;
    if (mode == kUntilCancel) {
        // Each 1 ms timeout rechecks the cancel flag. The release event also ends the wait.
        while (!ui_cancel_requested() && WaitForSingleObject(g_stand_in.release, 1) == WAIT_TIMEOUT) {
        }
        // A cancelled call fails, as the cancellable encoders do.
        ok = ok && !ui_cancel_requested();
    } else if (mode == kUntilRelease) {
        // This wait ignores the cancel flag, as AVIF cannot be stopped.
        WaitForSingleObject(g_stand_in.release, INFINITE);
    }
    std::vector<uint8_t> bytes(g_stand_in.size.load());
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + options.generation);
    ULONG written = 0;
    ok = ok && stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written) == S_OK &&
         written == bytes.size();
    Gdiplus::GpBitmap* preview = nullptr;
    ok = ok && GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat32bppARGB, nullptr, &preview) == Gdiplus::Ok;
    HBITMAP bitmap = nullptr;
    ok = ok && GdipCreateHBITMAPFromBitmap(preview, &bitmap, 0xFFFFFFFF) == Gdiplus::Ok;
    // The lock is held to the end, so the end time and last_bytes change together, as seen by the
    // reading side.
    std::lock_guard<std::mutex> guard(g_stand_in.lock);
    g_stand_in.calls[index].end = now_ms();
    if (!ok) {
        if (preview)
            GdipDisposeImage(preview);
        return 1;
    }
    g_stand_in.last_bytes = bytes;
    *preview_image = preview;
    *preview_bitmap = bitmap;
    return 0;
}

// True only when no job runs, the shown result belongs to the newest generation, and a bitmap
// exists.
bool idle_with_result()
{
    return !tamsel_job_running() && tamsel_result_generation() == tamsel_job_generation() &&
           tamsel_current_result_bitmap() != nullptr;
}

std::wstring text_of(int place) { return gui_window_text(g_tamsel_controls[place]); }

struct Boxes {
    int count = 0;
    std::wstring text;
};
int record_box(void* context, const wchar_t*, const wchar_t* text, UINT)
{
    Boxes* boxes = static_cast<Boxes*>(context);
    ++boxes->count;
    boxes->text = text ? text : L"";
    return IDOK;
}

struct SaveAnswer {
    std::wstring file, suggested, extension;
};
// Answers only Save dialogs. It keeps the suggested name and the default extension before
// overwriting them. An empty name, or one with no room left for its terminator, answers FALSE, as
// a cancelled dialog would.
BOOL answer_save(void* context, OPENFILENAMEW* dialog, int save)
{
    SaveAnswer* answer = static_cast<SaveAnswer*>(context);
    if (!save)
        return FALSE;
    answer->suggested = dialog->lpstrFile;
    answer->extension = dialog->lpstrDefExt ? dialog->lpstrDefExt : L"";
    if (answer->file.empty() || answer->file.size() >= dialog->nMaxFile)
        return FALSE;
    wcscpy(dialog->lpstrFile, answer->file.c_str());
    return TRUE;
}

// Returns an empty vector if the file cannot be opened or the read comes up short. GetFileSize
// gives only the low 32 bits here.
std::vector<uint8_t> read_file(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!bytes.empty() && (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                           got != bytes.size()))
        bytes.clear();
    CloseHandle(file);
    return bytes;
}

// Stands in for ending the process, so the close test can count the call and keep running.
std::atomic<int> g_terminations{0};
void record_termination(void) { ++g_terminations; }

class TamselJob : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        tamsel_startup(tamsel_text_slots());
        g_tamsel_avif_available = 1;
        g_stand_in.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        tamsel_set_encode_function(stand_in_encode);
        ASSERT_TRUE(tamsel_open_window(GetModuleHandleW(nullptr), nullptr));
        pump();
    }
    static void TearDownTestSuite()
    {
        SetEvent(g_stand_in.release);
        if (g_tamsel_main_window)
            DestroyWindow(g_tamsel_main_window);
        pump();
        tamsel_release();
        tamsel_set_encode_function(nullptr);
        CloseHandle(g_stand_in.release);
        Gdiplus::GdiplusShutdown(gdiplus_);
    }
    // Each test starts from WebP, a 100-byte result, no progress publishing and a freshly loaded
    // JPEG whose encode has finished. The call list is cleared last, so a test counts only its own
    // encodes.
    void SetUp() override
    {
        ASSERT_NE(g_tamsel_main_window, nullptr);
        ui_modal_set_hook(record_box, &boxes_);
        ui_file_dialog_set_hook(answer_save, &answer_);
        ResetEvent(g_stand_in.release);
        g_stand_in.mode = kImmediate;
        g_stand_in.size = 100;
        g_stand_in.publish = 0;
        g_tamsel.format = TAMSEL_FORMAT_WEBP;
        ASSERT_TRUE(tamsel_load_source((test_data_dir() + L"decode\\orient-1.jpg").c_str()));
        ASSERT_TRUE(pump_until(idle_with_result));
        std::lock_guard<std::mutex> guard(g_stand_in.lock);
        g_stand_in.calls.clear();
    }
    // Frees any held call and waits for the job to end. The 20 ms of pumping lets posted
    // completions arrive before the hooks are removed.
    void TearDown() override
    {
        SetEvent(g_stand_in.release);
        pump_until([] { return !tamsel_job_running(); });
        pump_for(20);
        ui_modal_set_hook(nullptr, nullptr);
        ui_file_dialog_set_hook(nullptr, nullptr);
        tamsel_set_terminate_function(nullptr);
    }

    static ULONG_PTR gdiplus_;
    Boxes boxes_;
    SaveAnswer answer_;
};

ULONG_PTR TamselJob::gdiplus_;

// Five changes 25 ms apart, about 100 ms in all, give a single call that starts 180 ms after the
// last change; the 175 to 320 ms window allows for timer slack. While a change is pending, the
// status shows slot 9 and Save stays disabled.
TEST_F(TamselJob, FiveChangesIn100MsGiveOneEncode180MsAfterTheLast)
{
    double last = 0;
    for (int i = 0; i < 5; ++i) {
        tamsel_schedule_encode();
        last = now_ms();
        EXPECT_EQ(text_of(TAMSEL_PLACE_STATUS), tamsel_slot(9));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(g_tamsel_main_window, TAMSEL_ID_SAVE)));
        // There is no pump after the fifth change, so `last` marks the final change.
        if (i < 4)
            pump_for(25);
    }
    pump_for(600);
    ASSERT_EQ(call_count(), 1u);
    const Call call = call_at(0);
    EXPECT_EQ(call.generation, tamsel_job_generation());
    EXPECT_GE(call.start - last, 175.0);
    EXPECT_LE(call.start - last, 320.0);
    EXPECT_TRUE(idle_with_result());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(g_tamsel_main_window, TAMSEL_ID_SAVE)));
}

// A change while an encode runs: the running one is cancelled (WebP, PNG,
// JPEG) or runs to its end (AVIF); either way its result is never adopted
// and the next encode starts right after it ended, not 180 ms later.
TEST_F(TamselJob, AChangeMidEncodeDropsTheStaleJobAndRestartsAtOnce)
{
    struct Row {
        int format;
        Mode mode;
    };
    const Row rows[] = {{TAMSEL_FORMAT_WEBP, kUntilCancel}, {TAMSEL_FORMAT_AVIF, kUntilRelease}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        {
            std::lock_guard<std::mutex> guard(g_stand_in.lock);
            g_stand_in.calls.clear();
        }
        ResetEvent(g_stand_in.release);
        g_tamsel.format = r.format;
        g_stand_in.mode = r.mode;
        tamsel_schedule_encode();
        ASSERT_TRUE(pump_until([] { return call_count() == 1; }));
        const uint32_t stale = call_at(0).generation;
        // Set before the second change, so the restarted encode finishes at once.
        g_stand_in.mode = kImmediate;
        tamsel_schedule_encode();
        EXPECT_NE(ui_cancel_requested(), 0);
        bool stale_shown = false;
        // A change must leave no bitmap until the second call has run. Otherwise any bitmap seen
        // here counts as the stale job's result.
        auto watch = [&] {
            if (tamsel_result_generation() == stale || (tamsel_current_result_bitmap() && call_count() < 2))
                stale_shown = true;
        };
        if (r.mode == kUntilRelease) {
            pump_for(50, watch);
            // After 50 ms the held AVIF call is still the only call, so no restart began while it
            // was running.
            EXPECT_EQ(call_count(), 1u);  // AVIF cannot be cancelled: still running
            SetEvent(g_stand_in.release);
        }
        ASSERT_TRUE(pump_until([&] {
            watch();
            return call_count() == 2 && idle_with_result();
        }));
        EXPECT_FALSE(stale_shown);
        const Call first = call_at(0), second = call_at(1);
        EXPECT_NE(first.end, 0.0);
        EXPECT_LT(second.start - first.end, 40.0);  // the 1 ms restart, not the 180 ms debounce
        EXPECT_EQ(second.generation, tamsel_job_generation());
        EXPECT_EQ(tamsel_result_generation(), second.generation);
        // The info text never contains slot 11 once the new result is shown.
        EXPECT_EQ(text_of(TAMSEL_PLACE_INFO_RIGHT).find(tamsel_slot(11)), std::wstring::npos);
    }
    // Later tests expect WebP, so the format is restored.
    g_tamsel.format = TAMSEL_FORMAT_WEBP;
}

// The busy text over the right pane while an encode runs: the encoder's
// progress, handed over through the options' callback (AVIF, WebP and the
// job's own stages) or the publisher (the PNG writer), shows at the next
// 250 ms tick; a change of the settings adds the pending line at once; the
// finished encode ends it.
TEST_F(TamselJob, BusyTextShowsTheEncodersProgressAndPendingSettings)
{
    KeptLanguage kept;
    struct Row {
        int language, format, publish;
        const wchar_t *progress_line, *pending_line;
    };
    const Row rows[] = {
        {TAMSEL_LANGUAGE_GERMAN, TAMSEL_FORMAT_PNG, 1, L"\nPNG-Variante 3/18", L"\nNeue Einstellungen warten"},
        {TAMSEL_LANGUAGE_ENGLISH, TAMSEL_FORMAT_WEBP, 2, L"\nEncoding 25 %", L"\nNew settings pending"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        tamsel_set_language(r.language);
        pump();
        {
            std::lock_guard<std::mutex> guard(g_stand_in.lock);
            g_stand_in.calls.clear();
        }
        ResetEvent(g_stand_in.release);
        g_tamsel.format = r.format;
        g_stand_in.mode = kUntilRelease;
        g_stand_in.publish = r.publish;
        tamsel_schedule_encode();
        ASSERT_TRUE(pump_until([] { return call_count() == 1; }));
        // The start time of the held call is the base for the 400 ms check.
        const double started = call_at(0).start;
        EXPECT_TRUE(tamsel_busy_running());
        const std::wstring name = r.format == TAMSEL_FORMAT_PNG ? L"PNG\n" : L"WebP\n";
        // The busy text opens with the format's name on its own line.
        EXPECT_EQ(std::wstring(tamsel_busy_text()).rfind(name, 0), 0u) << tamsel_busy_text();
        ASSERT_TRUE(pump_until([&] { return wcsstr(tamsel_busy_text(), r.progress_line) != nullptr; }, 1000))
            << tamsel_busy_text();
        EXPECT_LE(now_ms() - started, 400.0);  // the 250 ms tick, not the end of the encode
        // No settings have changed yet, so the pending line must be absent.
        EXPECT_EQ(wcsstr(tamsel_busy_text(), r.pending_line), nullptr);

        // The right pane shows the text (light pixels on the dark pane), not
        // the plain "computing" line alone.
        GuiPixels pixels;
        ASSERT_TRUE(gui_capture_pixels(g_tamsel_controls[TAMSEL_PLACE_PANE_RIGHT], &pixels));
        int light_rows = 0;
        for (int y = 0; y < pixels.height; ++y) {
            for (int x = 0; x < pixels.width; ++x) {
                if ((pixels.rgb[static_cast<size_t>(y) * pixels.width + x] & 0xFF) > 0xA0) {
                    ++light_rows;
                    break;
                }
            }
        }
        EXPECT_GE(light_rows, 24) << "three lines of text";

        const double changed = now_ms();
        // This change comes while the call is still held. The pending line must become the text's
        // last line within 250 ms, ahead of the next tick.
        tamsel_schedule_encode();
        ASSERT_TRUE(pump_until([&] {
            const std::wstring text = tamsel_busy_text();
            return text.size() > wcslen(r.pending_line) &&
                   text.compare(text.size() - wcslen(r.pending_line), std::wstring::npos, r.pending_line) == 0;
        }, 1000)) << tamsel_busy_text();
        EXPECT_LE(now_ms() - changed, 250.0);

        // The second encode runs with immediate mode and without progress, so releasing the first
        // lets both finish and ends the busy text.
        g_stand_in.mode = kImmediate;
        g_stand_in.publish = 0;
        SetEvent(g_stand_in.release);
        ASSERT_TRUE(pump_until([] { return call_count() == 2 && idle_with_result(); }));
        EXPECT_FALSE(tamsel_busy_running());
    }
    g_tamsel.format = TAMSEL_FORMAT_WEBP;
}

// German groups thousands with dots and uses a decimal comma; English does the reverse. 1023 stays
// in bytes, 1536 reads 1.5 KiB, and 2^30 reads 1.0 GiB. For savings, 950 of 1000 reads 5 %
// smaller, while 1004 (0.4 % larger) reads 0 %. A source size of 0 gives slot 14 instead of a
// percentage.
TEST_F(TamselJob, SizesAndSavingsInGermanAndEnglish)
{
    KeptLanguage kept;
    struct Row {
        int language;
        const wchar_t *b1023, *b1536, *gib, *smaller, *larger;
    };
    const Row rows[] = {
        {TAMSEL_LANGUAGE_GERMAN, L"1.023 Bytes", L"1,5 KiB (1.536 Bytes)", L"1,0 GiB (1.073.741.824 Bytes)",
         L"5 % kleiner als die Quelldatei. ", L"0 % gr\u00F6\u00DFer als die Quelldatei. "},
        {TAMSEL_LANGUAGE_ENGLISH, L"1,023 Bytes", L"1.5 KiB (1,536 Bytes)", L"1.0 GiB (1,073,741,824 Bytes)",
         L"5 % smaller than the source file. ", L"0 % larger than the source file. "},
    };
    for (const Row& r : rows) {
        tamsel_set_language(r.language);
        pump();
        wchar_t out[128];
        tamsel_format_byte_size(1023, out, 128);
        EXPECT_EQ(std::wstring(out), r.b1023);
        tamsel_format_byte_size(1536, out, 128);
        EXPECT_EQ(std::wstring(out), r.b1536);
        tamsel_format_byte_size(0x40000000, out, 128);
        EXPECT_EQ(std::wstring(out), r.gib);

        struct Savings {
            uint64_t source;
            uint32_t result;
            std::wstring status;
        };
        const Savings savings[] = {
            {1000, 950, std::wstring(r.smaller) + tamsel_text(13)},
            {1000, 1004, std::wstring(r.larger) + tamsel_text(13)},
            {0, 950, tamsel_slot(14)},
        };
        for (const Savings& s : savings) {
            // The source size is written directly, without loading a file.
            g_tamsel.source_file_size = s.source;
            g_stand_in.size = s.result;
            tamsel_schedule_encode();
            // Scheduling leaves no current result, as the Save test shows at its end, so
            // idle_with_result waits for the new encode even though calls from earlier rows
            // remain.
            ASSERT_TRUE(pump_until([] { return call_count() > 0 && idle_with_result(); }));
            EXPECT_EQ(text_of(TAMSEL_PLACE_STATUS), s.status);
            tamsel_format_byte_size(s.result, out, 128);
            const std::wstring info = text_of(TAMSEL_PLACE_INFO_RIGHT);
            EXPECT_EQ(info.rfind(L"WebP  |  ", 0), 0u) << info;
            // The info line holds the quality label, the quality value and the result size,
            // formatted the same way as above.
            EXPECT_NE(info.find(std::wstring(tamsel_text(5)) + L" " + std::to_wstring(g_tamsel.quality) + L"  |  " + out),
                      std::wstring::npos)
                << info;
        }
    }
}

TEST_F(TamselJob, SaveWritesTheShownBytesAndRefusesTheSourceUnderAnyName)
{
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // The process id keeps the folder apart from other runs.
    const std::wstring folder = std::wstring(temp) + L"velisk-tamsel-job-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring source = folder + L"\\Quelle.jpg";
    ASSERT_TRUE(CopyFileW((test_data_dir() + L"decode\\orient-1.jpg").c_str(), source.c_str(), FALSE));
    const std::vector<uint8_t> original = read_file(source);

    wchar_t previous_directory[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous_directory);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    // A relative name is loaded while the current directory is the folder. The stored path must be
    // the full one.
    ASSERT_TRUE(tamsel_load_source(L"Quelle.jpg"));  // relative: the full path is kept
    EXPECT_EQ(std::wstring(tamsel_source_path()), source);
    // Set before pumping, so the load's own encode writes 300 bytes.
    g_stand_in.size = 300;
    ASSERT_TRUE(pump_until([] { return call_count() > 0 && idle_with_result(); }));

    const std::wstring target = folder + L"\\Ziel.webp";
    answer_.file = target;
    tamsel_save_result();
    // The suggestion is the source's stem plus "_vergleich" and the format's extension, in the
    // source's folder.
    EXPECT_EQ(answer_.suggested, folder + L"\\Quelle_vergleich.webp");
    EXPECT_EQ(answer_.extension, L"webp");
    EXPECT_EQ(boxes_.count, 0);
    EXPECT_EQ(read_file(target), g_stand_in.last_bytes);
    EXPECT_EQ(text_of(TAMSEL_PLACE_STATUS), tamsel_slot(15));

    // The longest name below MAX_PATH saves and leaves no temporary behind
    // (longer names: SaveNamesOfMaxPathAndMoreAreWrittenWhole).
    const std::wstring longest = folder + L"\\" + std::wstring(MAX_PATH - 1 - folder.size() - 6, L'l') + L".webp";
    ASSERT_EQ(longest.size(), static_cast<size_t>(MAX_PATH - 1));
    answer_.file = longest;
    tamsel_save_result();
    EXPECT_EQ(boxes_.count, 0);
    EXPECT_EQ(read_file(longest), g_stand_in.last_bytes);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int files = 0;
    do {
        files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // A temporary left behind by either save would make this count 4.
    EXPECT_EQ(files, 3) << "the source, the first target and the longest";
    DeleteFileW(longest.c_str());

    // A relative name, different case, and a "\.\" path all name the source. Each must be refused
    // with slot 20 and leave the source's bytes unchanged.
    const std::wstring aliases[] = {L"Quelle.jpg", folder + L"\\QUELLE.JPG", folder + L"\\.\\Quelle.jpg"};
    for (const std::wstring& alias : aliases) {
        boxes_ = Boxes();
        answer_.file = alias;
        tamsel_save_result();
        EXPECT_EQ(boxes_.count, 1) << alias;
        EXPECT_EQ(boxes_.text, tamsel_slot(20)) << alias;
        EXPECT_EQ(read_file(source), original) << alias;
    }

    boxes_ = Boxes();
    // Saving into a missing folder shows slot 19 and creates nothing.
    answer_.file = folder + L"\\fehlt\\Ziel.webp";
    tamsel_save_result();
    EXPECT_EQ(boxes_.count, 1);
    EXPECT_EQ(boxes_.text, tamsel_slot(19));
    EXPECT_EQ(GetFileAttributesW(answer_.file.c_str()), INVALID_FILE_ATTRIBUTES);

    // No current result (a change is pending): nothing is asked.
    tamsel_schedule_encode();
    // answer_ is reset, so an empty `suggested` proves the dialog was never opened.
    answer_ = SaveAnswer();
    tamsel_save_result();
    EXPECT_TRUE(answer_.suggested.empty());

    SetCurrentDirectoryW(previous_directory);
    pump_until(idle_with_result);
    // The copy is let go first so that it can be deleted.
    tamsel_release_source();  // the next test loads again; let go of the copy
    DeleteFileW(target.c_str());
    DeleteFileW(source.c_str());
    RemoveDirectoryW(folder.c_str());
}

// Names of MAX_PATH units and more save whole, as the atomic write takes
// them: the suggestion for a source of 255 units deep in folders, a name of
// exactly MAX_PATH units and one of 371 units, each with the shown bytes, the
// saved line and no temporary left; a long alias of the source is refused.
TEST_F(TamselJob, SaveNamesOfMaxPathAndMoreAreWrittenWhole)
{
    const std::wstring top = test_temp_dir(L"tamsel-long-save");
    // Folders of 60 units, then one that brings "<folder>\Quelle.jpg" to 255.
    std::wstring folder = top.substr(0, top.size() - 1);
    ASSERT_LT(folder.size(), 180u);
    std::vector<std::wstring> folders;
    while (folder.size() < 182) {
        folder += L"\\" + std::wstring(60, L'd');
        folders.push_back(folder);
    }
    // The loop stops at some length s of at least 182. Adding "\" plus 243 - s units brings the
    // folder to 244, and 244 + "\Quelle.jpg" is 255.
    folder += L"\\" + std::wstring(243 - folder.size(), L'e');
    folders.push_back(folder);
    // Below is 244 + 61 = 305 units long.
    const std::wstring below = folder + L"\\" + std::wstring(60, L'f');
    folders.push_back(below);
    for (const std::wstring& made : folders)
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + made).c_str(), nullptr));
    const std::wstring source = folder + L"\\Quelle.jpg";
    ASSERT_EQ(source.size(), 255u);
    ASSERT_TRUE(CopyFileW((test_data_dir() + L"decode\\orient-1.jpg").c_str(), (L"\\\\?\\" + source).c_str(), FALSE));
    const std::vector<uint8_t> original = read_file(L"\\\\?\\" + source);
    ASSERT_TRUE(tamsel_load_source(source.c_str()));
    ASSERT_TRUE(pump_until([] { return call_count() > 0 && idle_with_result(); }));

    const std::wstring suggestion = folder + L"\\Quelle_vergleich.webp";
    // 244 + 1 + 10 + 5 = 260, exactly MAX_PATH.
    const std::wstring exact = folder + L"\\" + std::wstring(MAX_PATH - folder.size() - 6, L'm') + L".webp";
    // 305 + 1 + 60 + 5 = 371 units.
    const std::wstring deeper = below + L"\\" + std::wstring(60, L'n') + L".webp";
    ASSERT_EQ(exact.size(), static_cast<size_t>(MAX_PATH));
    struct Row {
        const wchar_t* name;
        bool refused;
    };
    const Row rows[] = {
        {suggestion.c_str(), false},
        {exact.c_str(), false},
        {deeper.c_str(), false},
        {L"\\.\\.\\.\\Quelle.jpg", true},  // after the folder: the source in 261 units
    };
    for (const Row& r : rows) {
        // The refused row is a suffix that is appended to the folder.
        const std::wstring name = r.refused ? folder + r.name : r.name;
        SCOPED_TRACE(std::to_string(name.size()) + " units");
        boxes_ = Boxes();
        answer_ = SaveAnswer();
        answer_.file = name;
        // The status is blanked, so the refused row can prove that no saved line appeared.
        SetWindowTextW(g_tamsel_controls[TAMSEL_PLACE_STATUS], L"");
        tamsel_save_result();
        // Every row opens the dialog, so each one sees the same suggestion.
        EXPECT_EQ(answer_.suggested, suggestion);
        if (r.refused) {
            EXPECT_EQ(boxes_.count, 1);
            EXPECT_EQ(boxes_.text, tamsel_slot(20));
            EXPECT_EQ(text_of(TAMSEL_PLACE_STATUS), L"");
        } else {
            EXPECT_EQ(boxes_.count, 0) << std::string(boxes_.text.begin(), boxes_.text.end());
            EXPECT_EQ(read_file(L"\\\\?\\" + name), g_stand_in.last_bytes);
            EXPECT_EQ(text_of(TAMSEL_PLACE_STATUS), tamsel_slot(15));
        }
    }
    EXPECT_EQ(read_file(L"\\\\?\\" + source), original);
    const std::vector<std::wstring> in_folder = {L"Quelle.jpg", L"Quelle_vergleich.webp", exact.substr(folder.size() + 1)};
    // Only the source and the two saves made in this folder may be present; a temporary would add
    // a name.
    EXPECT_EQ(test_file_names(L"\\\\?\\" + folder), in_folder);
    EXPECT_EQ(test_file_names(L"\\\\?\\" + below), std::vector<std::wstring>{deeper.substr(below.size() + 1)});

    tamsel_release_source();
    for (const std::wstring& made : {suggestion, exact, deeper, source})
        DeleteFileW((L"\\\\?\\" + made).c_str());
    // Folders are removed deepest first, because a folder must be empty before it can be removed.
    for (auto made = folders.rbegin(); made != folders.rend(); ++made)
        RemoveDirectoryW((L"\\\\?\\" + *made).c_str());
    RemoveDirectoryW(top.c_str());
}

TEST_F(TamselJob, CloseDuringAHungEncodeEndsTheProcessAfter300Ms)
{
    g_terminations = 0;
    // The counter replaces ending the process, so the test survives the close.
    tamsel_set_terminate_function(record_termination);
    g_stand_in.mode = kUntilRelease;
    tamsel_schedule_encode();
    ASSERT_TRUE(pump_until([] { return call_count() == 1; }));
    const double start = now_ms();
    // SendMessageW returns only after the close handler has waited about 300 ms and called the
    // termination function once.
    SendMessageW(g_tamsel_main_window, WM_CLOSE, 0, 0);
    const double waited = now_ms() - start;
    EXPECT_EQ(g_terminations.load(), 1);
    EXPECT_GE(waited, 290.0);
    EXPECT_LT(waited, 1000.0);
    EXPECT_TRUE(IsWindow(g_tamsel_main_window));  // the stand-in did not end the process
    // The held call is freed afterwards so the job can end before TearDown.
    SetEvent(g_stand_in.release);
    ASSERT_TRUE(pump_until([] { return !tamsel_job_running(); }));
}

// The product's encoders on the loaded JPEG: every format reaches the
// preview-ready line with its own info line, the result decoded back.
TEST_F(TamselJob, EveryFormatEncodesAndIsAdopted)
{
    struct Row {
        int format;
        int lossless;
        const wchar_t* info_start;
    };
    const Row rows[] = {
        {TAMSEL_FORMAT_AVIF, 0, L"AVIF  |  "}, {TAMSEL_FORMAT_WEBP, 1, L"WebP "},
        {TAMSEL_FORMAT_PNG, 1, L"PNG "},       {TAMSEL_FORMAT_PNG, 0, L"PNG "},
        {TAMSEL_FORMAT_JPEG, 0, L"JPEG  |  "},
    };
    tamsel_set_encode_function(nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        g_tamsel.format = r.format;
        g_tamsel.lossless = r.lossless;
        tamsel_schedule_encode();
        // Real encoders can be slow, hence the 60 s limit.
        ASSERT_TRUE(pump_until(idle_with_result, 60000));
        const std::wstring status = text_of(TAMSEL_PLACE_STATUS);
        const std::wstring sentence = tamsel_text(13);
        ASSERT_GE(status.size(), sentence.size());
        EXPECT_EQ(status.substr(status.size() - sentence.size()), sentence);
        EXPECT_EQ(text_of(TAMSEL_PLACE_INFO_RIGHT).rfind(r.info_start, 0), 0u) << text_of(TAMSEL_PLACE_INFO_RIGHT);
        // The adopted result bitmap has the source's width and height.
        BITMAP info = {};
        ASSERT_NE(GetObjectW(tamsel_current_result_bitmap(), sizeof info, &info), 0);
        EXPECT_EQ(static_cast<uint32_t>(info.bmWidth), g_tamsel.view.source_width);
        EXPECT_EQ(static_cast<uint32_t>(info.bmHeight), g_tamsel.view.source_height);
    }
    tamsel_set_encode_function(stand_in_encode);
    g_tamsel.lossless = 0;
    g_tamsel.format = TAMSEL_FORMAT_WEBP;
}

// Records what the JPEG encoder's option bag receives.
class RecordingBag : public IPropertyBag2 {
public:
    std::wstring name;
    VARTYPE type = VT_EMPTY;
    float value = -1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(ULONG, PROPBAG2*, IErrorLog*, VARIANT*, HRESULT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Write(ULONG count, PROPBAG2* bag, VARIANT* values) override
    {
        if (count != 1 || !bag || !values || !bag->pstrName)
            return E_INVALIDARG;
        name = bag->pstrName;
        type = values->vt;
        value = values->fltVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CountProperties(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyInfo(ULONG, ULONG, PROPBAG2*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadObject(LPCOLESTR, DWORD, IUnknown*, IErrorLog*) override { return E_NOTIMPL; }
};

TEST_F(TamselJob, JpegWritesItsQualityOptionAndIsFlattenedOnWhite)
{
    for (int quality : {10, 90}) {
        RecordingBag bag;
        ASSERT_EQ(tamsel_jpeg_write_quality(&bag, quality), S_OK);
        EXPECT_EQ(bag.name, L"ImageQuality");
        EXPECT_EQ(bag.type, VT_R4);
        // The quality is written as a VT_R4 of quality / 100; 90 gives 0.9.
        EXPECT_FLOAT_EQ(bag.value, quality / 100.0f);
    }

    // 32 x 16: the left half transparent black, the right half opaque blue.
    const int width = 32, height = 16;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = x < width / 2 ? 0x00000000u : 0xFF0000FFu;
    Gdiplus::GpBitmap* wrapped = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                        reinterpret_cast<BYTE*>(pixels.data()), &wrapped),
              Gdiplus::Ok);
    Gdiplus::GpBitmap* image = nullptr;
    // The wrapped bitmap uses the vector's memory, so a clone that owns its own pixels is handed
    // to the encoder.
    ASSERT_EQ(GdipCloneBitmapAreaI(0, 0, width, height, PixelFormat32bppARGB, wrapped, &image), Gdiplus::Ok);
    GdipDisposeImage(wrapped);

    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // WIC is COM
    IStream* stream = nullptr;
    // TRUE lets the stream free its HGLOBAL when it is released.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EncodeOptions options;
    options.format = kEncodeFormatJpeg;
    options.quality = 90;
    options.width = width;
    options.height = height;
    // Clears any cancel request left by earlier tests, which would otherwise stop this encode.
    ui_cancel_clear();
    Gdiplus::GpImage* preview = nullptr;
    HBITMAP preview_bitmap = nullptr;
    ASSERT_EQ(tamsel_encode_by_format(&image, nullptr, options, stream, &preview, &preview_bitmap), 0);
    EXPECT_EQ(preview, nullptr);  // the job decodes JPEG back itself

    // Wine's encoder ignores ImageQuality, so only a valid JPEG is asserted.
    HGLOBAL memory = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream, &memory), S_OK);
    STATSTG stat = {};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    ASSERT_GT(stat.cbSize.QuadPart, 3u);
    const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
    // 0xFF 0xD8 is the JPEG start-of-image marker.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    GlobalUnlock(memory);

    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Gdiplus::GpImage* decoded = nullptr;
    ASSERT_EQ(GdipLoadImageFromStream(stream, &decoded), Gdiplus::Ok);
    UINT w = 0, h = 0;
    GdipGetImageWidth(decoded, &w);
    GdipGetImageHeight(decoded, &h);
    EXPECT_EQ(w, static_cast<UINT>(width));
    EXPECT_EQ(h, static_cast<UINT>(height));
    // x 4 lies in the transparent half and x 28 in the blue half. The low byte of an ARGB value is
    // blue.
    Gdiplus::ARGB left = 0, right = 0;
    GdipBitmapGetPixel(static_cast<Gdiplus::GpBitmap*>(decoded), 4, 8, &left);
    GdipBitmapGetPixel(static_cast<Gdiplus::GpBitmap*>(decoded), 28, 8, &right);
    EXPECT_GE(left & 0xFF, 0xE0u);  // white where the source was transparent
    EXPECT_GE((left >> 8) & 0xFF, 0xE0u);
    EXPECT_GE((left >> 16) & 0xFF, 0xE0u);
    EXPECT_GE(right & 0xFF, 0xC0u);  // blue stays blue
    EXPECT_LE((right >> 16) & 0xFF, 0x40u);
    GdipDisposeImage(decoded);
    stream->Release();
    GdipDisposeImage(image);
    // CoUninitialize is called only when this CoInitializeEx succeeded, so each successful
    // initialisation is matched by one uninitialisation.
    if (SUCCEEDED(com))
        CoUninitialize();
}

}  // namespace
