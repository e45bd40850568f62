// Speed of the viewer's main road, printed as figures (no pass or fail):
//  1. opening a 24-megapixel JPEG, PNG and WebP against the bare decode of
//     the same file (WIC for JPEG, LodePNG for PNG, libwebp for WebP - the
//     decoders the viewer itself uses; the viewer should add at most 25 %):
//     the viewer's own load time (start of loading to the end of the first
//     complete paint, taken in this process, bench_viewer_probe.h), and the
//     time from process start to the first paint of Velisk.exe;
//  2. stepping to the next image of a folder of 24-megapixel JPEGs, one
//     figure per step: the load time again, and the time from the command
//     to the first paint in Velisk.exe.
// Out of process, "painted" is taken as: the main window's title names the
// file and its thread answers a message afterwards - the viewer repaints a
// committed image before it returns to its message loop.
//
// Usage: bench_viewer.exe <Velisk.exe> [work folder]
#include <windows.h>
#include <gdiplus.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/settings_catalog.h"
#include "lodepng.h"
#include "tests/bench/bench_viewer_probe.h"
#include "webp/decode.h"
#include "webp/encode.h"

namespace {

const int kWidth = 6000, kHeight = 4000;  // 24 megapixels
const int kRuns = 3;
const int kStepFiles = 6;
const DWORD kOpenTimeoutMs = 30000;

double now_ms()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool read_file(const std::wstring& path, std::vector<uint8_t>* bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart < (1ll << 31);
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ok = ReadFile(f, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr) && got == bytes->size();
    }
    CloseHandle(f);
    return ok;
}

bool write_file(const std::wstring& path, const void* data, size_t size)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(f, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    CloseHandle(f);
    return ok;
}

// A photograph-like test picture: smooth gradients, a few shapes and noise,
// so that the encoders compress it about as much as a real photo.
std::vector<uint8_t> make_picture(uint32_t seed)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = &bgra[static_cast<size_t>(y) * kWidth * 4];
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 30) - 2;
            const int dx = x - kWidth / 2, dy = y - kHeight / 2;
            const int ring = ((dx * dx + dy * dy) >> 12) & 0xFF;
            row[x * 4 + 0] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
            row[x * 4 + 1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
            row[x * 4 + 2] = static_cast<uint8_t>(std::clamp(ring + noise, 0, 255));
            row[x * 4 + 3] = 255;
        }
    }
    return bgra;
}

bool encoder_clsid(const wchar_t* mime, CLSID* out)
{
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    std::vector<uint8_t> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, mime) == 0) {
            *out = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool save_jpeg(const std::vector<uint8_t>& bgra, const std::wstring& path)
{
    CLSID jpeg;
    if (!encoder_clsid(L"image/jpeg", &jpeg))
        return false;
    Gdiplus::Bitmap bitmap(kWidth, kHeight, kWidth * 4, PixelFormat32bppARGB, const_cast<BYTE*>(bgra.data()));
    Gdiplus::EncoderParameters params;
    ULONG quality = 90;
    params.Count = 1;
    params.Parameter[0].Guid = Gdiplus::EncoderQuality;
    params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    params.Parameter[0].NumberOfValues = 1;
    params.Parameter[0].Value = &quality;
    return bitmap.Save(path.c_str(), &jpeg, &params) == Gdiplus::Ok;
}

bool save_png(const std::vector<uint8_t>& bgra, const std::wstring& path)
{
    CLSID png;
    if (!encoder_clsid(L"image/png", &png))
        return false;
    Gdiplus::Bitmap bitmap(kWidth, kHeight, kWidth * 4, PixelFormat32bppARGB, const_cast<BYTE*>(bgra.data()));
    return bitmap.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

bool save_webp(const std::vector<uint8_t>& bgra, const std::wstring& path)
{
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeBGRA(bgra.data(), kWidth, kHeight, kWidth * 4, 80.0f, &out);
    const bool ok = size > 0 && write_file(path, out, size);
    WebPFree(out);
    return ok;
}

// Bare decodes: file bytes to 32-bit pixels.
bool decode_wic(const std::wstring& path)
{
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&factory))) &&
              SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                           WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
              SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                              0.0, WICBitmapPaletteTypeCustom));
    if (ok) {
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        ok = SUCCEEDED(converter->CopyPixels(nullptr, kWidth * 4, static_cast<UINT>(pixels.size()), pixels.data()));
    }
    if (converter) converter->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (factory) factory->Release();
    return ok;
}

bool decode_png(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    if (!read_file(path, &bytes))
        return false;
    unsigned char* pixels = nullptr;
    unsigned w = 0, h = 0;
    const unsigned error = lodepng_decode32(&pixels, &w, &h, bytes.data(), bytes.size());
    free(pixels);
    return error == 0 && w == static_cast<unsigned>(kWidth);
}

