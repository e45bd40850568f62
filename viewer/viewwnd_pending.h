// Stand-in for the GIMP lookup of the external-programs module, which is
// being written elsewhere. The declaration matches the real one; this
// header and viewwnd_pending.cpp go away when that module arrives.
#pragma once

// 1 and GIMP's path (32768 units) when GIMP was found; else 0 and an empty path.
int viewer_find_gimp(wchar_t* path);
