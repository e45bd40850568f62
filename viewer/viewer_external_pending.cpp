// Stand-in: the GIMP lookup of the external-programs module (viewer_find_gimp).
// Until the lookup exists GIMP counts as not installed, so its command and
// button stay greyed.
#include "viewer/viewer_external.h"

int viewer_find_gimp(wchar_t* path)
{
    path[0] = 0;
    return 0;
}
