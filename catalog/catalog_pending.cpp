// Stand-in: the catalog of tags and albums (catalog_open, catalog_stop_scan, catalog_apply_renames,
// catalog_tag_dialog).
// The catalog is never usable, there is no scan to stop, no entry to move and no tag to edit.
#include "catalog/catalog.h"
#include "catalog/catalog_tags_dialog.h"

int catalog_open(void) { return 0; }
void catalog_stop_scan(void) {}
void catalog_apply_renames(const wchar_t* const*, const wchar_t* const*, int) {}
void catalog_tag_dialog(HWND, const wchar_t* const*, uint32_t, int) {}
