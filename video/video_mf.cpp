/*
 * Binds the video window to the Media Foundation player. Entry points are resolved once per
 * process. Each VideoPlayer then pairs COM and MFStartup in video_mf_startup, creates the player
 * and requests a media item in video_mf_create_and_open, and undoes this in video_mf_shutdown. The
 * player answers asynchronously through PlayerCallback, which finds its VideoPlayer through the
 * window's GWLP_USERDATA and drives the sequence: item created, item set, optional resume seek,
 * play. Failures go through video_mf_report_error, which marks the player closing, disables the
 * controls and posts kVideoMsgPlayerFailed, after which further events are ignored.
 */
#include "video/video_mf.h"

#include <cwchar>
#include <new>

#include <commctrl.h>
#include <mfapi.h>

#include "core/ui_text.h"
#include "diag/diag.h"
#include "video/video_player.h"
#include "video/video_positions.h"
#include "video/video_tools.h"

namespace {

// Process-wide loading state: g_mf_loaded is filled once under g_mf_once, and g_mf_loaded_ok is
// set only when all six entry points resolved.
INIT_ONCE g_mf_once = INIT_ONCE_STATIC_INIT;
VideoMfEntries g_mf_loaded;
bool g_mf_loaded_ok;
// When set, entries() returns this pointer without loading anything. The pointer is stored, not
// copied, so the caller's table must stay alive. A g_probe_override of -1 means no override.
const VideoMfEntries* g_mf_override;
int g_probe_override = -1;

constexpr ULONG kMfVersion = 0x20070;

BOOL CALLBACK video_mf_load_libraries(PINIT_ONCE, PVOID, PVOID*)
{
    diag_log_action("mf-load-system-libraries", nullptr, 0);
    // The libraries stay loaded for the life of the process.
    HMODULE plat = video_load_system_dll(L"mfplat.dll");
    HMODULE reader = video_load_system_dll(L"mfreadwrite.dll");
    HMODULE play = video_load_system_dll(L"mfplay.dll");
    VideoMfEntries& e = g_mf_loaded;
    // A library that failed to load leaves its fields null, which makes g_mf_loaded_ok false.
    if (plat) {
        e.startup = reinterpret_cast<decltype(e.startup)>(reinterpret_cast<void*>(GetProcAddress(plat, "MFStartup")));
        e.shutdown =
            reinterpret_cast<decltype(e.shutdown)>(reinterpret_cast<void*>(GetProcAddress(plat, "MFShutdown")));
        e.create_attributes = reinterpret_cast<decltype(e.create_attributes)>(
            reinterpret_cast<void*>(GetProcAddress(plat, "MFCreateAttributes")));
        e.create_media_type = reinterpret_cast<decltype(e.create_media_type)>(
            reinterpret_cast<void*>(GetProcAddress(plat, "MFCreateMediaType")));
    }
    if (reader)
        e.create_source_reader_from_url = reinterpret_cast<decltype(e.create_source_reader_from_url)>(
            reinterpret_cast<void*>(GetProcAddress(reader, "MFCreateSourceReaderFromURL")));
    if (play)
        e.create_media_player = reinterpret_cast<decltype(e.create_media_player)>(
            reinterpret_cast<void*>(GetProcAddress(play, "MFPCreateMediaPlayer")));
    g_mf_loaded_ok = e.startup && e.shutdown && e.create_attributes && e.create_media_type &&
                     e.create_source_reader_from_url && e.create_media_player;
    // Returning TRUE even on failure marks the once-block done, so a failed load is never retried
    // and later callers of entries() get null.
    return TRUE;
}

const VideoMfEntries* entries()
{
    if (g_mf_override)
        return g_mf_override;
    InitOnceExecuteOnce(&g_mf_once, video_mf_load_libraries, nullptr, nullptr);
    return g_mf_loaded_ok ? &g_mf_loaded : nullptr;
}

}  // namespace

// The player's callback object. Accepted only on the thread that made it.
struct PlayerCallback final : IMFPMediaPlayerCallback {
    // Starts at 1 in video_mf_startup; the Release that reaches 0 deletes the object.
    volatile LONG references;
    // Set by video_mf_create_and_open and cleared by video_mf_callback_detach; while it is null,
    // every event is dropped.
    HWND window;
    // The thread that ran video_mf_startup; events delivered on any other thread are dropped.
    DWORD owner_thread;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Only IUnknown and the callback interface are served, and each success adds a reference
        // the caller must release.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IMFPMediaPlayerCallback))) {
            *out = static_cast<IMFPMediaPlayerCallback*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG count = InterlockedDecrement(&references);
        if (count == 0)
            delete this;
        return static_cast<ULONG>(count);
    }
    void STDMETHODCALLTYPE OnMediaPlayerEvent(MFP_EVENT_HEADER* event) override;
};

