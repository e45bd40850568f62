// The video-preview child comes with video frame grabs; until then no command
// line selects it.
#include "video/video_preview_child.h"

int video_preview_child_main(void) { return -1; }
