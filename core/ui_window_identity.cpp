/*
 * Gives program windows their icons and taskbar application identity, and switches some DWM
 * compositor effects off. ui_set_window_identity picks an icon and an identity string from
 * is_video. It loads shared icons from the executable and stores the identity in the window's
 * property store. That store comes from an installed getter, or else from shell32's exported
 * function looked up at run time. Each DWM function loads dwmapi for the call, sets its attributes
 * and frees the library again.
 */
#include "core/ui_window_identity.h"

#include <dwmapi.h>
#include <propkey.h>

#include <cwchar>

#include "core/system_library.h"
#include "resources/resource_ids.h"

namespace {

// Null until ui_set_window_store_getter installs one; setting it back to null returns to the
// shell32 lookup.
UiWindowStoreGetter g_store_getter;

HRESULT system_store_getter(HWND window, REFIID iid, void** out)
{
    typedef HRESULT(WINAPI * GetStoreFn)(HWND, REFIID, void**);
    // GetModuleHandleW does not load the library, so E_NOTIMPL also results when shell32 is not
    // already loaded in the process.
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    GetStoreFn get_store =
        shell ? reinterpret_cast<GetStoreFn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetPropertyStoreForWindow")))
              : nullptr;
    if (!get_store)
        return E_NOTIMPL;
    return get_store(window, iid, out);
}

void set_app_id(HWND window, const wchar_t* app_id)
{
    UiWindowStoreGetter getter = g_store_getter ? g_store_getter : system_store_getter;
    IPropertyStore* store = nullptr;
    if (FAILED(getter(window, IID_IPropertyStore, reinterpret_cast<void**>(&store))) || !store)
        return;
    PROPVARIANT value;
    PropVariantInit(&value);
    // The size includes the terminating NUL; a 3-character identity takes 8 bytes.
    const size_t bytes = (wcslen(app_id) + 1) * sizeof(wchar_t);
    // The memory comes from CoTaskMemAlloc because PropVariantClear frees a VT_LPWSTR that way. On
    // allocation failure vt stays VT_EMPTY and the clear does nothing.
    value.pwszVal = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (value.pwszVal) {
        value.vt = VT_LPWSTR;
        memcpy(value.pwszVal, app_id, bytes);
        // Commit runs only after SetValue succeeded.
        if (SUCCEEDED(store->SetValue(PKEY_AppUserModel_ID, value)))
            store->Commit();
    }
    PropVariantClear(&value);
    // Reached on every path where the getter supplied a store.
    store->Release();
}

}  // namespace

void ui_set_window_store_getter(UiWindowStoreGetter getter) { g_store_getter = getter; }

void ui_set_window_identity(HWND window, int is_video)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // UI_IDENTITY_THUMBNAILS selects the viewer icon, any other nonzero value the video icon, and
    // 0 the Tamsel icon.
    const int icon_id = is_video == UI_IDENTITY_THUMBNAILS ? IDI_VIEWER : is_video ? IDI_VIDEO : IDI_TAMSEL;
    // The sizes come from the system metrics. LR_SHARED icons are managed by the system and are
    // not destroyed here.
    HICON large = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_id), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    HICON small = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_id), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (large)
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    if (small)
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    set_app_id(window, is_video == UI_IDENTITY_THUMBNAILS ? L"Marnoth.Velisk.Thumbnails"
                       : is_video                        ? L"Marnoth.Velisk.Video"
                                                         : L"Marnoth.Velisk.Tamsel");
}

namespace {

typedef HRESULT(WINAPI* DwmSetAttributeFn)(HWND, DWORD, LPCVOID, DWORD);

// dwmapi.dll from the system folder only; null when the folder path is
// unusable or the library or function is missing. The caller frees `*dwm`.
DwmSetAttributeFn load_dwm_set_attribute(HMODULE* dwm)
{
    *dwm = nullptr;
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // Zero means GetSystemDirectoryW failed; lengths above 247 are refused as well, and in both
    // cases nothing is loaded.
    if (length < 1 || length > 247)
        return nullptr;
    *dwm = file_load_system_library(L"dwmapi.dll");
    if (!*dwm)
        return nullptr;
    // The result may be null while *dwm is set, so the callers free the library in either case.
    return reinterpret_cast<DwmSetAttributeFn>(reinterpret_cast<void*>(GetProcAddress(*dwm, "DwmSetWindowAttribute")));
}

}  // namespace

void ui_dwm_disable_transitions(HWND window)
{
    HMODULE dwm = nullptr;
    DwmSetAttributeFn set_attribute = load_dwm_set_attribute(&dwm);
    if (set_attribute) {
        const BOOL disabled = TRUE;
        set_attribute(window, DWMWA_TRANSITIONS_FORCEDISABLED, &disabled, sizeof disabled);
    }
    if (dwm)
        FreeLibrary(dwm);
}

void ui_dwm_disable_frame_effects(HWND window)
{
    HMODULE dwm = nullptr;
    DwmSetAttributeFn set_attribute = load_dwm_set_attribute(&dwm);
    if (set_attribute) {
        const DWORD policy_disabled = DWMNCRP_DISABLED;
        const BOOL disabled = TRUE;
        const DWORD do_not_round = 1;  // DWMWCP_DONOTROUND
        // Each attribute is set on its own and its result is ignored, so one unsupported attribute
        // does not stop the others.
        set_attribute(window, DWMWA_NCRENDERING_POLICY, &policy_disabled, sizeof policy_disabled);
        set_attribute(window, DWMWA_TRANSITIONS_FORCEDISABLED, &disabled, sizeof disabled);
        set_attribute(window, 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, &do_not_round, sizeof do_not_round);
    }
    if (dwm)
        FreeLibrary(dwm);
}