namespace {

void log_state(VideoPlayer* p, const char* tag)
{
    if (!diag_is_active())
        return;
    // The last error is saved and restored, so logging between a failing Win32 call and its
    // GetLastError leaves the code unchanged.
    const DWORD error = GetLastError();
    RECT client = {};
    if (p->surface)
        GetClientRect(p->surface, &client);
    wchar_t line[512];
    // The count of 511 plus the explicit terminator keep the line terminated even when _snwprintf
    // truncates without writing one.
    _snwprintf(line, 511,
               L"hwnd=%p surface=%p player=%p callback=%p owner_tid=%lu window_tid=%lu size=%ldx%ld valid=%d "
               L"visible=%d ready=%d closing=%d external=%d",
               static_cast<void*>(p->window), static_cast<void*>(p->surface), static_cast<void*>(p->player),
               static_cast<void*>(p->callback), p->callback ? p->callback->owner_thread : 0ul,
               p->surface ? GetWindowThreadProcessId(p->surface, nullptr) : 0ul, client.right, client.bottom,
               IsWindow(p->surface) ? 1 : 0, IsWindowVisible(p->surface) ? 1 : 0, static_cast<int>(p->ready),
               static_cast<int>(p->closing), static_cast<int>(p->external));
    line[511] = 0;
    diag_log_action(tag, line, 0);
    SetLastError(error);
}

bool read_time(const PROPVARIANT& value, uint64_t* out)
{
    // Times arrive as signed or unsigned 64-bit PROPVARIANTs. A negative signed value or any other
    // type is refused, and *out is left untouched.
    if (value.vt == VT_I8 && value.hVal.QuadPart >= 0) {
        *out = static_cast<uint64_t>(value.hVal.QuadPart);
        return true;
    }
    if (value.vt == VT_UI8) {
        *out = value.uhVal.QuadPart;
        return true;
    }
    return false;
}

void on_item_created(VideoPlayer* p, MFP_MEDIAITEM_CREATED_EVENT* event)
{
    IMFPMediaItem* item = event->pMediaItem;
    if (!item) {
        diag_log_action("mf-created-item-null", nullptr, 0);
        video_mf_report_error(p);
        return;
    }
    diag_log_action("mf-has-video-enter", p->path, 0);
    BOOL has_video = FALSE, selected = FALSE;
    const HRESULT hr = item->HasVideo(&has_video, &selected);
    diag_log_action("mf-has-video-return", p->path, static_cast<uint32_t>(hr));
    diag_log_action("mf-has-video-flags", p->path, (has_video ? 1u : 0u) + (selected ? 2u : 0u));
    // An item without a selected video stream is treated as a playback failure, so an audio-only
    // file closes the player.
    if (FAILED(hr) || !has_video || !selected) {
        video_mf_report_error(p);
        return;
    }
    log_state(p, "mf-set-item-state");
    diag_log_action("mf-set-item-enter", p->path, 0);
    // SetMediaItem answers later with MFP_EVENT_TYPE_MEDIAITEM_SET, which on_item_set handles.
    const HRESULT set = p->player->SetMediaItem(item);
    diag_log_action("mf-set-item-return", p->path, static_cast<uint32_t>(set));
    if (FAILED(set))
        video_mf_report_error(p);
}

void on_item_set(VideoPlayer* p)
{
    // Setting ready lets video_mf_update_video reach the player and lets video_mf_update_duration
    // enable the seek controls, so it must come before that call.
    p->ready = 1;
    InvalidateRect(p->window, nullptr, FALSE);
    video_mf_update_duration(p);
    video_time_display_update(p, 0);
    video_set_status(p, L"← / →: 5 s    Umschalt: 1 s    Strg: 30 s    ↑ / ↓: Lautstärke");
    EnableWindow(p->play_button, TRUE);
    EnableWindow(p->stop_button, TRUE);
    EnableWindow(p->ffplay_button, video_ffplay_available() ? TRUE : FALSE);
    // Positions are stored in ms and converted to player ticks. With a usable position, playback
    // waits for the seek: resume_after_seek makes the POSITION_SET event start it. Otherwise
    // playback starts at once.
    const uint64_t remembered = video_positions_load(p->path) * kVideoTicksPerMs;
    if (video_resume_position_usable(remembered, p->duration)) {
        p->resume_after_seek = 1;
        video_seek(p, remembered);
    } else {
        video_mf_play(p);
    }
}

}  // namespace

