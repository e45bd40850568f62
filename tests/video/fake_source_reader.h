// A scripted stand-in for the Media Foundation source reader (handed to the
// preview child as its MFCreateSourceReaderFromURL entry): under Wine the
// real reader refuses RGB32 for every common codec, so the child's reading,
// retries and buffer handling are reached only through this. Samples are
// real Media Foundation samples holding a scripted buffer.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "video/video_mf.h"

enum FakeRead {
    FAKE_READ_COLOUR,  // a sample: top half red, bottom half blue
    FAKE_READ_BLACK,   // a sample of grey 0
    FAKE_READ_DARK,    // a sample of grey 5 (black to the test, told apart by value)
    FAKE_READ_FAIL,    // ReadSample fails
    FAKE_READ_NOTHING, // no sample, no flags
    FAKE_READ_END,     // end of stream without a sample
};

struct FakeReaderScript {
    std::vector<FakeRead> reads;  // past the end: FAKE_READ_END
    uint64_t duration = 0;        // 100 ns; 0: the attribute is missing
    uint32_t width = 64, height = 48;
    int32_t stride = 256;         // image rows in memory; negative: bottom-up
    bool buffer_2d = true;        // the buffer offers IMF2DBuffer
    bool default_stride = true;   // the media type carries MF_MT_DEFAULT_STRIDE = stride
    uint32_t short_by = 0;        // bytes missing at the buffer's end
    DWORD read_sleep_ms = 0;      // each ReadSample takes this long
};

struct FakeReaderLog {
    std::vector<LONGLONG> seeks;  // 100 ns
    int reads = 0;
    LONG live = 0;                // readers, samples' buffers and types alive
};

extern FakeReaderScript g_fake_reader_script;
extern FakeReaderLog g_fake_reader_log;

// The system's start-up, attribute and media-type entries with the fake
// reader (false when Media Foundation is missing).
bool fake_reader_entries(VideoMfEntries* out);
