// The video-preview child: this program started as
//   Velisk.exe --vl-video-preview BOX "C:\path\clip.mp4"
// decodes one frame through the Media Foundation source reader and writes
// it, fitted to BOX (1..256), as a top-down 32-bit BMP to standard output.
// Exit code 0 only after the last byte was written, 1 on anything else. A
// crashing or hanging system codec takes this process down, not the viewer.
#pragma once

#include <windows.h>

// -1 when this process is not the video-preview child, else its exit code.
// Reads the process command line itself.
int video_preview_child_main(void);

// The same for given arguments, writing the BMP to `output`.
int video_preview_child_run(int argc, const wchar_t* const* argv, HANDLE output);
