/*
 * Reads the five edit settings from the catalog in the order of edit_settings_from_values'
 * parameters, which normalises the raw stored values into the result.
 */
#include "edit/edit_settings.h"

#include "core/settings.h"

void edit_load_settings(EditSettings* out)
{
    *out = edit_settings_from_values(settings_read_catalog(SETTING_CUT_FILL_COLOR),
                                     settings_read_catalog(SETTING_CUT_TRANSPARENT),
                                     settings_read_catalog(SETTING_PASTE_APPEND_FIT),
                                     settings_read_catalog(SETTING_PASTE_SELECTION_ASPECT),
                                     settings_read_catalog(SETTING_UNDO_STEPS));
}
