// Stand-in: the keyword scan and the tag editor (catalog_stop_scan, catalog_tag_dialog).
// No scan runs yet, so there is none to stop, and there is no tag to edit.
#include "catalog/catalog.h"
#include "catalog/catalog_tags_dialog.h"

void catalog_stop_scan(void) {}
void catalog_tag_dialog(HWND, const wchar_t* const*, uint32_t, int) {}
