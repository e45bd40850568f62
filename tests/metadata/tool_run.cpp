/*
 * Runs shell commands and moves whole files to and from byte buffers for the metadata tests.
 * tool_run hands back a command's standard output, and the two file helpers read or write a file
 * in binary mode.
 */
#include "tests/metadata/tool_run.h"

#include <cstdio>
#include <fstream>
#include <iterator>

// Gives back everything the command wrote to standard output. If popen fails, the result is an
// empty string, which looks the same as a command that printed nothing. The exit status from
// pclose is thrown away.
std::string tool_run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    // Reads in 4096-byte blocks until fread returns 0 at end of stream or on error, so output of
    // any length is appended piece by piece.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

Bytes tool_read_file(const std::string& path)
{
    // A missing or unreadable file yields empty Bytes rather than an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void tool_write_file(const std::string& path, const Bytes& bytes)
{
    // Opening the stream truncates any existing file before the bytes are written.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
