#include "core/ui_window_identity.h"

#include <dwmapi.h>
#include <propkey.h>

#include <cwchar>

#include "core/system_library.h"

namespace {

UiWindowStoreGetter g_store_getter;

HRESULT system_store_getter(HWND window, REFIID iid, void** out)
{
    typedef HRESULT(WINAPI * GetStoreFn)(HWND, REFIID, void**);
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
    const size_t bytes = (wcslen(app_id) + 1) * sizeof(wchar_t);
    value.pwszVal = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (value.pwszVal) {
        value.vt = VT_LPWSTR;
        memcpy(value.pwszVal, app_id, bytes);
        if (SUCCEEDED(store->SetValue(PKEY_AppUserModel_ID, value)))
            store->Commit();
    }
    PropVariantClear(&value);
    store->Release();
}

}  // namespace

void ui_set_window_store_getter(UiWindowStoreGetter getter) { g_store_getter = getter; }

void ui_set_window_identity(HWND window, int is_video)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const int icon_id = is_video ? 103 : 102;
    HICON large = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_id), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    HICON small = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(icon_id), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (large)
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    if (small)
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    set_app_id(window, is_video ? L"Marnoth.Velisk.Video" : L"Marnoth.Velisk.Tamsel");
}

void ui_dwm_disable_transitions(HWND window)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length < 1 || length > 247)
        return;
    HMODULE dwm = file_load_system_library(L"dwmapi.dll");
    if (!dwm)
        return;
    typedef HRESULT(WINAPI * SetAttributeFn)(HWND, DWORD, LPCVOID, DWORD);
    SetAttributeFn set_attribute =
        reinterpret_cast<SetAttributeFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (set_attribute) {
        const BOOL disabled = TRUE;
        set_attribute(window, DWMWA_TRANSITIONS_FORCEDISABLED, &disabled, sizeof disabled);
    }
    FreeLibrary(dwm);
}
