// Stand-in: the video-preview child of video frame grabs (video_preview_child_main).
// Until it exists no command line selects it.
#include "video/video_preview_child.h"

int video_preview_child_main(void) { return -1; }
