// The reader thread over a read-only mapping: size errors, the reference
// count when the opener lets go first, and an AVIF's items through libavif.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <windows.h>

#include "metadata/meta_read_job.h"
#include "tests/support/test_paths.h"

namespace {

// Runs a job to its end the way the dialog does (start, poll finished).
MetaReadJob* read_to_end(const std::wstring& path)
{
    MetaReadJob* job = meta_read_job_create(nullptr, nullptr, path.c_str());
    if (!job)
        return nullptr;
    if (!meta_read_job_start(job))
        return job;
    for (int i = 0; i < 2000 && !meta_read_job_finished(job); ++i)
        Sleep(5);
    return job;
}

bool write_file(const std::wstring& path, const void* bytes, DWORD n, uint64_t extend_to = 0)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = n == 0 || (WriteFile(f, bytes, n, &written, nullptr) && written == n);
    if (ok && extend_to) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(extend_to);
        ok = SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    }
    CloseHandle(f);
    return ok;
}

std::string value_of(const MetaList& list, const char* area, const char* label)
{
    for (uint64_t i = 0; i < list.row_count; ++i)
        if (std::strcmp(list.rows[i].area, area) == 0 && std::strcmp(list.rows[i].label, label) == 0)
            return list.rows[i].value;
    return "<none>";
}

}  // namespace

TEST(MetaReadJob, EmptyAndTooLargeFilesReport223)
{
    const std::wstring dir = test_temp_dir(L"meta_read_job_sizes");
    const std::wstring empty = dir + L"empty.jpg", huge = dir + L"huge.jpg";
    ASSERT_TRUE(write_file(empty, nullptr, 0));
    const uint8_t soi[] = {0xFF, 0xD8};
    // 1 GiB + 1 byte, sparse: only the first bytes are written.
    ASSERT_TRUE(write_file(huge, soi, sizeof soi, META_MAX_FILE_BYTES + 1));
    for (const std::wstring& path : {empty, huge}) {
        MetaReadJob* job = read_to_end(path);
        ASSERT_NE(job, nullptr);
        EXPECT_TRUE(meta_read_job_finished(job));
        EXPECT_EQ(job->ok, 0);
        EXPECT_EQ(job->error, static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
        meta_unmap_view(job);
    }
    MetaReadJob* missing = read_to_end(dir + L"missing.jpg");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->ok, 0);
    EXPECT_EQ(missing->error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    meta_unmap_view(missing);
    EXPECT_EQ(meta_read_job_live_count(), 0);
    test_remove_tree(dir);
}

TEST(MetaReadJob, OpenerLettingGoWhileTheThreadReadsLeaksNothing)
{
    const std::wstring dir = test_temp_dir(L"meta_read_job_release");
    const std::wstring source = test_data_dir() + L"decode\\orient-6.jpg";
    const std::wstring copy = dir + L"copy.jpg";
    ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE));
    for (int round = 0; round < 20; ++round) {
        MetaReadJob* job = meta_read_job_create(nullptr, nullptr, copy.c_str());
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(meta_read_job_start(job));
        meta_unmap_view(job);  // the opener goes first; the thread frees the job
        for (int i = 0; i < 2000 && meta_read_job_live_count() != 0; ++i)
            Sleep(5);
        ASSERT_EQ(meta_read_job_live_count(), 0) << round;
    }
    // Handles, mapping and view are gone with the job: the file can go too.
    EXPECT_TRUE(DeleteFileW(copy.c_str()));
    test_remove_tree(dir);
}

TEST(MetaReadJob, JpegThroughTheThread)
{
    MetaReadJob* job = read_to_end(test_data_dir() + L"decode\\orient-6.jpg");
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(meta_read_job_finished(job));
    EXPECT_EQ(job->ok, 1);
    EXPECT_EQ(job->list.container_kind, META_CONTAINER_JPEG);
    EXPECT_EQ(value_of(job->list, "EXIF", "Ausrichtung"), "6 – 90° rechts");
    EXPECT_NE(job->view, nullptr);  // stays mapped for the preview until the last release
    meta_unmap_view(job);
}

TEST(MetaReadJob, AvifListsItsExifXmpAndIcc)
{
    // exiftool added Make and a dc:subject to an AVIF that carries an ICC profile.
    MetaReadJob* job = read_to_end(test_data_dir() + L"metadata\\exif-xmp-icc.avif");
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(meta_read_job_finished(job));
    EXPECT_EQ(job->ok, 1);
    EXPECT_EQ(job->list.container_kind, META_CONTAINER_ISOBMFF);
    EXPECT_EQ(job->list.jpeg_editable, 0);
    EXPECT_EQ(job->list.problem_count, 0);
    EXPECT_EQ(value_of(job->list, "EXIF", "Kamerahersteller"), "Velisk");
    EXPECT_NE(value_of(job->list, "XMP", "XMP-Paket").find("<rdf:li>Eins</rdf:li>"), std::string::npos);
    EXPECT_EQ(value_of(job->list, "Farbprofil", "Profilbeschreibung"), "Artifex Software sRGB ICC Profile");
    meta_unmap_view(job);
}
