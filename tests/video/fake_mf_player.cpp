/*
 * Supplies a fake MFPlay player through the entry table returned by fake_mf_entries, whose create
 * entry is fake_create. The player methods either record into g_fake_mf_log (counts, last URL,
 * volumes, positions, state) or answer from g_fake_mf_script, and the rest return E_NOTIMPL.
 * fake_create keeps the window's callback, and fake_mf_fire later delivers events to that kept
 * callback along with a throwaway FakeItem. fake_mf_reset must run between tests so the kept
 * callback reference is dropped and the script and log start fresh, while live_players carries
 * over.
 */
#include "tests/video/fake_mf_player.h"

#include <mferror.h>

FakeMfScript g_fake_mf_script;
FakeMfLog g_fake_mf_log;

namespace {

// Expands to an override that returns E_NOTIMPL. The argument is the whole method name with its
// parameter list, so the parameters go unnamed.
#define FAKE_NOTIMPL(signature) \
    HRESULT STDMETHODCALLTYPE signature override { return E_NOTIMPL; }

// Media item that fake_mf_fire hands to the callback. Only HasVideo answers, reporting the two
// flags fixed at construction.
struct FakeItem final : IMFPMediaItem {
    LONG references = 1;
    BOOL has_video, selected;
    FakeItem(BOOL video, BOOL sel) : has_video(video), selected(sel) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = InterlockedDecrement(&references);
        if (!n)
            delete this;
        return n;
    }
    FAKE_NOTIMPL(GetMediaPlayer(IMFPMediaPlayer**))
    FAKE_NOTIMPL(GetURL(LPWSTR*))
    FAKE_NOTIMPL(GetObject(IUnknown**))
    FAKE_NOTIMPL(GetUserData(DWORD_PTR*))
    FAKE_NOTIMPL(SetUserData(DWORD_PTR))
    FAKE_NOTIMPL(GetStartStopPosition(GUID*, PROPVARIANT*, GUID*, PROPVARIANT*))
    FAKE_NOTIMPL(SetStartStopPosition(const GUID*, const PROPVARIANT*, const GUID*, const PROPVARIANT*))
    HRESULT STDMETHODCALLTYPE HasVideo(WINBOOL* video, WINBOOL* sel) override
    {
        *video = has_video;
        *sel = selected;
        return S_OK;
    }
    FAKE_NOTIMPL(HasAudio(WINBOOL*, WINBOOL*))
    FAKE_NOTIMPL(IsProtected(WINBOOL*))
    FAKE_NOTIMPL(GetDuration(REFGUID, PROPVARIANT*))
    FAKE_NOTIMPL(GetNumberOfStreams(DWORD*))
    FAKE_NOTIMPL(GetStreamSelection(DWORD, WINBOOL*))
    FAKE_NOTIMPL(SetStreamSelection(DWORD, WINBOOL))
    FAKE_NOTIMPL(GetStreamAttribute(DWORD, REFGUID, PROPVARIANT*))
    FAKE_NOTIMPL(GetPresentationAttribute(REFGUID, PROPVARIANT*))
    FAKE_NOTIMPL(GetCharacteristics(MFP_MEDIAITEM_CHARACTERISTICS*))
    FAKE_NOTIMPL(SetStreamSink(DWORD, IUnknown*))
    FAKE_NOTIMPL(GetMetadata(IPropertyStore**))
};

