// Stand-in: remembered playback positions (video_positions_load,
// video_positions_store_current). Until they exist every video starts at
// its beginning and nothing is stored.
#include "video/video_positions.h"

uint64_t video_positions_load(const wchar_t*) { return 0; }

void video_positions_store_current(VideoPlayer*, bool) {}
