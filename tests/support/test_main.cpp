// The main of every Windows test program. Code under test may start "this
// program" as the video-preview child (thumbnails and the player probe do),
// so, like Velisk.exe, the test program answers "--vl-video-preview" before
// anything else instead of running its tests a second time.
#include <gtest/gtest.h>

#include "video/video_preview_child.h"

int main(int argc, char** argv)
{
    const int child = video_preview_child_main();
    if (child != -1)
        return child;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
