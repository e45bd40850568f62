/*
 * Backs a record store with files held in a MemoryDisk. Its constructor fills calls with the disk
 * as context and the functions below, and each open hands back a small handle pairing the disk
 * with the byte vector of one map entry. Reads, writes, sizes and cuts then work on that vector
 * directly. Writes are numbered across the disk so that a chosen one fails, and flushes and cuts
 * fail when the disk's flags ask; open_files counts handles not yet closed.
 */
#include "tests/thumbs/recstore_memory_file.h"

#include <cstring>

namespace {

struct MemoryFile {
    MemoryDisk* disk;
    std::vector<uint8_t>* bytes;
};

MemoryDisk* disk_of(void* context) { return static_cast<MemoryDisk*>(context); }

void* memory_open(void* context, const char* path, RecordStoreOpenMode mode)
{
    MemoryDisk* disk = disk_of(context);
    disk->last_open_found_nothing = false;
    if (disk->busy.count(path))
        return nullptr;
    auto found = disk->files.find(path);
    // Creating replaces any existing bytes with an empty file. A busy path was refused above, and
    // a missing one is told apart from a busy one through last_open_found_nothing.
    if (mode == RECSTORE_OPEN_CREATE) {
        found = disk->files.insert_or_assign(path, std::vector<uint8_t>()).first;
    } else if (found == disk->files.end()) {
        disk->last_open_found_nothing = true;
        return nullptr;
    }
    ++disk->open_files;
    // The handle points into the map entry, which std::map keeps in place while other paths are
    // added.
    return new MemoryFile{disk, &found->second};
}

void memory_close(void*, void* file)
{
    MemoryFile* f = static_cast<MemoryFile*>(file);
    --f->disk->open_files;
    delete f;
}

int64_t memory_read_at(void*, void* file, uint64_t offset, void* buffer, size_t size)
{
    const std::vector<uint8_t>& bytes = *static_cast<MemoryFile*>(file)->bytes;
    if (offset >= bytes.size())
        return 0;
    const size_t n = bytes.size() - offset < size ? static_cast<size_t>(bytes.size() - offset) : size;
    std::memcpy(buffer, bytes.data() + offset, n);
    return static_cast<int64_t>(n);
}

bool memory_write_at(void* context, void* file, uint64_t offset, const void* data, size_t size)
{
    MemoryDisk* disk = disk_of(context);
    std::vector<uint8_t>& bytes = *static_cast<MemoryFile*>(file)->bytes;
    // A failing write still stores half its bytes, 5 of 10, and a write past the end zero-fills
    // the gap.
    const bool fail = ++disk->writes == disk->fail_write_number;
    const size_t n = fail ? size / 2 : size;
    if (bytes.size() < offset + n)
        bytes.resize(offset + n);
    if (n)
        std::memcpy(bytes.data() + offset, data, n);
    return !fail;
}

bool memory_flush(void* context, void*)
{
    MemoryDisk* disk = disk_of(context);
    const bool fail = disk->fail_next_flush;
    disk->fail_next_flush = false;
    return !fail;
}

bool memory_size(void*, void* file, uint64_t* size)
{
    *size = static_cast<MemoryFile*>(file)->bytes->size();
    return true;
}

bool memory_truncate(void* context, void* file, uint64_t length)
{
    if (disk_of(context)->fail_truncate)
        return false;
    static_cast<MemoryFile*>(file)->bytes->resize(length);
    return true;
}

bool memory_open_found_nothing(void* context) { return disk_of(context)->last_open_found_nothing; }

}  // namespace

MemoryDisk::MemoryDisk()
    : calls{this,         memory_open, memory_close, memory_read_at,          memory_write_at,
            memory_flush, memory_size, memory_truncate, memory_open_found_nothing}
{
}
