/*
 * Defines the one global viewer state, the mode-dependent title and the animation query.
 */
#include "viewer/viewer_state.h"

#include "core/settings.h"

ViewerState g_viewer = {};

const wchar_t* viewer_app_title(void) { return settings_is_portable() ? L"Velisk Portable" : L"Velisk"; }

bool viewer_has_animation(void) { return g_viewer.gif_frames || g_viewer.avif_animation || g_viewer.webp_animation; }
