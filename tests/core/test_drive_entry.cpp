// Drive-name decisions: the storage descriptor a driver returns, and the
// generation rules of one cache entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/drive_entry.h"
#include "core/file_storage_desc.h"

namespace {

// Writes v little-endian into d[at] to d[at + 3]. For example, 0x28 becomes the bytes 28 00 00 00.
// The caller keeps at + 4 within the vector.
void put_u32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A descriptor with the two texts (each with its NUL) after the 40-byte
// header; offset 0 for a null text. own_size 0 means the full length.
std::vector<uint8_t> descriptor(const char* vendor, const char* product, uint32_t own_size = 0)
{
    // Each length counts the NUL. A null text takes no bytes and gets offset 0.
    const size_t vendor_len = vendor ? std::strlen(vendor) + 1 : 0;
    const size_t product_len = product ? std::strlen(product) + 1 : 0;
    // Layout is a zeroed 40-byte header, then the vendor, then the product. For "ATA" and "SSD"
    // that is 40 + 4 + 4 = 48 bytes, with the vendor at 40 and the product at 44.
    std::vector<uint8_t> d(40 + vendor_len + product_len, 0);
    const uint32_t vendor_at = vendor ? 40 : 0;
    const uint32_t product_at = product ? static_cast<uint32_t>(40 + vendor_len) : 0;
    if (vendor)
        std::memcpy(d.data() + vendor_at, vendor, vendor_len);
    if (product)
        std::memcpy(d.data() + product_at, product, product_len);
    // The header's own size is the vector's real length unless the caller passes a smaller or
    // different value.
    put_u32(d, STORAGE_DESC_SIZE_OFFSET, own_size ? own_size : static_cast<uint32_t>(d.size()));
    put_u32(d, STORAGE_DESC_VENDOR_OFFSET, vendor_at);
    put_u32(d, STORAGE_DESC_PRODUCT_OFFSET, product_at);
    return d;
}

// Copies only the first `returned` bytes into a vector of exactly that size, so the parser sees
// nothing past them. `returned` must not exceed d.size(). The rows expect an empty string wherever
// found is 0.
std::wstring name_of(const std::vector<uint8_t>& d, size_t returned, int* found)
{
    std::vector<uint8_t> exact(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(returned));
    wchar_t out[FILE_DRIVE_NAME_CAPACITY];
    *found = file_storage_desc_name(exact.data(), exact.size(), out);
    return out;
}

TEST(StorageDescriptor, VendorAndProductTexts)
{
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t returned;  // 0: all bytes
        int found;
        std::wstring name;
    };
    // The 200-unit vendor shows the 127-unit cut. The 126-unit vendor leaves one unit, which is
    // too little for a separator plus "P", so the product is dropped.
    const std::string long_text(200, 'L');
    const std::string text_126(126, 'V');
    std::vector<uint8_t> unterminated = descriptor("ATA", "SSD");
    // The header still claims 48 bytes, but only 47 are returned. The product "SSD" then has no
    // NUL in range and is left out, so only "ATA" remains.
    unterminated.pop_back();  // the product's NUL lies outside the returned bytes
    std::vector<uint8_t> vendor_at_35 = descriptor("ATA", "SSD");
    // Offset 35 points inside the 40-byte header. The expected row shows such a vendor is ignored
    // and the name is the product alone.
    put_u32(vendor_at_35, STORAGE_DESC_VENDOR_OFFSET, 35);
    // In "product beyond the returned bytes", 44 bytes end exactly where the product starts
    // (40-byte header + "ATA\0"). Own sizes or returned counts of 35 are smaller than the header,
    // so no name is found. The literal "A\x01" "B..." is split so that the hex escape stops at 01.
    // Each byte outside 32..126, including both UTF-8 bytes of the last character, becomes '?'.
    const std::vector<Row> rows = {
        {"vendor and product, spaces trimmed", descriptor("  ATA  ", "Samsung SSD 870 "), 0, 1,
         L"ATA Samsung SSD 870"},
        {"product only", descriptor(nullptr, "USB Stick"), 0, 1, L"USB Stick"},
        {"neither: no name", descriptor(nullptr, nullptr), 0, 0, L""},
        {"only spaces", descriptor("   ", " "), 0, 0, L""},
        {"offset 35 lies in the header", vendor_at_35, 0, 1, L"SSD"},
        {"text without NUL inside the returned bytes", unterminated, 0, 1, L"ATA"},
        {"product beyond the returned bytes", descriptor("ATA", "SSD"), 44, 1, L"ATA"},
        {"product beyond the descriptor's own size", descriptor("ATA", "SSD", 44), 0, 1, L"ATA"},
        {"own size in the header", descriptor("ATA", "SSD", 35), 0, 0, L""},
        {"returned only the header", descriptor("ATA", "SSD"), 35, 0, L""},
        {"bytes outside 32..126", descriptor("A\x01" "B\xC3\xA9", nullptr), 0, 1, L"A?B??"},
        {"cut to 127 units", descriptor(long_text.c_str(), "P"), 0, 1, std::wstring(127, L'L')},
        {"no room for separator and product", descriptor(text_126.c_str(), "P"), 0, 1, std::wstring(126, L'V')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Starts at -1 so that a call which never sets found fails visibly.
        int found = -1;
        // A `returned` of 0 in a row means the whole vector.
        const std::wstring name = name_of(row.bytes, row.returned ? row.returned : row.bytes.size(), &found);
        EXPECT_EQ(found, row.found);
        EXPECT_EQ(name, row.name);
    }
}

// The tests use an all-zero entry as the starting state. It is shown as "C: ?" and accepts a first
// query.
DriveEntry fresh_entry()
{
    DriveEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    return entry;
}

std::wstring shown(const DriveEntry& entry)
{
    wchar_t out[FILE_DRIVE_TEXT_CAPACITY];
    // The drive letter is always C in these tests.
    drive_entry_display_text(L'C', &entry, out);
    return out;
}

// begin_query returns 1 only when it starts a query. It returns 0 while a query is running and
// once a name is known. A store with the entry's current generation returns 1 and sets the name.
TEST(DriveEntry, OneQueryUntilReset)
{
    DriveEntry entry = fresh_entry();
    EXPECT_EQ(shown(entry), L"C: ?");
    ASSERT_EQ(drive_entry_begin_query(&entry, 0), 1);
    EXPECT_EQ(entry.state, DRIVE_STATE_QUERYING);
    EXPECT_EQ(drive_entry_begin_query(&entry, 0), 0) << "a second request while querying starts nothing";
    EXPECT_EQ(drive_entry_store(&entry, entry.generation, L"Samsung SSD"), 1);
    EXPECT_EQ(shown(entry), L"C: Samsung SSD");
    EXPECT_EQ(drive_entry_begin_query(&entry, 0), 0) << "a known name is not asked again";
}

// An empty result still ends the query as DONE. The text stays "C: ?" and no new query starts
// until a reset.
TEST(DriveEntry, NoNameKeepsTheQuestionMarkUntilReset)
{
    DriveEntry entry = fresh_entry();
    ASSERT_EQ(drive_entry_begin_query(&entry, 0), 1);
    EXPECT_EQ(drive_entry_store(&entry, entry.generation, L""), 1);
    EXPECT_EQ(entry.state, DRIVE_STATE_DONE);
    EXPECT_EQ(shown(entry), L"C: ?");
    EXPECT_EQ(drive_entry_begin_query(&entry, 0), 0);
    drive_entry_reset(&entry);
    EXPECT_EQ(drive_entry_begin_query(&entry, 0), 1);
}

// The generation is captured when the query starts. A reset in between makes that result stale, so
// the store returns 0 and leaves the entry idle. begin_query with second argument 1 is refused
// here. With 0, after the stale store, it starts a new query.
TEST(DriveEntry, ResultOfAnOlderGenerationIsDropped)
{
    DriveEntry entry = fresh_entry();
    ASSERT_EQ(drive_entry_begin_query(&entry, 0), 1);
    const uint32_t started_with = entry.generation;
    drive_entry_reset(&entry);  // drives changed while the thread ran
    EXPECT_EQ(drive_entry_begin_query(&entry, 1), 0) << "no second thread while the old one runs";
    EXPECT_EQ(drive_entry_store(&entry, started_with, L"Old Disk"), 0);
    EXPECT_EQ(entry.state, DRIVE_STATE_IDLE);
    EXPECT_EQ(shown(entry), L"C: ?");
    EXPECT_EQ(drive_entry_begin_query(&entry, 0), 1) << "after the old thread ended a new query starts";
    EXPECT_EQ(drive_entry_store(&entry, entry.generation, L"New Disk"), 1);
    EXPECT_EQ(shown(entry), L"C: New Disk");
}

// After a failed start the entry is idle again, so the next begin_query succeeds.
TEST(DriveEntry, FailedStartReturnsToIdle)
{
    DriveEntry entry = fresh_entry();
    ASSERT_EQ(drive_entry_begin_query(&entry, 0), 1);
    drive_entry_start_failed(&entry);
    EXPECT_EQ(entry.state, DRIVE_STATE_IDLE);
    EXPECT_EQ(drive_entry_begin_query(&entry, 0), 1);
}

// A 300-unit name is stored as 127 units. The display text adds "C: " for 130 units.
TEST(DriveEntry, StoredNameIsCutTo127Units)
{
    DriveEntry entry = fresh_entry();
    ASSERT_EQ(drive_entry_begin_query(&entry, 0), 1);
    const std::wstring long_name(300, L'n');
    ASSERT_EQ(drive_entry_store(&entry, entry.generation, long_name.c_str()), 1);
    EXPECT_EQ(std::wstring(entry.name), std::wstring(127, L'n'));
    EXPECT_EQ(shown(entry), L"C: " + std::wstring(127, L'n'));
}

}  // namespace
