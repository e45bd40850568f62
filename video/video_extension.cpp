/*
 * Matches the text from a path's last dot against a fixed list of video extensions; "clip.MKV"
 * gives ".MKV", which matches.
 */
#include "video/video_extension.h"

#include <cwchar>

namespace {

const wchar_t* const kVideoExtensions[] = {
    L".mp4", L".m4v", L".mov", L".wmv", L".asf", L".avi", L".mpg", L".mpeg",
    L".m2v", L".m2ts", L".mts", L".3gp", L".3g2", L".mkv", L".webm",
};

bool equals_ascii_nocase(const wchar_t* a, const wchar_t* b)
{
    // Only A to Z are folded, and the strings match only when both end together, so ".mp4x" or
    // ".mp" fails against ".mp4".
    for (; *a && *b; ++a, ++b) {
        wchar_t x = *a, y = *b;
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x + 32);
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y + 32);
        if (x != y)
            return false;
    }
    return *a == 0 && *b == 0;
}

}  // namespace

bool video_has_video_extension(const wchar_t* path)
{
    if (!path)
        return false;
    const wchar_t* dot = std::wcsrchr(path, L'.');
    if (!dot)
        return false;
    for (const wchar_t* ext : kVideoExtensions) {
        if (equals_ascii_nocase(dot, ext))
            return true;
    }
    return false;
}
