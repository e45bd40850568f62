// Which files are videos: decided by extension everywhere in the program.
#pragma once

// True when the part of the path from its last '.' is one of the 15 video
// extensions (ASCII case-insensitive). Null or no '.' → false. The last '.'
// of the whole path counts, also when it stands in a folder name.
bool video_has_video_extension(const wchar_t* path);
