// An exporting process killed at random moments: the target is never there
// half-written (it is absent, or byte for byte what an export run to its end
// writes), and the only files left behind are the killed process's own
// temporaries: at most its one "Velisk_<pid>_..." file in the temporary
// folder, and at most one atomic-write temporary beside the target. (A killed
// process cannot delete them; every export that ends by itself does.)
//
// The exporter is this test program started again as PrintExportKillChild.Run.
// It signals a named event just before the export starts; the parent kills it
// at stratified random delays after that signal, spread over the time a whole
// export takes, so that the kills fall into loading, writing, the atomic copy
// and after the move.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/image_gdiplus.h"
#include "print/print_export.h"
#include "tests/image/gdiplus_fixture.h"
#include "tests/support/test_paths.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr int kPages = 6;

std::wstring env(const wchar_t* name)
{
    std::vector<wchar_t> value(32768);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), 32768);
    return length > 0 && length < 32768 ? std::wstring(value.data(), length) : std::wstring();
}

std::wstring page_path(const std::wstring& folder, int page)
{
    return folder + L"page" + std::to_wstring(page) + L".png";
}

// Runs one export of the kPages source pages in `sources` into target;
// TMP decides where its temporary file goes. Returns the job's result.
uint32_t export_pages(const std::wstring& sources, uint32_t mode, const std::wstring& target)
{
    std::vector<std::wstring> storage;
    std::vector<wchar_t*> paths;
    for (int page = 0; page < kPages; ++page) storage.push_back(page_path(sources, page));
    for (std::wstring& p : storage) paths.push_back(p.data());
    IndexPrintOptions* job = new IndexPrintOptions{};
    print_index_options_defaults(job);
    job->paths = paths.data();
    job->count = kPages;
    job->mode = mode;
    wcscpy_s(job->target, target.c_str());
    print_pdf_export_thread(job);
    const uint32_t result = job->result;
    print_index_options_release(job);
    delete job;
    return result;
}

// --- the exporter (child process) ---

TEST(PrintExportKillChild, Run)
{
    const std::wstring event = env(L"VELISK_PRINT_KILL_EVENT");
    if (event.empty()) GTEST_SKIP() << "runs only in a copy started by PrintExportKill";
    HANDLE signal = OpenEventW(EVENT_MODIFY_STATE, FALSE, event.c_str());
    ASSERT_NE(signal, nullptr);
    SetEvent(signal);
    CloseHandle(signal);
    const uint32_t mode = static_cast<uint32_t>(_wtoi(env(L"VELISK_PRINT_KILL_MODE").c_str()));
    EXPECT_EQ(export_pages(env(L"VELISK_PRINT_KILL_SOURCES"), mode, env(L"VELISK_PRINT_KILL_TARGET")), 1u);
}

// --- the parent ---

std::wstring own_path()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

std::string read_file(const std::wstring& path, bool* exists)
{
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    *exists = file != nullptr;
    if (!file) return bytes;
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    fclose(file);
    return bytes;
}