void PlayerCallback::OnMediaPlayerEvent(MFP_EVENT_HEADER* event)
{
    const int type = event ? static_cast<int>(event->eEventType) : -1;
    diag_log_action("mf-player-callback", nullptr, static_cast<uint32_t>(type));
    if (!event) {
        diag_log_action("mf-callback-invalid", nullptr, 0);
        return;
    }
    // Only events on the creating thread are handled, and only while the callback still has a
    // window.
    if (GetCurrentThreadId() != owner_thread) {
        diag_log_action("mf-callback-wrong-thread", nullptr, owner_thread);
        return;
    }
    VideoPlayer* p = window ? reinterpret_cast<VideoPlayer*>(GetWindowLongPtrW(window, GWLP_USERDATA)) : nullptr;
    // Events are also dropped for another callback (p->callback != this), for a player other than
    // the window's current one, and for external or closing players.
    if (!p || p->callback != this || p->external || p->closing || !p->player || event->pMediaPlayer != p->player) {
        diag_log_action("mf-callback-ignored", nullptr, static_cast<uint32_t>(type));
        return;
    }
    diag_log_action("mf-callback-result", p->path, static_cast<uint32_t>(event->hrEvent));
    diag_log_action("mf-callback-player-state", p->path, static_cast<uint32_t>(event->eState));
    log_state(p, "mf-callback-window-state");
    // A failed event is reported and skips every state change below.
    if (FAILED(event->hrEvent)) {
        diag_log_action("mf-player-error", p->path, static_cast<uint32_t>(event->hrEvent));
        video_mf_report_error(p);
        return;
    }
    switch (event->eEventType) {
    case MFP_EVENT_TYPE_PLAY:
        p->stopped_by_user = 0;
        p->ended_near_end = 0;
        p->ended = 0;
        video_set_play_label(p, L"Pause");
        break;
    case MFP_EVENT_TYPE_POSITION_SET:
        p->seeking = 0;
        p->position = p->seek_target;
        // If another seek was requested meanwhile, the latest seek_target is sought next; only
        // when none is pending does a pending resume start playback.
        if (p->seek_pending) {
            p->seek_pending = 0;
            video_seek(p, p->seek_target);
        } else if (p->resume_after_seek) {
            p->resume_after_seek = 0;
            video_mf_play(p);
        }
        break;
    case MFP_EVENT_TYPE_MEDIAITEM_CREATED:
        on_item_created(p, MFP_GET_MEDIAITEM_CREATED_EVENT(event));
        break;
    case MFP_EVENT_TYPE_MEDIAITEM_SET:
        on_item_set(p);
        break;
    case MFP_EVENT_TYPE_PLAYBACK_ENDED:
        p->ended_near_end = 1;
        p->ended = 1;
        video_positions_store_current(p, true);
        video_set_play_label(p, L"Wiedergabe");
        break;
    case MFP_EVENT_TYPE_PAUSE:
    case MFP_EVENT_TYPE_STOP:
        video_set_play_label(p, L"Wiedergabe");
        break;
    default:
        break;
    }
    diag_log_action("mf-callback-exit", p->path, static_cast<uint32_t>(type));
}

