// Closing Tamsel while an AVIF encode is still running, in a real Velisk.exe
// with diagnostics on: the window cannot wait for libaom, so after 300 ms the
// process ends itself with exit code 0, and the crash monitor's log records
// an orderly exit, not an abnormal one.
#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <cwchar>
#include <string>
#include <vector>

#include "core/settings_catalog.h"
#include "tests/support/gui_driver.h"
#include "tests/support/settings_override.h"
#include "tests/support/test_paths.h"

namespace {

// The only "Velisk_*.txt" in `folder`, or "" when there is not exactly one.
std::wstring only_log(const std::wstring& folder)
{
    // The pattern is appended directly, so folder needs a trailing backslash, as reports has; a
    // missing folder gives an empty result.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"Velisk_*.txt").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return L"";
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names.size() == 1 ? folder + names[0] : L"";
}

// A noisy 4000 x 3000 JPEG (GDI+'s encoder): AVIF takes seconds on it.
bool write_noise_jpeg(const std::wstring& path)
{
    const int width = 4000, height = 3000;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // A fixed-seed linear congruential generator makes the same image on every run; state >> 8
    // keeps the top 24 bits as the colour, and the top byte is set.
    uint32_t state = 12345;
    for (uint32_t& p : pixels) {
        state = state * 1664525u + 1013904223u;
        p = 0xFF000000u | (state >> 8);
    }
    UINT count = 0, size = 0;
    // The size is in bytes and covers the ImageCodecInfo array together with the strings it points
    // to, hence a byte buffer cast to the array.
    if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::DllExports::GdipGetImageEncoders(count, size, codecs) != Gdiplus::Ok)
        return false;
    const CLSID* jpeg = nullptr;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && wcscmp(codecs[i].MimeType, L"image/jpeg") == 0)
            jpeg = &codecs[i].Clsid;
    }
    Gdiplus::GpBitmap* bitmap = nullptr;
    // GDI+ reads pixels in place (stride 4000 * 4 = 16000 bytes), so the vector must outlive the
    // bitmap, which is disposed before returning.
    if (!jpeg || Gdiplus::DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppRGB,
                                                                reinterpret_cast<BYTE*>(pixels.data()),
                                                                &bitmap) != Gdiplus::Ok)
        return false;
    const bool ok = Gdiplus::DllExports::GdipSaveImageToFile(bitmap, path.c_str(), jpeg, nullptr) == Gdiplus::Ok;
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
    return ok;
}

TEST(TamselClose, DuringAnEncodeEndsAfter300MsAsACleanExit)
{
    ULONG_PTR gdiplus = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr), Gdiplus::Ok);
    // Velisk.exe is copied into the per-test folder and started with that folder as its working
    // directory; the test then looks for CrashReports under the same folder.
    const std::wstring folder = test_temp_dir(L"tamsel-close");
    const std::wstring exe = folder + L"Velisk.exe", source = folder + L"noise.jpg";
    const bool made = write_noise_jpeg(source);
    // GDI+ is shut down before the ASSERT, so a failed write does not leave it running.
    Gdiplus::GdiplusShutdown(gdiplus);
    ASSERT_TRUE(made);
    ASSERT_TRUE(CopyFileW(test_velisk_exe().c_str(), exe.c_str(), FALSE));

    // The overrides reach the child through the current user's settings key and are undone when
    // settings goes out of scope at the end of the test.
    SettingsOverride settings;
    settings.set(L"DiagnosticsEnabled", 1);
    settings.set(L"DiagnosticsKeepLogs", 1);
    std::wstring command = L"\"" + exe + L"\" -tamsel \"" + source + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                               &startup, &process));
    GuiProcess gui = {process.hProcess, process.dwProcessId};
    HWND window = gui_wait_window(gui, L"VL_IMAGE_COMPARE_X64_V01", nullptr, 30000);
    ASSERT_NE(window, nullptr);
    // The title names the file once it is loaded; the encode starts 180 ms
    // later.
    bool loaded = false;
    // It polls up to 600 times at 50 ms, about 30 s, for the title that shows the file has loaded.
    for (int i = 0; i < 600 && !loaded; ++i) {
        wchar_t title[512] = L"";
        GetWindowTextW(window, title, 512);
        loaded = wcsstr(title, L"noise.jpg") != nullptr;
        if (!loaded)
            Sleep(50);
    }
    ASSERT_TRUE(loaded);
    // The encode is due 180 ms after loading, so half a second later it has started and the close
    // lands while it runs.
    Sleep(500);
    const DWORD start = GetTickCount();
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), DWORD(WAIT_OBJECT_0));
    const DWORD waited = GetTickCount() - start;
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    // GetTickCount is coarse, so the lower bound is 280 rather than 300; the upper bound keeps the
    // wait well short of an encode that takes seconds.
    EXPECT_GE(waited, 280u) << "the encode had ended before the close: the source is too small";
    EXPECT_LT(waited, 5000u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    // The monitor writes its last words once it sees the process gone.
    const std::wstring reports = folder + L"CrashReports\\";
    std::string log;
    const std::string end = "Clean process exit: 0\r\n";
    // It polls up to 200 times at 50 ms for either ending to appear in the single log.
    for (int i = 0; i < 200; ++i) {
        const std::wstring name = only_log(reports);
        log = name.empty() ? std::string() : test_read_file(name);
        if (log.find("Clean process exit") != std::string::npos || log.find("ABNORMAL") != std::string::npos)
            break;
        Sleep(50);
    }
    // The log is read again after a short pause so that lines written just after the marker are
    // included before its ending is compared.
    Sleep(200);
    const std::wstring name = only_log(reports);
    log = name.empty() ? std::string() : test_read_file(name);
    EXPECT_EQ(log.find("CRASH / ABNORMAL EXIT REPORT"), std::string::npos) << log;
    ASSERT_GE(log.size(), end.size()) << log;
    EXPECT_EQ(log.substr(log.size() - end.size()), end);
    // This line is reached only when every ASSERT above passed, so a failed run leaves the folder
    // behind.
    test_remove_tree(folder);
}

}  // namespace
