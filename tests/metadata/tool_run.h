// The native tool tests (exiftool, ImageMagick, cjpeg): running a command
// line and moving whole files in and out.
#pragma once

#include <string>

#include "tests/metadata/meta_test_bytes.h"

// What the command wrote to standard output (empty when it could not run).
std::string tool_run(const std::string& command);
Bytes tool_read_file(const std::string& path);
void tool_write_file(const std::string& path, const Bytes& bytes);