HMODULE video_load_system_dll(const wchar_t* name)
{
    wchar_t path[MAX_PATH + 32];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    // GetSystemDirectoryW returns 0 on failure, or the needed size when the buffer is too small,
    // and both are refused. The sum check keeps folder, backslash and name under MAX_PATH, e.g. 19
    // + 1 + 10 for mfplat.dll in C:\Windows\system32.
    if (length < 1 || length > 227 || length + 1 + wcslen(name) >= MAX_PATH)
        return nullptr;
    path[length] = L'\\';
    wcscpy(path + length + 1, name);
    // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes the DLL's own dependencies be searched
    // from its folder first.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool video_mf_entries(VideoMfEntries* out)
{
    const VideoMfEntries* e = entries();
    // On failure *out is left untouched.
    if (e && out)
        *out = *e;
    return e != nullptr;
}

bool video_mf_init_once(void) { return entries() != nullptr; }

void video_mf_override_for_test(const VideoMfEntries* override_entries, int probe_result)
{
    // Takes effect on the next entries() call, replacing the real load for as long as it is set.
    g_mf_override = override_entries;
    g_probe_override = probe_result;
}

int video_mf_probe_override(void) { return g_probe_override; }

bool video_mf_startup(VideoPlayer* p)
{
    const VideoMfEntries* e = entries();
    if (!e)
        return false;
    // The callback is created before COM, so every failure path below can go through
    // video_mf_shutdown, which releases it.
    PlayerCallback* callback = new (std::nothrow) PlayerCallback();
    if (!callback)
        return false;
    callback->references = 1;
    callback->window = nullptr;
    callback->owner_thread = GetCurrentThreadId();
    p->callback = callback;
    diag_log_action("mf-player-com-enter", p->path, 0);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    diag_log_action("mf-player-com-return", p->path, static_cast<uint32_t>(com));
    // S_FALSE (already initialised here) needs its CoUninitialize too.
    if (SUCCEEDED(com))
        p->com_initialised = 1;
    // RPC_E_CHANGED_MODE means the thread already has another apartment. Startup continues, but
    // com_initialised stays 0, so no CoUninitialize is owed.
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        video_mf_shutdown(p);
        return false;
    }
    diag_log_action("mf-player-startup-enter", p->path, 0);
    const HRESULT started = e->startup(kMfVersion, MFSTARTUP_FULL);
    diag_log_action("mf-player-startup-return", p->path, static_cast<uint32_t>(started));
    if (FAILED(started)) {
        video_mf_shutdown(p);
        return false;
    }
    // video_mf_shutdown calls MFShutdown only when this flag is set, that is, after MFStartup
    // succeeded.
    p->media_started = 1;
    return true;
}

void video_mf_shutdown(VideoPlayer* p)
{
    if (p->callback) {
        p->callback->Release();
        p->callback = nullptr;
    }
    // Teardown runs in the reverse of startup: callback, then Media Foundation, then COM. Each
    // step clears its flag, so a second call does nothing.
    const VideoMfEntries* e = p->media_started ? entries() : nullptr;
    if (e)
        e->shutdown();
    p->media_started = 0;
    if (p->com_initialised)
        CoUninitialize();
    p->com_initialised = 0;
}

bool video_mf_create_and_open(VideoPlayer* p)
{
    const VideoMfEntries* e = entries();
    // Requires video_mf_startup first, because the player is created with its callback.
    if (!e || !p->callback) {
        video_mf_report_error(p);
        return false;
    }
    // From here on, events can find this VideoPlayer through the window.
    p->callback->window = p->window;
    log_state(p, "mf-create-window-state");
    diag_log_action("mf-player-create", p->path, 0);
    IMFPMediaPlayer* player = nullptr;
    const HRESULT hr = e->create_media_player(nullptr, FALSE, 0, p->callback, p->surface, &player);
    diag_log_action("mf-create-return", p->path, static_cast<uint32_t>(hr));
    p->player = SUCCEEDED(hr) ? player : nullptr;
    // A pointer returned along with a failure code is released rather than kept.
    if (FAILED(hr) && player)
        player->Release();
    log_state(p, "mf-created-window-state");
    if (!p->player) {
        video_mf_report_error(p);
        return false;
    }
    // video_set_volume has already reported its own failure.
    if (!video_set_volume(p, p->volume))
        return false;
    diag_log_action("mf-player-open-url", p->path, 0);
    // Opening is asynchronous: the result arrives as MFP_EVENT_TYPE_MEDIAITEM_CREATED.
    const HRESULT open = p->player->CreateMediaItemFromURL(p->path, FALSE, 0, nullptr);
    diag_log_action("mf-open-url-return", p->path, static_cast<uint32_t>(open));
    if (FAILED(open)) {
        video_mf_report_error(p);
        return false;
    }
    return true;
}

void video_mf_play(VideoPlayer* p)
{
    // The stored volume is applied again before each Play; if that fails, it has been reported and
    // Play is skipped.
    if (!p->player || !video_set_volume(p, p->volume))
        return;
    log_state(p, "mf-play-state");
    diag_log_action("mf-player-play", p->path, 0);
    const HRESULT hr = p->player->Play();
    diag_log_action("mf-play-return", p->path, static_cast<uint32_t>(hr));
    if (FAILED(hr))
        video_mf_report_error(p);
}

