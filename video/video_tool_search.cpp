/*
 * Searches a folder tree on a worker thread for ffmpeg.exe and ffplay.exe files that pass the
 * program-file check. The caller and the worker share the job through a reference count of two,
 * and whichever releases last frees it. The window handle is read under the shared lock and
 * cleared by close under the exclusive lock, after which nothing more is posted. Hits and
 * throttled progress are posted with a heap copy of the path as lParam.
 */
#include "video/video_tool_search.h"

#include <cstdlib>
#include <cwchar>

#include "video/video_tool_rules.h"
#include "video/video_tools.h"

namespace {

constexpr size_t kWorkUnits = 4100;
constexpr int kMaxDepth = 49;

bool is_tool_name(const wchar_t* name)
{
    return _wcsicmp(name, L"ffmpeg.exe") == 0 || _wcsicmp(name, L"ffplay.exe") == 0;
}

}  // namespace

void video_tool_search_post(ToolSearchJob* job, UINT message, const wchar_t* text)
{
    // The copy is made before taking the lock; if it fails nothing is posted, and a null text
    // posts lParam 0.
    wchar_t* copy = text ? _wcsdup(text) : nullptr;
    if (text && !copy)
        return;
    bool posted = false;
    AcquireSRWLockShared(&job->lock);
    if (job->window)
        posted = PostMessageW(job->window, message, 0, reinterpret_cast<LPARAM>(copy)) != FALSE;
    ReleaseSRWLockShared(&job->lock);
    // With no window, or when the post failed, no receiver owns the copy, so it is freed here.
    if (!posted)
        free(copy);
}

void video_tool_search_dir(ToolSearchJob* job, wchar_t* path, int depth)
{
    const size_t length = wcslen(path);
    // Stops at depth 49, on cancel, or when the buffer lacks room for a separator, the wildcard
    // and a long name.
    if (depth >= kMaxDepth || job->cancel || length + 264 > 4095)
        return;
    const DWORD now = GetTickCount();
    // Only the worker updates last_progress after start, so progress goes out at most once every
    // 250 ms.
    if (now - job->last_progress > 250) {
        job->last_progress = now;
        video_tool_search_post(job, kVideoMsgSearchProgress, path);
    }
    size_t base = length;
    if (base == 0 || path[base - 1] != L'\\')
        path[base++] = L'\\';
    path[base] = L'*';
    path[base + 1] = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(path, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (job->cancel)
                break;
            if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
                continue;
            // Linked folders and files (also Unix symbolic links under Wine)
            // are skipped: no loops, no leaving the tree.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;
            const size_t name = wcslen(data.cFileName);
            if (base + name >= kWorkUnits)
                continue;
            wmemcpy(path + base, data.cFileName, name + 1);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                video_tool_search_dir(job, path, depth + 1);
            } else if (is_tool_name(data.cFileName) && video_file_is_pe_exe(path)) {
                // Matches beyond kVideoSearchMaxHits are still checked but not reported.
                if (job->hits < kVideoSearchMaxHits) {
                    ++job->hits;
                    video_tool_search_post(job, kVideoMsgSearchHit, path);
                }
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // One buffer serves the whole recursion, so each level restores its own end before returning.
    path[length] = 0;
}

DWORD WINAPI video_tool_search_thread(void* parameter)
{
    ToolSearchJob* job = static_cast<ToolSearchJob*>(parameter);
    wchar_t* path = static_cast<wchar_t*>(malloc(kWorkUnits * sizeof(wchar_t)));
    if (path) {
        wcsncpy(path, job->root, kWorkUnits - 1);
        path[kWorkUnits - 1] = 0;
        video_tool_search_dir(job, path, 0);
        free(path);
    }
    // Done is posted even when the buffer could not be allocated; then the worker drops its
    // reference.
    AcquireSRWLockShared(&job->lock);
    if (job->window)
        PostMessageW(job->window, kVideoMsgSearchDone, 0, 0);
    ReleaseSRWLockShared(&job->lock);
    video_tool_search_release(job);
    return 0;
}

void video_tool_search_release(ToolSearchJob* job)
{
    if (job && InterlockedDecrement(&job->references) == 0)
        free(job);
}

ToolSearchJob* video_tool_search_start(HWND window, const wchar_t* root)
{
    if (!video_path_is_absolute(root) || wcslen(root) >= 4096)
        return nullptr;
    ToolSearchJob* job = static_cast<ToolSearchJob*>(calloc(1, sizeof(ToolSearchJob)));
    if (!job)
        return nullptr;
    // One reference is for the caller, one for the worker. If the thread cannot be created, the
    // job is freed at once because no worker will release it.
    job->references = 2;
    InitializeSRWLock(&job->lock);
    job->window = window;
    wcscpy(job->root, root);
    job->last_progress = GetTickCount();
    job->thread = CreateThread(nullptr, 0, video_tool_search_thread, job, 0, nullptr);
    if (!job->thread) {
        free(job);
        return nullptr;
    }
    return job;
}

void video_tool_search_close(ToolSearchJob* job)
{
    if (!job)
        return;
    // Cancel is set first so the walk stops soon, and the thread handle is closed without waiting.
    // Queued messages from kVideoMsgSearchHit through kVideoMsgSearchProgress are then removed and
    // their strings freed.
    InterlockedExchange(&job->cancel, 1);
    AcquireSRWLockExclusive(&job->lock);
    HWND window = job->window;
    job->window = nullptr;
    ReleaseSRWLockExclusive(&job->lock);
    if (job->thread)
        CloseHandle(job->thread);
    job->thread = nullptr;
    video_tool_search_release(job);
    if (window) {
        MSG msg;
        while (PeekMessageW(&msg, window, kVideoMsgSearchHit, kVideoMsgSearchProgress, PM_REMOVE))
            free(reinterpret_cast<void*>(msg.lParam));
    }
}
