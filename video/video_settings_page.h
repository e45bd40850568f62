// The Video page of the settings dialog: applying it, the check button and
// the two browse buttons. The controls below are the page's; the dialog
// itself (its other pages, OK and Cancel) lives with the settings.
#pragma once
#include <windows.h>

enum VideoPageControl {
    VIDEO_PAGE_EXTERNAL_TOOLS = 4520,  // check: "Externe FFmpeg-Werkzeuge bei Bedarf verwenden"
    VIDEO_PAGE_FFMPEG_PATH = 4522,     // edit
    VIDEO_PAGE_FFMPEG_BROWSE = 4523,   // button "Auswählen..."
    VIDEO_PAGE_FFPLAY_PATH = 4525,     // edit
    VIDEO_PAGE_FFPLAY_BROWSE = 4526,   // button "Auswählen..."
    VIDEO_PAGE_CHECK = 4527,           // button "Prüfen"
    VIDEO_PAGE_STATUS = 4528,          // the page's status line
    VIDEO_PAGE_PREFER_FFPLAY = 4538,   // check: "Videos bevorzugt mit ffplay wiedergeben"
};

// True when the page was valid and its four values were written; the tool
// checks are then forgotten. Shows what is wrong otherwise.
bool video_settings_page_apply(HWND dialog);
// Checks the non-empty path fields (ffmpeg, then ffplay) by running their
// "-version"; the outcome goes into the status line. True when at least one
// was checked and all checked passed.
bool video_settings_check_tool(HWND dialog);
// Lets the user pick ffmpeg.exe (which = 0) or ffplay.exe (which = 1) for
// its field.
void video_settings_browse_tool(HWND dialog, int which);
