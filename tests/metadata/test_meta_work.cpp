// The work of one read is bounded, not only its memory: crafted files that
// would keep a reader busy for a minute stop at the list's caps and work
// budgets. The times are printed (they include the sanitizers' cost).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "metadata/meta_reader.h"
#include "tests/metadata/meta_test_bytes.h"

namespace {

double seconds_to_read(const Bytes& file, MetaList* list)
{
    const auto start = std::chrono::steady_clock::now();
    meta_read_container(list, file.data(), file.size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(MetaWork, ExifSegmentsFullOf4096EntryIfds)
{
    // Each EXIF block an IFD0 of 4096 entries: 400 of them are 1.6 million
    // entries, beyond the budget of one read.
    TiffBuilder t(false);
    t.add_ifd(std::vector<TiffEntry>(4096, TiffEntry{0x1234, 3, 1, t.shorts({7})}));
    const Bytes segment = exif_app1(t.bytes);
    ASSERT_LE(segment.size(), 65537u);
    Bytes file{0xFF, 0xD8};
    for (int i = 0; i < 400; ++i)
        file.insert(file.end(), segment.begin(), segment.end());
    file.push_back(0xFF);
    file.push_back(0xD9);

    MetaList list = {};
    const double s = seconds_to_read(file, &list);
    std::printf("[ worst case ] %zu bytes, 400 EXIF segments of 4096-entry IFDs: %.3f s, %d problems, %llu rows\n",
                file.size(), s, list.problem_count, static_cast<unsigned long long>(list.row_count));
    EXPECT_EQ(list.work_ifd_entries, META_WORK_IFD_ENTRIES);
    EXPECT_GT(list.problem_count, 0);
    EXPECT_EQ(list.row_count, META_MAX_ROWS);
    EXPECT_TRUE(list.truncated);
    EXPECT_TRUE(meta_list_invariants_hold(list));
    meta_list_free(&list);
}

TEST(MetaWork, ThousandsOfZtxtChunksThatEachInflateTo4MiB)
{
    const Bytes big(META_MAX_BLOCK_BYTES, 'q');
    const Bytes chunk = png_chunk("zTXt", concat({ascii("Comment"), Bytes{0}, zlib_compress(big)}));
    Bytes file = png_with({});
    file.resize(file.size() - 12);  // IEND goes last
    for (int i = 0; i < 2000; ++i)
        file.insert(file.end(), chunk.begin(), chunk.end());
    const Bytes iend = png_chunk("IEND", {});
    file.insert(file.end(), iend.begin(), iend.end());

    MetaList list = {};
    const double s = seconds_to_read(file, &list);
    std::printf("[ worst case ] %zu bytes, 2000 zTXt chunks of 4 MiB each: %.3f s, %.0f MiB inflated, %d problems, %llu rows\n",
                file.size(), s, static_cast<double>(list.work_inflated) / 1048576.0, list.problem_count,
                static_cast<unsigned long long>(list.row_count));
    EXPECT_LE(list.work_inflated, uint64_t{META_WORK_INFLATE_BYTES} + META_MAX_BLOCK_BYTES);
    EXPECT_GT(list.row_count, 0u);
    EXPECT_TRUE(meta_list_invariants_hold(list));
    meta_list_free(&list);
}