// Player returned by fake_create. Its state and counters live in the global log rather than in the
// object, so a test can still read them after the window has dropped the player.
struct FakePlayer final : IMFPMediaPlayer {
    LONG references = 1;
    // Paired with the decrement in Release, so live_players counts players that were created but
    // not yet fully released.
    FakePlayer() { InterlockedIncrement(&g_fake_mf_log.live_players); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = InterlockedDecrement(&references);
        if (!n) {
            InterlockedDecrement(&g_fake_mf_log.live_players);
            // Clears the log's pointer only if it still names this player, so events fired
            // afterwards carry a null player instead of a freed one.
            if (g_fake_mf_log.player == this)
                g_fake_mf_log.player = nullptr;
            delete this;
        }
        return n;
    }
    HRESULT STDMETHODCALLTYPE Play() override
    {
        ++g_fake_mf_log.plays;
        g_fake_mf_log.state = MFP_MEDIAPLAYER_STATE_PLAYING;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        ++g_fake_mf_log.pauses;
        g_fake_mf_log.state = MFP_MEDIAPLAYER_STATE_PAUSED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        ++g_fake_mf_log.stops;
        g_fake_mf_log.state = MFP_MEDIAPLAYER_STATE_STOPPED;
        return S_OK;
    }
    FAKE_NOTIMPL(FrameStep())
    HRESULT STDMETHODCALLTYPE SetPosition(REFGUID, const PROPVARIANT* value) override
    {
        // Only VT_I8 values are logged, and other variant types are refused without a log entry. A
        // logged value still returns the scripted result, so a failing position_result comes back
        // after the value was recorded.
        if (value->vt != VT_I8)
            return E_INVALIDARG;
        g_fake_mf_log.positions_set.push_back(value->hVal.QuadPart);
        return g_fake_mf_script.position_result;
    }
    HRESULT STDMETHODCALLTYPE GetPosition(REFGUID, PROPVARIANT* value) override
    {
        value->vt = VT_UI8;
        value->uhVal.QuadPart = g_fake_mf_script.position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDuration(REFGUID, PROPVARIANT* value) override
    {
        // A zero scripted duration stands for an unknown length and makes the call fail with
        // MF_E_NOT_AVAILABLE.
        if (!g_fake_mf_script.duration)
            return MF_E_NOT_AVAILABLE;
        value->vt = VT_I8;
        value->hVal.QuadPart = static_cast<LONGLONG>(g_fake_mf_script.duration);
        return S_OK;
    }
    FAKE_NOTIMPL(SetRate(float))
    FAKE_NOTIMPL(GetRate(float*))
    FAKE_NOTIMPL(GetSupportedRates(WINBOOL, float*, float*))
    HRESULT STDMETHODCALLTYPE GetState(MFP_MEDIAPLAYER_STATE* state) override
    {
        *state = g_fake_mf_log.state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateMediaItemFromURL(LPCWSTR url, WINBOOL, DWORD_PTR, IMFPMediaItem**) override
    {
        // Only the URL is kept and no item is made. The window therefore sees an item only through
        // an event the test fires itself.
        g_fake_mf_log.opened = url;
        return g_fake_mf_script.open_result;
    }
    FAKE_NOTIMPL(CreateMediaItemFromObject(IUnknown*, WINBOOL, DWORD_PTR, IMFPMediaItem**))
    HRESULT STDMETHODCALLTYPE SetMediaItem(IMFPMediaItem*) override
    {
        ++g_fake_mf_log.items_set;
        return S_OK;
    }
    FAKE_NOTIMPL(ClearMediaItem())
    FAKE_NOTIMPL(GetMediaItem(IMFPMediaItem**))
    FAKE_NOTIMPL(GetVolume(float*))
    HRESULT STDMETHODCALLTYPE SetVolume(float volume) override
    {
        // Every requested volume is appended, even when volume_result makes the call fail.
        g_fake_mf_log.volumes.push_back(volume);
        return g_fake_mf_script.volume_result;
    }
    FAKE_NOTIMPL(GetBalance(float*))
    FAKE_NOTIMPL(SetBalance(float))
    FAKE_NOTIMPL(GetMute(WINBOOL*))
    FAKE_NOTIMPL(SetMute(WINBOOL))
    FAKE_NOTIMPL(GetNativeVideoSize(SIZE*, SIZE*))
    FAKE_NOTIMPL(GetIdealVideoSize(SIZE*, SIZE*))
    FAKE_NOTIMPL(SetVideoSourceRect(const MFVideoNormalizedRect*))
    FAKE_NOTIMPL(GetVideoSourceRect(MFVideoNormalizedRect*))
    FAKE_NOTIMPL(SetAspectRatioMode(DWORD))
    FAKE_NOTIMPL(GetAspectRatioMode(DWORD*))
    FAKE_NOTIMPL(GetVideoWindow(HWND*))
    HRESULT STDMETHODCALLTYPE UpdateVideo() override
    {
        ++g_fake_mf_log.updates;
        return S_OK;
    }
    FAKE_NOTIMPL(SetBorderColor(COLORREF))
    FAKE_NOTIMPL(GetBorderColor(COLORREF*))
    FAKE_NOTIMPL(InsertEffect(IUnknown*, WINBOOL))
    FAKE_NOTIMPL(RemoveEffect(IUnknown*))
    FAKE_NOTIMPL(RemoveAllEffects())
    HRESULT STDMETHODCALLTYPE Shutdown() override
    {
        ++g_fake_mf_log.shutdowns;
        return S_OK;
    }
};

HRESULT WINAPI fake_startup(ULONG, DWORD) { return S_OK; }
HRESULT WINAPI fake_shutdown() { return S_OK; }
HRESULT WINAPI fake_attributes(IMFAttributes**, UINT32) { return E_NOTIMPL; }
HRESULT WINAPI fake_media_type(IMFMediaType**) { return E_NOTIMPL; }
HRESULT WINAPI fake_reader(LPCWSTR, IMFAttributes*, IMFSourceReader**) { return E_NOTIMPL; }
HRESULT WINAPI fake_create(LPCWSTR, BOOL, MFP_CREATION_OPTIONS, IMFPMediaPlayerCallback* callback, HWND window,
                           IMFPMediaPlayer** out)
{
    FakePlayer* player = new FakePlayer();
    // A reference to the newest callback is held until the next create or fake_mf_reset releases
    // it.
    callback->AddRef();
    if (g_fake_mf_log.callback)
        g_fake_mf_log.callback->Release();
    g_fake_mf_log.callback = callback;
    g_fake_mf_log.video_window = window;
    g_fake_mf_log.player = player;
    *out = player;
    return S_OK;
}

const VideoMfEntries kFakeEntries = {fake_startup, fake_shutdown, fake_attributes, fake_media_type, fake_reader,
                                     fake_create};

}  // namespace

const VideoMfEntries* fake_mf_entries() { return &kFakeEntries; }

// Builds the event from the log's player and state at firing time, and runs the callback
// synchronously on the calling thread.
void fake_mf_fire(MFP_EVENT_TYPE type, HRESULT result, BOOL has_video, BOOL selected)
{
    // The item-created event layout is filled for every event type, so the header sits first and a
    // fake item always follows it.
    MFP_MEDIAITEM_CREATED_EVENT event = {};
    event.header.eEventType = type;
    event.header.hrEvent = result;
    event.header.pMediaPlayer = g_fake_mf_log.player;
    event.header.eState = g_fake_mf_log.state;
    FakeItem* item = new FakeItem(has_video, selected);
    event.pMediaItem = item;
    if (g_fake_mf_log.callback)
        g_fake_mf_log.callback->OnMediaPlayerEvent(&event.header);
    // Drops the creator's reference, so the item survives only if the callback took one of its
    // own.
    item->Release();
}

void fake_mf_reset()
{
    // Released before the log is overwritten, because the fresh log forgets the pointer.
    if (g_fake_mf_log.callback)
        g_fake_mf_log.callback->Release();
    // live_players is carried across the reset because players still alive will decrement it in
    // Release; zeroing it would let that count fall below zero.
    const LONG live = g_fake_mf_log.live_players;
    g_fake_mf_log = FakeMfLog();
    g_fake_mf_log.live_players = live;
    g_fake_mf_script = FakeMfScript();
}