bool decode_webp(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    if (!read_file(path, &bytes))
        return false;
    int w = 0, h = 0;
    uint8_t* pixels = WebPDecodeBGRA(bytes.data(), bytes.size(), &w, &h);
    WebPFree(pixels);
    return pixels != nullptr && w == kWidth;
}

struct FindMain {
    DWORD pid;
    HWND window;
};

BOOL CALLBACK find_main(HWND window, LPARAM parameter)
{
    FindMain* find = reinterpret_cast<FindMain*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (pid == find->pid && wcscmp(name, L"VELISK_WINDOW_V01") == 0) {
        find->window = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring window_title(HWND window)
{
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
}

std::wstring name_of(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// Waits until the viewer's title starts with `name` and its thread answers;
// the time then, or -1 after the time-out. An empty name waits for the
// window alone.
double wait_shown(DWORD pid, HWND* window, const std::wstring& name, double deadline)
{
    const std::wstring prefix = name.empty() ? std::wstring() : name + L" - ";
    while (now_ms() < deadline) {
        if (!*window) {
            FindMain find = {pid, nullptr};
            EnumWindows(find_main, reinterpret_cast<LPARAM>(&find));
            *window = find.window;
        }
        const std::wstring title = *window ? window_title(*window) : std::wstring();
        if (title.compare(0, prefix.size(), prefix) == 0) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(*window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
            return now_ms();
        }
        Sleep(2);
    }
    return -1.0;
}

struct Viewer {
    PROCESS_INFORMATION process;
    HWND window;
};

bool start_viewer(const std::wstring& exe, const std::wstring& file, Viewer* viewer, double* started)
{
    std::wstring command = L"\"" + exe + L"\"";
    if (!file.empty())
        command += L" \"" + file + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    *viewer = Viewer{};
    *started = now_ms();
    if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &viewer->process))
        return false;
    CloseHandle(viewer->process.hThread);
    return true;
}

void stop_viewer(Viewer* viewer)
{
    if (viewer->window)
        PostMessageW(viewer->window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(viewer->process.hProcess, 15000) != WAIT_OBJECT_0)
        TerminateProcess(viewer->process.hProcess, 1);
    CloseHandle(viewer->process.hProcess);
}

void bench_open(const std::wstring& exe, const wchar_t* label, const std::wstring& file, bool (*decode)(const std::wstring&))
{
    std::vector<double> bare, viewer_ms;
    for (int run = 0; run < kRuns; ++run) {
        const double t0 = now_ms();
        if (!decode(file)) {
            wprintf(L"%ls: the bare decode failed\n", label);
            return;
        }
        bare.push_back(now_ms() - t0);
    }
    const double b = median(bare);
    wprintf(L"%-5ls 24 MP: bare decode %8.1f ms\n", label, b);
    fflush(stdout);
    for (int run = 0; run < kRuns; ++run) {
        Viewer viewer;
        double started = 0;
        if (!start_viewer(exe, file, &viewer, &started)) {
            wprintf(L"%ls: Velisk.exe could not be started\n", label);
            return;
        }
        const double shown = wait_shown(viewer.process.dwProcessId, &viewer.window, name_of(file), started + kOpenTimeoutMs);
        stop_viewer(&viewer);
        if (shown < 0) {
            wprintf(L"%ls: the viewer did not show the file within %lu s\n", label,
                    static_cast<unsigned long>(kOpenTimeoutMs / 1000));
            return;
        }
        viewer_ms.push_back(shown - started);
    }
    const double v = median(viewer_ms);
    wprintf(L"%-5ls 24 MP: process start to first paint %8.1f ms = %6.1f %% of the bare decode\n", label, v,
            100.0 * v / b);
    std::vector<double> load_ms;
    for (int run = 0; run < kRuns; ++run) {
        const std::vector<double> times = bench_viewer_load_times(file, 0, kOpenTimeoutMs);
        if (times.empty()) {
            wprintf(L"%ls: the viewer did not paint the file in this process\n", label);
            return;
        }
        load_ms.push_back(times[0]);
    }
    const double l = median(load_ms);
    wprintf(L"%-5ls 24 MP: viewer load time         %8.1f ms = %+6.1f %% over the bare decode\n", label, l,
            100.0 * (l - b) / b);
    fflush(stdout);
}

// The part of every figure below that is only starting a process and
// showing an empty window.
void bench_empty_start(const std::wstring& exe)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        Viewer viewer;
        double started = 0;
        if (!start_viewer(exe, std::wstring(), &viewer, &started))
            return;
        const double shown = wait_shown(viewer.process.dwProcessId, &viewer.window, std::wstring(), started + kOpenTimeoutMs);
        stop_viewer(&viewer);
        if (shown < 0)
            return;
        times.push_back(shown - started);
    }
    wprintf(L"empty window: process start to an answering window %8.1f ms\n", median(times));
    fflush(stdout);
}

