#pragma once
// -1 when this process is not the video-preview child, else its exit code.
int video_preview_child_main(void);
