// Opening a file into the viewer.
#pragma once

// Opens `path` (an image, or a video handed to the video window). Returns 1
// when the file was opened. Until the loaders are in place nothing opens and
// the viewer keeps its empty state.
int viewer_open_path(const wchar_t* path);
