// Stand-in: the keyword scan (catalog_stop_scan).
// No scan runs yet, so there is none to stop.
#include "catalog/catalog.h"
#include "catalog/catalog_tags_dialog.h"

void catalog_stop_scan(void) {}
