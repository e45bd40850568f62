// Stand-in: the thumbnail browser window (thumbs_refresh).
// With no browser there is no shown folder to list again.
#include "thumbs/thumbs_browser.h"

void thumbs_refresh(void) {}
