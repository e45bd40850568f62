// Stand-in; see viewwnd_pending.h. Until the lookup exists GIMP counts as
// not installed, so its command and button stay greyed.
#include "viewer/viewwnd_pending.h"

int viewer_find_gimp(wchar_t* path)
{
    path[0] = 0;
    return 0;
}
