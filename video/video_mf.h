// Media Foundation entry points, loaded once per process from the system
// folder only (never by bare name: a DLL planted beside Velisk.exe or in the
// current folder must not load). Shared by the video window's player and the
// preview child's source reader.
#pragma once

#include <windows.h>
#include <mfplay.h>

struct IMFAttributes;
struct IMFMediaType;
struct IMFSourceReader;

struct VideoMfEntries {
    HRESULT(WINAPI* startup)(ULONG version, DWORD flags);
    HRESULT(WINAPI* shutdown)(void);
    HRESULT(WINAPI* create_attributes)(IMFAttributes** attributes, UINT32 size);
    HRESULT(WINAPI* create_media_type)(IMFMediaType** type);
    HRESULT(WINAPI* create_source_reader_from_url)(LPCWSTR url, IMFAttributes* attributes, IMFSourceReader** reader);
    HRESULT(WINAPI* create_media_player)(LPCWSTR url, BOOL start_playback, MFP_CREATION_OPTIONS options,
                                         IMFPMediaPlayerCallback* callback, HWND window, IMFPMediaPlayer** player);
};

// True when all six entry points are present; the libraries are loaded once
// per process, whatever thread asks first.
bool video_mf_init_once(void);

// True with all six entry points (copied into *out when not null).
bool video_mf_entries(VideoMfEntries* out);

// Loads <system folder>\name by its full path; null when the system folder
// path is not 1..227 characters or loading fails.
HMODULE video_load_system_dll(const wchar_t* name);

// Tests: replaces the entry points for this process (null: the system's)
// and fixes the playback probe's answer (-1: really probe).
void video_mf_override_for_test(const VideoMfEntries* entries, int probe_result);
// The probe's answer while overridden: -1 when not overridden.
int video_mf_probe_override(void);