bool video_set_volume(VideoPlayer* p, int32_t percent)
{
    // With external playback the volume is left as it is and counts as applied.
    if (p->external)
        return true;
    // Clamped: 150 becomes 100 and -5 becomes 0. Without a player, only the stored values and the
    // controls change.
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    if (p->player) {
        diag_log_action("mf-volume-enter", p->path, static_cast<uint32_t>(percent));
        const HRESULT hr = p->player->SetVolume(static_cast<float>(percent) / 100.0f);
        diag_log_action("mf-volume-return", p->path, static_cast<uint32_t>(hr));
        if (FAILED(hr)) {
            video_mf_report_error(p);
            return false;
        }
    }
    p->volume = percent;
    g_video_volume = percent;
    SendMessageW(p->volume_slider, TBM_SETPOS, TRUE, percent);
    wchar_t label[32];
    // The label reads like "75 %"; any value from 0 to 100 fits the 31 characters.
    _snwprintf(label, 31, L"%u %%", static_cast<unsigned>(percent));
    label[31] = 0;
    SetWindowTextW(p->volume_label, label);
    return true;
}

void video_mf_update_duration(VideoPlayer* p)
{
    if (p->player) {
        // Logged only while p->shown.valid is false.
        const bool log = !p->shown.valid;
        if (log)
            diag_log_action("mf-duration-enter", p->path, 0);
        PROPVARIANT value;
        PropVariantInit(&value);
        const HRESULT hr = p->player->GetDuration(GUID_NULL, &value);
        if (log)
            diag_log_action("mf-duration-return", p->path, static_cast<uint32_t>(hr));
        uint64_t duration = 0;
        // A failed query or a zero duration keeps the previous duration.
        if (SUCCEEDED(hr) && read_time(value, &duration) && duration > 0)
            p->duration = duration;
        PropVariantClear(&value);
    }
    // The seek controls need both a set item and a known duration.
    const BOOL enable = p->ready && p->duration ? TRUE : FALSE;
    EnableWindow(p->position_slider, enable);
    EnableWindow(p->goto_field, enable);
    EnableWindow(p->goto_button, enable);
}

bool video_mf_read_position(IMFPMediaPlayer* player, uint64_t* position)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    // Returns false if the query fails or gives an unusable type, and *position is then left as it
    // was.
    const bool ok = SUCCEEDED(player->GetPosition(GUID_NULL, &value)) && read_time(value, position);
    PropVariantClear(&value);
    return ok;
}

void video_mf_report_error(VideoPlayer* p)
{
    log_state(p, "mf-player-error-state");
    // Only the first error acts. closing stays set, so later errors only log, and
    // OnMediaPlayerEvent ignores further events.
    if (p->closing)
        return;
    p->closing = 1;
    EnableWindow(p->play_button, FALSE);
    EnableWindow(p->stop_button, FALSE);
    EnableWindow(p->position_slider, FALSE);
    video_set_status(p, L"Kein abspielbares Videobild – Windows-Codec fehlt oder Format nicht unterstützt.");
    // The message is posted, not sent, so the window handles the failure after this call returns,
    // even when this runs inside the player's callback.
    PostMessageW(p->window, kVideoMsgPlayerFailed, 0, 0);
}

void video_mf_player_release(VideoPlayer* p, IMFPMediaPlayer* player)
{
    if (!player)
        return;
    diag_log_action("mf-player-shutdown-enter", p->path, 0);
    // Shutdown comes before Release. p->player is not cleared here and stays the caller's to
    // reset.
    const HRESULT hr = player->Shutdown();
    diag_log_action("mf-player-shutdown-return", p->path, static_cast<uint32_t>(hr));
    diag_log_action("mf-player-release-enter", p->path, 0);
    const ULONG left = player->Release();
    diag_log_action("mf-player-release-return", p->path, left);
}

void video_mf_callback_detach(VideoPlayer* p)
{
    // Only the link to the window is cut, so later events are dropped; the callback object lives
    // until video_mf_shutdown releases it.
    if (p->callback)
        p->callback->window = nullptr;
}

void video_mf_update_video(VideoPlayer* p)
{
    // Before the item is set, the player is not called; the wait is logged once.
    if (!p->ready) {
        if (!p->deferred_update_logged) {
            p->deferred_update_logged = 1;
            log_state(p, "mf-update-wait-state");
            diag_log_action("mf-update-video-deferred", p->path, 0);
        }
        return;
    }
    const bool first = !p->video_update_logged;
    if (first) {
        p->video_update_logged = 1;
        log_state(p, "mf-update-video-state");
        diag_log_action("mf-update-video-enter", p->path, 0);
    }
    const HRESULT hr = p->player->UpdateVideo();
    // Only the first call and the first failure are logged, not every repaint.
    if (first || (FAILED(hr) && !p->update_failure_logged)) {
        if (FAILED(hr))
            p->update_failure_logged = 1;
        diag_log_action("mf-update-video-return", p->path, static_cast<uint32_t>(hr));
    }
}
