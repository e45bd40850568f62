// The export work (PDF, TIFF, first index sheet) on real files, read back
// by GDI+ and by Debian's qpdf, pdfinfo, pdfimages and tiffinfo.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/ui_modal.h"
#include "core/ui_text.h"
#include "image/image_gdiplus.h"
#include "print/index_geometry.h"
#include "print/index_sheet.h"
#include "print/pdf_writer.h"
#include "print/print_export.h"
#include "tests/image/gdiplus_fixture.h"
#include "resources/resource_ids.h"
#include "tests/support/modal_recorder.h"
#include "tests/support/test_paths.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Wine runs a Unix program from CreateProcess but hands back no process
// handle: the shell writes the exit status into a file when it is done,
// and the test waits for that file.
// The Unix name of a Windows path, through Wine's own conversion (the test
// folders lie below the prefix's C: drive).
std::string unix_path(const std::wstring& wine_path)
{
    typedef char*(CDECL * ToUnix)(const wchar_t*);
    ToUnix to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!to_unix) return "";
    char* name = to_unix(wine_path.c_str());
    if (!name) return "";
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

std::string read_text(const std::wstring& path)
{
    std::string text;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    fclose(file);
    return text;
}

// Runs `command` with /bin/sh; its output, and the exit status in *status
// (-1 when it did not finish within 60 s).
std::string run_unix(const std::wstring& folder, const std::string& command, int* status)
{
    std::wstring out = folder + L"tool-out.txt", done = folder + L"tool-status.txt";
    DeleteFileW(out.c_str());
    DeleteFileW(done.c_str());
    std::string line = "/bin/sh -c \"(" + command + ") > '" + unix_path(out) + "' 2>&1; echo $? > '" +
                       unix_path(done) + ".part'; mv '" + unix_path(done) + ".part' '" + unix_path(done) + "'\"";
    std::wstring wide(line.begin(), line.end());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    *status = -1;
    if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return "";
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    for (int i = 0; i < 600 && GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    std::string code = read_text(done);
    if (!code.empty()) *status = atoi(code.c_str());
    return read_text(out);
}

bool save_png(GpImage* image, const std::wstring& path)
{
    return image && GdipSaveImageToFile(image, path.c_str(), &kPngEncoder, nullptr) == Ok;
}

// A solid-colour PNG (with a resolution) at path.
bool solid_png(const std::wstring& path, uint32_t width, uint32_t height, uint32_t argb, float dpi = 96)
{
    GpImage* image = test_bitmap_argb(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
    bool ok = image && GdipBitmapSetResolution(static_cast<GpBitmap*>(image), dpi, dpi) == Ok && save_png(image, path);
    image_dispose(image);
    return ok;
}

std::vector<std::wstring> files_in(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One export job over a list of paths, its temporary files in their own
// folder (TMP), so that the test sees every file the export leaves behind.
class PrintExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = test_temp_dir(L"print_export");
        temp_ = folder_ + L"tmp\\";
        ASSERT_TRUE(CreateDirectoryW(temp_.c_str(), nullptr));
        DWORD length = GetEnvironmentVariableW(L"TMP", old_tmp_, MAX_PATH);
        had_tmp_ = length > 0 && length < MAX_PATH;
        SetEnvironmentVariableW(L"TMP", temp_.c_str());
        job_ = new IndexPrintOptions{};
    }
    void TearDown() override
    {
        print_index_options_release(job_);
        delete job_;
        SetEnvironmentVariableW(L"TMP", had_tmp_ ? old_tmp_ : nullptr);
        test_remove_tree(folder_);
    }
    // Runs the work on `paths` into target (relative to the folder).
    uint32_t run(uint32_t mode, const std::vector<std::wstring>& paths, const std::wstring& target,
                 uint32_t page_size = 0)
    {
        pointers_.clear();
        storage_ = paths;
        for (std::wstring& p : storage_) pointers_.push_back(p.data());
        print_index_options_release(job_);
        delete job_;
        job_ = new IndexPrintOptions{};
        print_index_options_defaults(job_);
        job_->paths = pointers_.data();
        job_->count = static_cast<uint32_t>(pointers_.size());
        job_->mode = mode;
        job_->page_size = page_size;
        wcscpy_s(job_->target, (folder_ + target).c_str());
        if (before_) before_(job_);
        print_pdf_export_thread(job_);
        return job_->result;
    }
    std::wstring data(const wchar_t* name) { return test_data_dir() + L"decode\\" + name; }

    std::wstring folder_, temp_;
    wchar_t old_tmp_[MAX_PATH] = {};
    bool had_tmp_ = false;
    IndexPrintOptions* job_ = nullptr;
    std::vector<std::wstring> storage_;
    std::vector<wchar_t*> pointers_;
    void (*before_)(IndexPrintOptions*) = nullptr;
};

}  // namespace

