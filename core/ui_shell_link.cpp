/*
 * Checks an address for the https prefix, then hands it to the global test hook if one is set,
 * else to the shell's open verb.
 */
#include "core/ui_shell_link.h"

#include <shellapi.h>

#include <cwchar>

const wchar_t kMakerWebAddress[] = L"https://velisk.marnoth.example/";

namespace {

UiWebAddressHook g_hook;
void* g_hook_context;

}  // namespace

void ui_set_web_address_hook(UiWebAddressHook hook, void* context)
{
    g_hook = hook;
    g_hook_context = context;
}

bool ui_open_web_address(HWND owner, const wchar_t* address)
{
    // The scheme must be followed by at least one character; a bare prefix is refused.
    if (!address || std::wcsncmp(address, L"https://", 8) != 0 || !address[8])
        return false;
    // An installed hook takes precedence and always counts as success.
    if (g_hook) {
        g_hook(g_hook_context, address);
        return true;
    }
    // ShellExecuteW reports success with a value above 32.
    const HINSTANCE result = ShellExecuteW(owner, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}
