// Remembers the interface language in the settings store: value `Language`
// under Software\Marnoth\Velisk\Settings, "en" or "de" as REG_SZ of 6 bytes
// (in portable mode in Velisk.ini).
#pragma once

// Stores the language (english 1 or 0); a failure is ignored, the switch
// itself has already happened.
void ui_language_store(int english);