// Three pages: an EXIF-rotated JPEG, a half-transparent PNG at 144 dpi, a
// BMP. qpdf finds nothing wrong, pdfinfo the page sizes, pdfimages the
// composited pixels with the JPEG upright.
TEST_F(PrintExport, PdfPagesReadBackByTools)
{
    std::wstring png = folder_ + L"half.png";
    ASSERT_TRUE(solid_png(png, 40, 20, 0x80FF0000, 144));
    ASSERT_EQ(run(1, {data(L"orient-6.jpg"), png, data(L"pattern.bmp")}, L"out.pdf", kPdfPageImageSize), 1u);
    EXPECT_EQ(job_->done.load(), 3);
    EXPECT_TRUE(files_in(temp_).empty());
    std::string pdf = unix_path(folder_ + L"out.pdf");

    int status = 0;
    std::string out = run_unix(folder_, "qpdf --check '" + pdf + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
    out = run_unix(folder_, "pdfinfo -f 1 -l 3 '" + pdf + "'", &status);
    EXPECT_EQ(status, 0) << out;
    // 40 x 20 pixels at 144 dpi = 20 x 10 pt.
    EXPECT_NE(out.find("Pages:           3"), std::string::npos) << out;
    EXPECT_NE(out.find("Page    2 size:  20 x 10 pts"), std::string::npos) << out;
    out = run_unix(folder_, "cd '" + unix_path(folder_) + "' && pdfimages '" + pdf +
                                "' img && od -An -tu1 -j $(($(wc -c < img-001.ppm) - 3)) img-001.ppm && head -c 2 "
                                "img-000.ppm && head -n 2 img-000.ppm | tail -n 1",
                   &status);
    EXPECT_EQ(status, 0) << out;
    // The last pixel of the half-transparent red page: (255, 127, 127);
    // the JPEG page is stored upright, 16 wide and 32 high.
    EXPECT_NE(out.find("255 127 127"), std::string::npos) << out;
    EXPECT_NE(out.find("P6"), std::string::npos) << out;
    EXPECT_NE(out.find("16 32"), std::string::npos) << out;
}

// TIFF: one directory per page with its size and dpi (tiffinfo), and GDI+
// reads back the pixels of the flattened, upright source.
TEST_F(PrintExport, TiffPagesReadBack)
{
    std::wstring png = folder_ + L"half.png";
    ASSERT_TRUE(solid_png(png, 40, 20, 0x80000000, 200));
    ASSERT_EQ(run(2, {data(L"orient-6.jpg"), png}, L"out.tif"), 1u);
    EXPECT_TRUE(files_in(temp_).empty());

    int status = 0;
    std::string out = run_unix(folder_, "tiffinfo '" + unix_path(folder_ + L"out.tif") + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Image Width: 16 Image Length: 32"), std::string::npos) << out;
    EXPECT_NE(out.find("Image Width: 40 Image Length: 20"), std::string::npos) << out;
    EXPECT_NE(out.find("Resolution: 200, 200 pixels/inch"), std::string::npos) << out;
    size_t directories = 0;
    for (size_t at = out.find("TIFF Directory"); at != std::string::npos; at = out.find("TIFF Directory", at + 1))
        ++directories;
    EXPECT_EQ(directories, 2u) << out;

    GpImage* tiff = nullptr;
    ASSERT_EQ(GdipLoadImageFromFile((folder_ + L"out.tif").c_str(), &tiff), Ok);
    GUID page = {0x7462dc86, 0x6180, 0x4c7e, {0x8e, 0x3f, 0xee, 0x73, 0x33, 0xa7, 0xa4, 0x83}};
    UINT frames = 0;
    EXPECT_EQ(GdipImageGetFrameCount(tiff, &page, &frames), Ok);
    EXPECT_EQ(frames, 2u);
    // Upright: top-left red, bottom-right yellow (JPEG colours, near).
    uint32_t top_left = test_pixel(tiff, 3, 3), bottom_right = test_pixel(tiff, 12, 28);
    EXPECT_GT((top_left >> 16) & 0xFF, 200u);
    EXPECT_LT((top_left >> 8) & 0xFF, 60u);
    EXPECT_GT((bottom_right >> 8) & 0xFF, 200u);
    EXPECT_GT((bottom_right >> 16) & 0xFF, 200u);
    ASSERT_EQ(GdipImageSelectActiveFrame(tiff, &page, 1), Ok);
    GpImage* source = nullptr;
    GpImage* flat = nullptr;
    ASSERT_EQ(GdipLoadImageFromFile(png.c_str(), &source), Ok);
    ASSERT_TRUE(image_flatten_on_colour(source, 0xFFFFFF, &flat));
    EXPECT_EQ(test_pixel(tiff, 5, 5), test_pixel(flat, 5, 5));  // 50 % black over white
    EXPECT_EQ(test_pixel(tiff, 5, 5) & 0xFF, 127u);
    image_dispose(flat);
    image_dispose(source);
    image_dispose(tiff);
}

// Bad inputs stop the export with that file's index: no target, no
// temporary file; an existing target stays byte-identical.
TEST_F(PrintExport, FailuresLeaveNoTargetAndNoTemporary)
{
    std::wstring good = folder_ + L"good.png";
    ASSERT_TRUE(solid_png(good, 8, 8, 0xFF00FF00));
    struct Case {
        const char* name;
        uint32_t mode;
        std::wstring bad;
    } cases[] = {
        {"pdf, not an image", 1, data(L"not-an-image.jpg")},
        {"tiff, not an image", 2, data(L"not-an-image.jpg")},
        {"pdf, vanished", 1, folder_ + L"gone.png"},
        {"pdf, absurd size", 1, data(L"jpeg-65000-header.jpg")},
        {"pdf, absurd size behind fill bytes", 1, data(L"jpeg-60000-fill-padded.jpg")},
        {"tiff, absurd size behind comments", 2, data(L"jpeg-60000-comment-padded.jpg")},
        {"tiff, absurd size", 2, data(L"png-10000x10000.png")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.mode, {good, c.bad, good}, L"bad.out"), 0u) << c.name;
        EXPECT_EQ(job_->current_index, 1) << c.name;
        EXPECT_FALSE(exists(folder_ + L"bad.out")) << c.name;
        EXPECT_TRUE(files_in(temp_).empty()) << c.name;
    }

    FILE* file = _wfopen((folder_ + L"exists.pdf").c_str(), L"wb");
    ASSERT_TRUE(file);
    fputs("keep me", file);
    fclose(file);
    EXPECT_EQ(run(1, {good}, L"exists.pdf"), 0u);
    EXPECT_EQ(read_text(folder_ + L"exists.pdf"), "keep me");
    EXPECT_TRUE(files_in(temp_).empty());
}

// A cancel while page 3 of 10 is written leaves nothing behind.
TEST_F(PrintExport, CancelMidwayLeavesNothing)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < 10; ++i) {
        paths.push_back(folder_ + L"p" + std::to_wstring(i) + L".png");
        ASSERT_TRUE(solid_png(paths.back(), 1500, 1500, 0xFF000000u | (i * 0x151515u)));
    }
    for (uint32_t mode : {1u, 2u}) {
        std::atomic<bool> stop{false};
        IndexPrintOptions* watched = nullptr;
        static std::atomic<IndexPrintOptions*> s_job;
        s_job = nullptr;
        before_ = [](IndexPrintOptions* job) { s_job = job; };
        std::thread watcher([&] {
            while (!stop) {
                IndexPrintOptions* job = s_job.load();
                if (job && job->done.load() >= 2) {
                    job->cancel.store(1);
                    watched = job;
                    return;
                }
                Sleep(0);
            }
        });
        EXPECT_EQ(run(mode, paths, L"cancelled.out"), 0u) << mode;
        stop = true;
        watcher.join();
        before_ = nullptr;
        EXPECT_TRUE(watched) << mode;
        EXPECT_LT(job_->done.load(), 10) << mode;
        EXPECT_FALSE(exists(folder_ + L"cancelled.out")) << mode;
        EXPECT_TRUE(files_in(temp_).empty()) << mode;
    }
}

