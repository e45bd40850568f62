// The header check against libjpeg-turbo and giflib over every file of
// tests/data and the fuzz target's seeds: real files of many encoders and
// the crafted ones, each read as the check reads it and as the decoders do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "image/image_limits.h"
#include "tests/decode/header_guard_reference.h"
#include "tests/support/test_paths.h"

TEST(DecodeHeaderGuardReference, AgreesWithLibjpegAndGiflibOnEveryTestFile)
{
    const std::string data = test_data_dir_narrow();
    ASSERT_FALSE(data.empty()) << "VELISK_TEST_DATA is not set";
    int files = 0, jpegs = 0, gifs = 0;
    for (const std::string& folder : {data, data + "../fuzz/corpus/header_guard/"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.file_size() > (64u << 20))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            ++files;
            jpegs += bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
            gifs += bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F';
            for (DecodeSizeCheck size_ok : {image_size_ok, image_viewer_size_ok}) {
                const char* fault = guard_reference_disagreement(bytes.data(), bytes.size(), size_ok);
                EXPECT_EQ(fault, nullptr) << entry.path() << ": " << fault;
            }
        }
    }
    // The walk saw the folders it was meant to.
    EXPECT_GT(files, 150);
    EXPECT_GT(jpegs, 30);
    EXPECT_GT(gifs, 5);
}
