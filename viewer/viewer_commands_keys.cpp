/*
 * Maps a key-down and its modifier flags to one action of the main window, with no window access.
 * The order of the checks decides conflicts. In the continuous PDF view without Ctrl, the scroll
 * keys come first, so Up, Down, Page Up, Page Down, Home and End scroll instead of acting as
 * commands. Ctrl+H and F12 come next, then Shift with a digit for the external programs, then the
 * plain key table. Anything unmatched goes to default processing.
 */
#include "viewer/viewer_commands_keys.h"

#include "viewer/key_router.h"
#include "viewer/viewer_commands_rules.h"

namespace {

// The Windows virtual-key codes this file needs beyond the KR_VK_* ones of key_router.h.
enum : uint32_t {
    VK_END_KEY = 0x23,
    VK_HOME_KEY = 0x24,
    VK_DELETE_KEY = 0x2E,
    VK_NUMPAD1_KEY = 0x61,
    VK_NUMPAD5_KEY = 0x65,
    VK_ADD_KEY = 0x6B,
    VK_SUBTRACT_KEY = 0x6D,
    VK_OEM_PLUS_KEY = 0xBB,
    VK_OEM_MINUS_KEY = 0xBD,
};

MainKey command(int id) { return MainKey{MAIN_KEY_COMMAND, id}; }

}  // namespace

MainKey viewer_main_key(uint32_t key, uint32_t modifiers, int pdf_view_active)
{
    const bool ctrl = (modifiers & KEYMOD_CTRL) != 0;
    const bool shift = (modifiers & KEYMOD_SHIFT) != 0;
    const bool alt = (modifiers & KEYMOD_ALT) != 0;

    if (pdf_view_active && !ctrl) {
        switch (key) {
        // The args are the standard scroll-bar codes: 0 line up, 1 line down, 2 page up, 3 page
        // down, 6 top, 7 bottom.
        case KR_VK_UP: return MainKey{MAIN_KEY_PDF_SCROLL, 0};
        case KR_VK_DOWN: return MainKey{MAIN_KEY_PDF_SCROLL, 1};
        case KR_VK_PRIOR: return MainKey{MAIN_KEY_PDF_SCROLL, 2};
        case KR_VK_NEXT: return MainKey{MAIN_KEY_PDF_SCROLL, 3};
        case VK_HOME_KEY: return MainKey{MAIN_KEY_PDF_SCROLL, 6};
        case VK_END_KEY: return MainKey{MAIN_KEY_PDF_SCROLL, 7};
        default: break;
        }
    }
    if (key == 'H' && ctrl && !alt)
        return command(VCMD_ZOOM_100);
    if (key == KR_VK_F12)
        return command(VCMD_DRAWING);
    // Checked before the key table, so Shift+1 opens external program 1 instead of zooming to 100
    // %. For example, '3' (0x33) gives 3, and numpad 3 (0x63) gives 0x63 - 0x61 + 1 = 3.
    if (shift && !ctrl) {
        if (key >= '1' && key <= '5')
            return MainKey{MAIN_KEY_EXTERNAL, static_cast<int>(key - '0')};
        if (key >= VK_NUMPAD1_KEY && key <= VK_NUMPAD5_KEY)
            return MainKey{MAIN_KEY_EXTERNAL, static_cast<int>(key - VK_NUMPAD1_KEY + 1)};
    }
    // This table ignores the modifiers, so Ctrl+F or Alt+Left also reach these commands.
    switch (key) {
    case KR_VK_RETURN: return command(VCMD_FULL_SCREEN);
    case KR_VK_ESCAPE: return MainKey{MAIN_KEY_ESCAPE, 0};
    case VK_DELETE_KEY: return command(VCMD_DELETE);
    case KR_VK_LEFT: return command(VCMD_PREV_IMAGE);
    case KR_VK_RIGHT: return command(VCMD_NEXT_IMAGE);
    case VK_ADD_KEY:
    case VK_OEM_PLUS_KEY: return command(VCMD_ZOOM_IN);
    case VK_SUBTRACT_KEY:
    case VK_OEM_MINUS_KEY: return command(VCMD_ZOOM_OUT);
    case 'F': return command(VCMD_FIT);
    case '1': return command(VCMD_ZOOM_100);
    default: break;
    }
    // Only without Ctrl, so Ctrl+C and Ctrl+T fall through to default processing.
    if (!ctrl && key == 'C')
        return command(VCMD_CAPTURE);
    if (!ctrl && key == 'T')
        return command(VCMD_THUMBNAILS);
    return MainKey{MAIN_KEY_DEFAULT, 0};
}
