// Stand-ins for functions of neighbouring parts of the program that the
// document and painting code calls and that are not in the tree yet. Each
// does the least that keeps the viewer consistent; the real ones replace
// this file, section by section.
#include <windows.h>
#include <gdiplus.h>

#include <cwchar>

#include "catalog/catalog.h"
#include "core/ui_text.h"
#include "decode/decode_load.h"
#include "edit/edit_draw.h"
#include "edit/edit_undo.h"
#include "image/image_gdiplus.h"
#include "image/image_limits.h"
#include "video/video_window.h"
#include "viewer/viewer_open.h"
#include "viewer/viewer_playback.h"
#include "viewer/viewer_state.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// ---- Not yet in any part of the tree

// Slideshow and animation.
void viewer_stop_slideshow(void)
{
    if (!g_viewer.slideshow_running)
        return;
    if (g_viewer.main_window)
        KillTimer(g_viewer.main_window, VIEWER_TIMER_SLIDESHOW);
    g_viewer.slideshow_running = 0;
}

void viewer_stop_animation(void)
{
    if (g_viewer.main_window)
        KillTimer(g_viewer.main_window, VIEWER_TIMER_ANIMATION);
    // Nothing creates frame sources yet.
    g_viewer.gif_frames = nullptr;
    g_viewer.avif_animation = nullptr;
    g_viewer.webp_animation = nullptr;
}

// Undo stacks and the drawing panel.
void edit_undo_drop_oldest(UndoStack* stack)
{
    UndoEntry* oldest = stack->entries[0];
    if (oldest) {
        image_dispose(oldest->image);
        delete oldest;
    }
    for (uint32_t i = 1; i < stack->count; ++i)
        stack->entries[i - 1] = stack->entries[i];
    stack->entries[--stack->count] = nullptr;
}

void edit_draw_drop_working_copy(void) {}
GpImage* edit_draw_stroke_image(void) { return nullptr; }
bool edit_draw_canvas_rect(RECT*) { return false; }

// Video window and catalog.
bool video_open_player(HWND, HINSTANCE, const wchar_t*) { return false; }
int catalog_open(void) { return 0; }
void catalog_stop_scan(void) {}
void catalog_apply_renames(const wchar_t* const*, const wchar_t* const*, int) {}

// ---- Loader (decode/decode_viewer_load.cpp, decode/decode_sniff_open.cpp):
// GDI+ alone, single images and TIFF pages.
bool decode_load_for_viewer(const wchar_t* path, uint32_t index, int mode)
{
    if (mode != VIEWER_DOC_IMAGE && mode != VIEWER_DOC_TIFF)
        return false;
    LARGE_INTEGER start = {}, frequency = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    GpImage* image = nullptr;
    if (GdipLoadImageFromFile(path, &image) != Ok || !image)
        return false;
    UINT pages = 1;
    bool ok = true;
    if (mode == VIEWER_DOC_TIFF) {
        GUID dimension = FrameDimensionPage;
        ok = GdipImageGetFrameCount(image, &dimension, &pages) == Ok && index < pages &&
             GdipImageSelectActiveFrame(image, &dimension, index) == Ok;
    }
    UINT width = 0, height = 0;
    ok = ok && image_to_argb32(&image) && GdipGetImageWidth(image, &width) == Ok &&
         GdipGetImageHeight(image, &height) == Ok && image_viewer_size_ok(width, height);
    if (!ok) {
        image_dispose(image);
        ui_message_box_tr(g_viewer.main_window, L"Die Bilddatei konnte nicht geladen werden.", viewer_app_title(),
                          MB_OK | MB_ICONERROR);
        return false;
    }
    ViewerCommit commit = {};
    commit.path = path;
    commit.kind = mode;
    commit.page = mode == VIEWER_DOC_TIFF ? index : 0;
    commit.page_count = mode == VIEWER_DOC_TIFF ? pages : 1;
    commit.image = image;
    commit.width = width;
    commit.height = height;
    commit.load_start_ticks = start.QuadPart;
    commit.counter_frequency = frequency.QuadPart;
    return viewer_commit_image(commit) != 0;
}

bool decode_sniff_and_open(const wchar_t* path)
{
    const wchar_t* dot = wcsrchr(path, L'.');
    const bool tiff = dot && (_wcsicmp(dot, L".tif") == 0 || _wcsicmp(dot, L".tiff") == 0);
    return decode_load_for_viewer(path, 0, tiff ? VIEWER_DOC_TIFF : VIEWER_DOC_IMAGE);
}