void bench_steps(const std::wstring& exe, const std::vector<std::wstring>& files)
{
    Viewer viewer;
    double started = 0;
    if (!start_viewer(exe, files[0], &viewer, &started))
        return;
    if (wait_shown(viewer.process.dwProcessId, &viewer.window, name_of(files[0]), started + kOpenTimeoutMs) < 0) {
        wprintf(L"steps: the viewer did not show the first file\n");
        stop_viewer(&viewer);
        return;
    }
    for (size_t i = 1; i < files.size(); ++i) {
        const double t0 = now_ms();
        PostMessageW(viewer.window, WM_COMMAND, 1013, 0);  // next image
        const double shown = wait_shown(viewer.process.dwProcessId, &viewer.window, name_of(files[i]), t0 + kOpenTimeoutMs);
        if (shown < 0) {
            wprintf(L"step %zu: the next image did not appear\n", i);
            break;
        }
        wprintf(L"step %zu to %ls: command to first paint %8.1f ms\n", i, name_of(files[i]).c_str(), shown - t0);
        fflush(stdout);
    }
    stop_viewer(&viewer);
    const std::vector<double> load_ms =
        bench_viewer_load_times(files[0], static_cast<int>(files.size()) - 1, kOpenTimeoutMs);
    for (size_t i = 1; i < load_ms.size(); ++i)
        wprintf(L"step %zu to %ls: viewer load time %8.1f ms\n", i, name_of(files[i]).c_str(), load_ms[i]);
    if (load_ms.size() < files.size())
        wprintf(L"steps in this process: only %zu of %zu images appeared\n", load_ms.size(), files.size());
}

// DisplayResampleMode of the user's settings, which Velisk.exe and the
// viewer in this process read at start: 0 (the default) paints a scaled
// image in high quality at once, 2 shows a fast frame and smooths it on a
// worker afterwards. Both are measured; the user's value is put back.
const wchar_t kSettingsKey[] = SETTINGS_KEY_SETTINGS;
const wchar_t kResampleValue[] = L"DisplayResampleMode";

bool read_resample_mode(DWORD* mode)
{
    DWORD size = sizeof *mode;
    return RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kResampleValue, RRF_RT_REG_DWORD, nullptr, mode, &size) ==
           ERROR_SUCCESS;
}

void write_resample_mode(DWORD mode)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, kResampleValue, REG_DWORD, &mode, sizeof mode);
}

void forget_resample_mode(void)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, kResampleValue);
        RegCloseKey(key);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        wprintf(L"usage: bench_viewer <Velisk.exe> [work folder]\n");
        return 2;
    }
    const std::wstring exe = argv[1];
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring work = argc > 2 ? argv[2] : std::wstring(temp) + L"velisk-bench";
    if (work.back() != L'\\')
        work += L'\\';
    CreateDirectoryW(work.c_str(), nullptr);
    const std::wstring steps = work + L"steps\\";
    CreateDirectoryW(steps.c_str(), nullptr);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);

    wprintf(L"24-megapixel test files in %ls\n", work.c_str());
    const std::wstring jpeg = work + L"bench24.jpg", png = work + L"bench24.png", webp = work + L"bench24.webp";
    bool made = true;
    if (!exists(jpeg) || !exists(png) || !exists(webp)) {
        const std::vector<uint8_t> picture = make_picture(1);
        made = save_jpeg(picture, jpeg) && save_png(picture, png) && save_webp(picture, webp);
    }
    std::vector<std::wstring> step_files;
    for (int i = 0; made && i < kStepFiles; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"step%02d.jpg", i);
        step_files.push_back(steps + name);
        if (!exists(step_files.back()))
            made = save_jpeg(make_picture(static_cast<uint32_t>(i + 2)), step_files.back());
    }
    if (!made) {
        wprintf(L"the test files could not be written\n");
    } else {
        bench_empty_start(exe);
        DWORD users_mode = 0;
        const bool had_mode = read_resample_mode(&users_mode);
        for (DWORD mode : {0ul, 2ul}) {
            write_resample_mode(mode);
            wprintf(L"\n-- DisplayResampleMode %lu (%ls)\n", mode,
                    mode == 0 ? L"the default: high quality at once" : L"show quickly, then smooth");
            bench_open(exe, L"JPEG", jpeg, decode_wic);
            bench_open(exe, L"PNG", png, decode_png);
            bench_open(exe, L"WebP", webp, decode_webp);
            bench_steps(exe, step_files);
        }
        if (had_mode)
            write_resample_mode(users_mode);
        else
            forget_resample_mode();
    }
    Gdiplus::GdiplusShutdown(token);
    CoUninitialize();
    return made ? 0 : 1;
}
