// Opening one of the program's own web addresses (the about windows' links)
// in the user's browser through the shell. Only addresses the program itself
// carries are handed over, never text from files or the user.
//
// Tests install a hook so that no browser starts; under Wine a URL given to
// the shell would start the host's browser.
#pragma once
#include <windows.h>

// "open" through ShellExecuteW unless a hook is installed; true when the
// shell (or the hook) took it. Null or empty addresses and any address not
// starting with "https://" are refused.
bool ui_open_web_address(HWND owner, const wchar_t* address);

// The maker's web site, opened by both about windows. No address is known
// yet: a placeholder in the reserved .example domain.
extern const wchar_t kMakerWebAddress[];

typedef void (*UiWebAddressHook)(void* context, const wchar_t* address);
// Installs (or with null removes) the hook that receives the address instead
// of the shell. Not thread-safe: tests set it before the code under test runs.
void ui_set_web_address_hook(UiWebAddressHook hook, void* context);
