// Record store files held in memory, for tests and fuzz targets: a map of
// paths to bytes, and writes, flushes and cuts that fail on request.
//
//   MemoryDisk disk;
//   disk.fail_write_number = 3;   // the third write from now fails
//   RecordStore* store = recstore_open_with(&disk.calls, "c", 1, 1);
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "thumbs/recstore_file.h"

struct MemoryDisk {
    MemoryDisk();
    MemoryDisk(const MemoryDisk&) = delete;
    MemoryDisk& operator=(const MemoryDisk&) = delete;

    RecordStoreFileCalls calls;
    std::map<std::string, std::vector<uint8_t>> files;
    int writes = 0;             // writes so far
    int fail_write_number = 0;  // the write with this number fails (0: none); it writes half its bytes first
    bool fail_next_flush = false;  // the next flush fails (once)
    bool fail_truncate = false;
    int open_files = 0;
    std::set<std::string> busy;  // these exist but refuse every open (another program holds them)
    bool last_open_found_nothing = false;
};