std::vector<std::wstring> files_in(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

bool starts_ends(const std::wstring& name, const std::wstring& head, const std::wstring& tail)
{
    return name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

struct ChildRun {
    bool started = false;      // the child signalled the start of its export
    bool exited = false;       // it ended by itself before the kill
    DWORD process_id = 0;
    double work_ms = 0;        // from the signal to its end (when it exited)
};

// Starts the exporter; kill_after_ms < 0 lets it run to its end, otherwise it
// is terminated that long after its signal.
ChildRun run_child(const std::wstring& sources, uint32_t mode, const std::wstring& target, double kill_after_ms)
{
    static int run = 0;
    ChildRun out;
    const std::wstring event_name = L"Local\\velisk-print-kill-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(++run);
    HANDLE signal = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    if (!signal) return out;
    SetEnvironmentVariableW(L"VELISK_PRINT_KILL_EVENT", event_name.c_str());
    SetEnvironmentVariableW(L"VELISK_PRINT_KILL_SOURCES", sources.c_str());
    SetEnvironmentVariableW(L"VELISK_PRINT_KILL_MODE", std::to_wstring(mode).c_str());
    SetEnvironmentVariableW(L"VELISK_PRINT_KILL_TARGET", target.c_str());
    const std::wstring exe = own_path();
    std::wstring command = L"\"" + exe + L"\" --gtest_filter=PrintExportKillChild.Run";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        out.process_id = process.dwProcessId;
        HANDLE waits[2] = {signal, process.hProcess};
        out.started = WaitForMultipleObjects(2, waits, FALSE, 60000) == WAIT_OBJECT_0;
        LARGE_INTEGER frequency, begin, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&begin);
        const DWORD wait = kill_after_ms < 0 ? 120000 : static_cast<DWORD>(kill_after_ms);
        out.exited = out.started && WaitForSingleObject(process.hProcess, wait) == WAIT_OBJECT_0;
        QueryPerformanceCounter(&end);
        out.work_ms =
            1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (const wchar_t* name : {L"VELISK_PRINT_KILL_EVENT", L"VELISK_PRINT_KILL_SOURCES", L"VELISK_PRINT_KILL_MODE",
                                L"VELISK_PRINT_KILL_TARGET"})
        SetEnvironmentVariableW(name, nullptr);
    CloseHandle(signal);
    return out;
}

// Pages of pseudo-random pixels: their rows do not deflate, so each page
// takes long enough to write for the kills to land inside the work.
bool make_pages(const std::wstring& folder)
{
    uint32_t state = 12345;
    for (int page = 0; page < kPages; ++page) {
        const uint32_t width = 900, height = 700;
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        for (uint32_t& p : pixels) {
            state = state * 1664525u + 1013904223u;
            p = 0xFF000000u | (state >> 8);
        }
        GpImage* image = test_bitmap_argb(width, height, pixels);
        const bool ok =
            image && GdipSaveImageToFile(image, page_path(folder, page).c_str(), &kPngEncoder, nullptr) == Ok;
        image_dispose(image);
        if (!ok) return false;
    }
    return true;
}

TEST(PrintExportKill, TargetAbsentOrWholeWheneverTheExporterDies)
{
    const std::wstring folder = test_temp_dir(L"print_export_kill");
    const std::wstring temp = folder + L"tmp\\", out = folder + L"out\\";
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));
    ASSERT_TRUE(make_pages(folder));
    wchar_t old_tmp[MAX_PATH] = {};
    const DWORD old_length = GetEnvironmentVariableW(L"TMP", old_tmp, MAX_PATH);
    // The children inherit TMP: their temporaries land where the test sees them.
    SetEnvironmentVariableW(L"TMP", temp.c_str());

    const unsigned seed = static_cast<unsigned>(GetTickCount());
    std::mt19937 random(seed);
    SCOPED_TRACE("random seed " + std::to_string(seed));
    struct Mode {
        const char* name;
        uint32_t mode;
        const wchar_t* target;
    } modes[] = {{"pdf", 1, L"export.pdf"}, {"tiff", 2, L"export.tif"}};
    constexpr int kKills = 8;
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        const std::wstring target = out + m.target;
        // An export run to its end: the whole target, no temporary left.
        ChildRun whole = run_child(folder, m.mode, target, -1);
        ASSERT_TRUE(whole.started && whole.exited);
        bool exists = false;
        const std::string reference = read_file(target, &exists);
        ASSERT_TRUE(exists);
        ASSERT_GT(reference.size(), 1000000u);
        EXPECT_TRUE(files_in(temp).empty());
        ASSERT_TRUE(DeleteFileW(target.c_str()));
        // A second whole run writes the same bytes; the faster of the two
        // sets the time scale, so that a slow first start (cold caches) does
        // not push the kills past the end of the work.
        ChildRun again = run_child(folder, m.mode, target, -1);
        ASSERT_TRUE(again.started && again.exited);
        EXPECT_TRUE(read_file(target, &exists) == reference);
        ASSERT_TRUE(DeleteFileW(target.c_str()));
        const double work_ms = std::min(whole.work_ms, again.work_ms);

        int mid_work = 0;
        for (int k = 0; k < kKills; ++k) {
            std::uniform_real_distribution<double> within(0.0, 1.0);
            const double delay = (k + within(random)) / kKills * 1.1 * work_ms;
            SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(static_cast<int>(delay)) + " ms of " +
                         std::to_string(static_cast<int>(work_ms)));
            ChildRun killed = run_child(folder, m.mode, target, delay);
            ASSERT_TRUE(killed.started);
            const std::string now = read_file(target, &exists);
            if (exists)
                EXPECT_TRUE(now == reference) << "the target holds " << now.size() << " of " << reference.size()
                                              << " bytes";
            else
                ++mid_work;

            wchar_t pid[16];
            swprintf(pid, 16, L"%08x", static_cast<unsigned>(killed.process_id));
            const std::vector<std::wstring> temps = files_in(temp);
            EXPECT_LE(temps.size(), killed.exited ? 0u : 1u);
            for (const std::wstring& name : temps) {
                EXPECT_TRUE(starts_ends(name, std::wstring(L"Velisk_") + pid + L"_", L".tmp"))
                    << "a stray temporary file";
                EXPECT_TRUE(DeleteFileW((temp + name).c_str()));
            }
            std::vector<std::wstring> beside;
            for (const std::wstring& name : files_in(out))
                if (name != m.target) beside.push_back(name);
            EXPECT_LE(beside.size(), killed.exited ? 0u : 1u);
            const std::wstring atomic_head =
                std::wstring(m.target) + L".velisk-" + std::to_wstring(killed.process_id) + L"-";
            for (const std::wstring& name : beside) {
                EXPECT_TRUE(starts_ends(name, atomic_head, L".tmp"))
                    << "a stray file beside the target";
                EXPECT_TRUE(DeleteFileW((out + name).c_str()));
            }
            DeleteFileW(target.c_str());
        }
        // The kills are spread over the work: some must have met it running,
        // or this test saw nothing but finished exports.
        EXPECT_GE(mid_work, kKills / 4);
    }
    SetEnvironmentVariableW(L"TMP", old_length > 0 && old_length < MAX_PATH ? old_tmp : nullptr);
    test_remove_tree(folder);
}

}  // namespace