// Index sheets: 21 solid-colour files on 4 x 5 give two sheets, each cell
// its own colour; a broken file fails with its index; orientation 6 upright.
TEST_F(PrintExport, IndexSheets)
{
    IndexSheetGeometry g;
    ASSERT_TRUE(print_index_geometry(4, 5, true, false, &g));
    EXPECT_EQ(g.cell_width, 569);
    EXPECT_EQ(g.cell_height, 655);
    EXPECT_EQ(print_index_sheet_count(g, 21), 2u);
    IndexRect cell = print_index_cell(g, 5);
    EXPECT_EQ(cell.x, 60 + 597);
    EXPECT_EQ(cell.y, 60 + 683);
    IndexRect picture = print_index_picture(g, cell, 300, 200);  // area 569 x 583
    EXPECT_EQ(picture.width, 569);
    EXPECT_EQ(picture.height, 379);

    // Wine's GDI+ has neither Segoe UI nor a generic sans-serif family.
    print_index_set_caption_family(L"Liberation Sans");
    std::vector<std::wstring> paths;
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 21; ++i) {
        colours.push_back(0xFF000000u | ((i * 37u) & 0xFF) << 16 | ((i * 91u) & 0xFF) << 8 | ((255 - i * 11) & 0xFF));
        paths.push_back(folder_ + L"c" + std::to_wstring(i) + L".png");
        ASSERT_TRUE(solid_png(paths.back(), 30 + i, 20, colours.back()));
    }
    paths[20] = data(L"orient-6.jpg");
    ASSERT_EQ(run(0, paths, L"unused"), 1u);
    ASSERT_TRUE(job_->first_sheet);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(image_get_size_checked(job_->first_sheet, &w, &h));
    EXPECT_EQ(w, 2480u);
    EXPECT_EQ(h, 3508u);
    for (uint32_t slot = 0; slot < 20; ++slot) {
        IndexRect c = print_index_cell(g, slot);
        IndexRect p = print_index_picture(g, c, 30 + slot, 20);
        EXPECT_EQ(test_pixel(job_->first_sheet, p.x + p.width / 2, p.y + p.height / 2), colours[slot]) << slot;
        EXPECT_EQ(test_pixel(job_->first_sheet, c.x + 2, c.y + 2), 0xFFFFFFFFu) << slot;  // white above the picture
    }
    GpImage* second = nullptr;
    ASSERT_EQ(print_index_page_callback(job_, 1, &job_->cancel, &second), 1);
    IndexRect c0 = print_index_cell(g, 0);
    IndexRect p0 = print_index_picture(g, c0, 16, 32);
    uint32_t top = test_pixel(second, p0.x + p0.width / 4, p0.y + p0.height / 8);
    uint32_t bottom = test_pixel(second, p0.x + 3 * p0.width / 4, p0.y + 7 * p0.height / 8);
    EXPECT_GT((top >> 16) & 0xFF, 200u);  // red top-left: upright
    EXPECT_LT(top & 0xFF, 60u);
    EXPECT_GT((bottom >> 8) & 0xFF, 200u);  // yellow bottom-right
    EXPECT_LT(bottom & 0xFF, 60u);
    // The second cell of sheet 1 stays empty.
    IndexRect c1 = print_index_cell(g, 1);
    EXPECT_EQ(test_pixel(second, c1.x + c1.width / 2, c1.y + c1.height / 2), 0xFFFFFFFFu);
    image_dispose(second);
    GpImage* none = nullptr;
    EXPECT_FALSE(print_render_index_page(job_, 2, &job_->cancel, &none));
    EXPECT_EQ(none, nullptr);

    paths[3] = data(L"not-an-image.jpg");
    EXPECT_EQ(run(0, paths, L"unused"), 0u);
    EXPECT_EQ(job_->current_index, 3);
    EXPECT_EQ(job_->first_sheet, nullptr);
    print_index_set_caption_family(nullptr);
}

