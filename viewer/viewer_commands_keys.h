// Keys that reach the main window itself (after the message loop's routing),
// as a pure decision: which command or action a WM_KEYDOWN stands for.
#pragma once

#include <cstdint>

enum MainKeyAction {
    MAIN_KEY_DEFAULT = 0,  // DefWindowProcW
    MAIN_KEY_COMMAND,      // arg = command id
    MAIN_KEY_PDF_SCROLL,   // arg = SB_* code for the vertical bar
    MAIN_KEY_EXTERNAL,     // arg = external program 1..5
    MAIN_KEY_ESCAPE,       // stop the slide show, else leave full screen, else clear the selection
};

struct MainKey {
    MainKeyAction action;
    int arg;
};

// key: virtual key; modifiers: KEYMOD_* of viewer/key_router.h.
MainKey viewer_main_key(uint32_t key, uint32_t modifiers, int pdf_view_active);
