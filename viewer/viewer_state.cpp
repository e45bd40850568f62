#include "viewer/viewer_state.h"

ViewerState g_viewer = {};

// Portable mode arrives with the INI-backed settings store.
const wchar_t* viewer_app_title(void) { return L"Velisk"; }