// The options dialog: 0 or 11 columns are refused for an index print (the
// dialog stays), the PDF hides and ignores them and takes the page size.
TEST_F(PrintExport, OptionsDialog)
{
    struct Drive {
        std::function<void(HWND)> run;
        bool ran = false;
    };
    auto hook = [](void* context, HWND dialog) {
        auto* drive = static_cast<Drive*>(context);
        if (!GetDlgItem(dialog, IDC_INDEX_COLUMNS)) return;
        drive->ran = true;
        drive->run(dialog);
    };
    auto click = [](HWND d, int id) {
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
    };
    IndexPrintOptions* o = job_;
    print_index_options_defaults(o);
    o->instance = GetModuleHandleW(nullptr);
    o->count = 21;
    o->mode = kIndexModeSheets;
    ModalRecorder boxes;
    Drive sheets;
    sheets.run = [&](HWND d) {
        EXPECT_EQ(GetDlgItemInt(d, IDC_INDEX_COLUMNS, nullptr, FALSE), 4u);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_INDEX_PAGE_SIZE)));
        for (const wchar_t* bad : {L"0", L"11", L""}) {
            SetDlgItemTextW(d, IDC_INDEX_COLUMNS, bad);
            click(d, IDOK);
        }
        EXPECT_EQ(boxes.boxes.size(), 3u);
        SetDlgItemTextW(d, IDC_INDEX_COLUMNS, L"3");
        SetDlgItemTextW(d, IDC_INDEX_ROWS, L"10");
        CheckDlgButton(d, IDC_INDEX_LANDSCAPE, BST_CHECKED);
        click(d, IDOK);
    };
    ui_modal_set_dialog_hook(hook, &sheets);
    EXPECT_EQ(print_index_options_dialog(o), 1);
    EXPECT_TRUE(sheets.ran);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes[0].text, ui_tr(L"Bitte 1–10 Spalten und Zeilen eingeben."));
    EXPECT_EQ(boxes.boxes[0].caption, ui_tr(L"Index-Print"));
    EXPECT_EQ(o->columns, 3u);
    EXPECT_EQ(o->rows, 10u);
    EXPECT_EQ(o->landscape, 1u);

    o->mode = kIndexModePdf;
    o->columns = 4;
    Drive pdf;
    pdf.run = [&](HWND d) {
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_INDEX_COLUMNS)));
        SetDlgItemTextW(d, IDC_INDEX_COLUMNS, L"0");
        SendDlgItemMessageW(d, IDC_INDEX_PAGE_SIZE, CB_SETCURSEL, 2, 0);
        click(d, IDOK);
    };
    ui_modal_set_dialog_hook(hook, &pdf);
    EXPECT_EQ(print_index_options_dialog(o), 1);
    ui_modal_set_dialog_hook(nullptr, nullptr);
    EXPECT_TRUE(pdf.ran);
    EXPECT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(o->page_size, 2u);
    EXPECT_EQ(o->columns, 4u);
}
