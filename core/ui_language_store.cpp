/*
 * Saves the interface language as "en" or "de" through the settings store.
 */
#include "core/ui_language_store.h"

#include "core/settings.h"

void ui_language_store(int english)
{
    settings_write_string(SETTINGS_KEY_SETTINGS, L"Language", english ? L"en" : L"de");
}
