#include "tests/decode/decode_test_files.h"

#include <cstdio>
#include <cstdlib>

std::string decode_test_dir()
{
    const char* root = std::getenv("VELISK_TEST_DATA");
    if (!root || !*root)
        return std::string();
    std::string dir = root;
#ifdef _WIN32
    // Wine maps the Unix root to drive Z:.
    if (dir[0] == '/')
        dir = "Z:" + dir;
#endif
    if (dir.back() != '/' && dir.back() != '\\')
        dir += '/';
    return dir + "decode/";
}

std::vector<uint8_t> decode_test_read(const char* name)
{
    std::vector<uint8_t> bytes;
    const std::string path = decode_test_dir() + name;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t buffer[65536];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < sizeof buffer)
            break;
    }
    std::fclose(file);
    return bytes;
}
