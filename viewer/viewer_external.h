// Handing the shown image to other programs: the GIMP lookup, which enables
// GIMP's command and tool-bar button.
#pragma once

// 1 and GIMP's path (FILE_PATH_CAPACITY units) when GIMP was found; else 0 and an empty path.
int viewer_find_gimp(wchar_t* path);
