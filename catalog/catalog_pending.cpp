// Stand-in: the catalog of tags and albums (catalog_open, catalog_stop_scan, catalog_apply_renames).
// The catalog is never usable, there is no scan to stop and no entry to move.
#include "catalog/catalog.h"

int catalog_open(void) { return 0; }
void catalog_stop_scan(void) {}
void catalog_apply_renames(const wchar_t* const*, const wchar_t* const*, int) {}
