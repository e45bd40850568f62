// Searching a folder tree for ffmpeg.exe and ffplay.exe on a thread of its
// own, for the settings dialog. Hits, the end and progress arrive as posted
// messages whose lParam (when given) is a heap copy of a path: the receiver
// frees it with free().
//
//   ToolSearchJob* job = video_tool_search_start(dialog, L"C:\\Tools");
//   ... 0x82D1 (hit), 0x82D3 (progress), 0x82D2 (finished) ...
//   video_tool_search_close(job);   // when the dialog goes, or to stop
#pragma once
#include <windows.h>

#include <cstdint>

constexpr UINT kVideoMsgSearchHit = 0x82D1;
constexpr UINT kVideoMsgSearchDone = 0x82D2;
constexpr UINT kVideoMsgSearchProgress = 0x82D3;
// Most hits posted per search; later ones are counted out, the search goes on.
constexpr uint32_t kVideoSearchMaxHits = 512;

struct ToolSearchJob {
    HANDLE thread;
    volatile LONG cancel;
    volatile LONG references;  // dialog and thread; the last release frees
    SRWLOCK lock;              // guards `window`
    HWND window;
    wchar_t root[4096];
    uint32_t hits;
    uint32_t last_progress;
};

// Starts a search of the absolute folder `root` reporting to `window`; null
// when the root is not absolute or too long, or the thread cannot start.
ToolSearchJob* video_tool_search_start(HWND window, const wchar_t* root);
// The dialog's side of the end: stops the search, detaches the window, drops
// the dialog's reference and removes (and frees) search messages still
// queued for the window. Accepts null.
void video_tool_search_close(ToolSearchJob* job);

// The parts, for the thread: `path` holds 4100 units and the folder.
DWORD WINAPI video_tool_search_thread(void* job);
void video_tool_search_dir(ToolSearchJob* job, wchar_t* path, int depth);
void video_tool_search_post(ToolSearchJob* job, UINT message, const wchar_t* text);
void video_tool_search_release(ToolSearchJob* job);
