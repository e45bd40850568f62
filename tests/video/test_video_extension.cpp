/*
 * Checks video_has_video_extension against a table of paths, covering letter case, names with
 * several dots, a dot in a folder name, a missing extension, near misses and a null path.
 */
#include <gtest/gtest.h>

#include "video/video_extension.h"

namespace {

TEST(VideoExtension, Table)
{
    struct Case {
        const wchar_t* path;
        bool video;
    } cases[] = {
        {L"C:\\a\\clip.MP4", true},   {L"x.webm", true},          {L"x.m2ts", true},
        {L"x.3g2", true},             {L"x.mpeg", true},          {L"x.jpg", false},
        {L"x.mp4.jpg", false},        {L"C:\\v.mkv\\file", false}, // the last '.' counts, even in a folder name
        {L"noextension", false},      {L"x.mp", false},           {L"x.mp44", false},
        {nullptr, false},
    };
    // The path is streamed on failure so the failing case is named, and a null path prints as
    // (null).
    for (const Case& c : cases)
        EXPECT_EQ(video_has_video_extension(c.path), c.video) << (c.path ? c.path : L"(null)");
}

}  // namespace
