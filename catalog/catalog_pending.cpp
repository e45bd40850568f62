// Stand-in: the tag editor (catalog_tag_dialog).
// There is no tag to edit yet.
#include "catalog/catalog_tags_dialog.h"

void catalog_tag_dialog(HWND, const wchar_t* const*, uint32_t, int) {}
