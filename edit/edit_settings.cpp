#include "edit/edit_settings.h"

#include "core/settings.h"

void edit_load_settings(EditSettings* out)
{
    *out = edit_settings_from_values(settings_read_dword(L"CutFillColor", 0), settings_read_dword(L"CutTransparent", 0),
                                     settings_read_dword(L"PasteAppendFit", 1),
                                     settings_read_dword(L"PasteSelectionAspect", 0),
                                     settings_read_dword(L"UndoSteps", 10));
}
