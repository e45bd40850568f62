// Speed of the viewer's main road, printed as figures (no pass or fail):
//  1. opening 24-megapixel JPEG, PNG and WebP files against the bare decode
//     of the same file (WIC to 24-bit rows for JPEG, as the viewer decodes
//     it; LodePNG for PNG in the layout the viewer asks for; libwebp for
//     WebP - the viewer should add at most 25 %): the viewer's own load time
//     (start of loading to the end of the first complete paint, taken in
//     this process, bench_viewer_probe.h), in the smooth display mode also
//     the time until the smoothed frame is shown, and the time from process
//     start to the first paint of Velisk.exe. The sides are alternated round
//     by round on identical work, and every figure is the median of the
//     rounds with their range. Two sets of files: a photograph-like set
//     (ImageMagick's fractal plasma, made by scripts/bench.sh) and the
//     synthetic gradients made here, whose PNG is measured with and without
//     alpha;
//  2. memory: the peak of a bare decoder-chain load and, in a fresh viewer,
//     the peak until the image is shown at fit zoom and the working set
//     while it stays shown;
//  3. stepping to the next image of a folder of 24-megapixel JPEGs, one
//     figure per step: the load time again, and the time from the command
//     to the first paint in Velisk.exe.
// Out of process, "painted" is taken as: the main window's title names the
// file and its thread answers a message afterwards - the viewer repaints a
// committed image before it returns to its message loop.
//
// Usage: bench_viewer.exe <Velisk.exe> [work folder] [photo folder]
//        bench_viewer.exe --shown-memory <file> 0|1   (child: one viewer run)
//        bench_viewer.exe --load-memory <file>        (child: one chain load)
#include <windows.h>
#include <gdiplus.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/settings_catalog.h"
#include "decode/decode_chain.h"
#include "tests/bench/bench_child.h"
#include "lodepng.h"
#include "tests/bench/bench_clock.h"
#include "tests/bench/bench_viewer_probe.h"
#include "webp/decode.h"
#include "webp/encode.h"

namespace {

const int kWidth = 6000, kHeight = 4000;  // 24 megapixels
const int kRuns = 3;     // empty-window starts
const int kRounds = 9;   // alternated rounds of each opening
const int kStepFiles = 6;
const DWORD kOpenTimeoutMs = 30000;

double median(std::vector<double> v)
{
    if (v.empty())
        return -1.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// "median [lowest-highest]" of a series, with the given format for each.
std::wstring median_range(const std::vector<double>& v, const wchar_t* format)
{
    if (v.empty())
        return L"-";
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    wchar_t a[32], b[32], c[32];
    swprintf(a, 32, format, median(v));
    swprintf(b, 32, format, *low);
    swprintf(c, 32, format, *high);
    return std::wstring(a) + L" [" + b + L" to " + c + L"]";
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

// With alpha (a 32-bit PNG, as the first version of this benchmark wrote)
// or opaque (24-bit, as most photographs saved as PNG are).
bool save_png(const std::vector<uint8_t>& bgra, const std::wstring& path, bool alpha)
{
    CLSID png;
    if (!encoder_clsid(L"image/png", &png))
        return false;
    Gdiplus::Bitmap bitmap(kWidth, kHeight, kWidth * 4, PixelFormat32bppARGB, const_cast<BYTE*>(bgra.data()));
    if (alpha)
        return bitmap.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
    Gdiplus::Bitmap* opaque = bitmap.Clone(0, 0, kWidth, kHeight, PixelFormat24bppRGB);
    const bool ok = opaque && opaque->Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
    delete opaque;
    return ok;
}

bool save_webp(const std::vector<uint8_t>& bgra, const std::wstring& path)
{
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeBGRA(bgra.data(), kWidth, kHeight, kWidth * 4, 80.0f, &out);
    const bool ok = size > 0 && write_file(path, out, size);
    WebPFree(out);
    return ok;
}

// Bare decodes: the library call the viewer's decoder makes, into a fresh
// buffer of the layout the viewer asks for.
bool decode_wic(const std::wstring& path)
{
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT w = 0, h = 0;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&factory))) &&
              SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                           WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) &&
              SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
              SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr,
                                              0.0, WICBitmapPaletteTypeCustom));
    if (ok) {
        // 24-bit rows as the viewer's JPEG road copies them, into memory that
        // nothing fills beforehand.
        const UINT stride = (3 * w + 3) & ~3u;
        const size_t size = static_cast<size_t>(stride) * h;
        std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size]);
        ok = pixels && SUCCEEDED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(size), pixels.get()));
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
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned w = 0, h = 0;
    unsigned char* pixels = nullptr;
    bool ok = lodepng_inspect(&w, &h, &state, bytes.data(), bytes.size()) == 0;
    if (ok) {
        // An RGB file without a transparent colour stays RGB, as the viewer
        // asks; everything else becomes RGBA.
        const bool rgb = state.info_png.color.colortype == LCT_RGB && bytes.size() > 33 &&
                         !lodepng_chunk_find_const(bytes.data() + 33, bytes.data() + bytes.size(), "tRNS");
        state.info_raw.colortype = rgb ? LCT_RGB : LCT_RGBA;
        state.info_raw.bitdepth = state.info_png.color.bitdepth == 16 ? 16 : 8;
        ok = lodepng_decode(&pixels, &w, &h, &state, bytes.data(), bytes.size()) == 0;
    }
    free(pixels);
    lodepng_state_cleanup(&state);
    return ok && w == static_cast<unsigned>(kWidth);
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
    while (bench_now_ms() < deadline) {
        if (!*window) {
            FindMain find = {pid, nullptr};
            EnumWindows(find_main, reinterpret_cast<LPARAM>(&find));
            *window = find.window;
        }
        const std::wstring title = *window ? window_title(*window) : std::wstring();
        if (title.compare(0, prefix.size(), prefix) == 0) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(*window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
            return bench_now_ms();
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
    *started = bench_now_ms();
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

// Process start to the first paint of `file` in a new Velisk.exe, in ms, or
// -1 when it could not be started or did not show the file in time.
double time_process_open(const std::wstring& exe, const std::wstring& file)
{
    Viewer viewer;
    double started = 0;
    if (!start_viewer(exe, file, &viewer, &started))
        return -1.0;
    const double shown = wait_shown(viewer.process.dwProcessId, &viewer.window, name_of(file), started + kOpenTimeoutMs);
    stop_viewer(&viewer);
    return shown < 0 ? -1.0 : shown - started;
}

struct OpenRounds {
    std::vector<double> bare, process, load, smoothed;
    std::vector<double> process_ratio, load_ratio, smoothed_ratio;  // per round, against that round's bare decode
};

void bench_open(const std::wstring& exe, const wchar_t* label, const std::wstring& file,
                bool (*decode)(const std::wstring&), bool smooth_mode)
{
    // One of each first (file cache, code pages), then the three sides in
    // turn, round by round: a machine busy with other work slows all sides
    // of a round alike, which the per-round ratios cancel.
    if (!decode(file)) {
        wprintf(L"%-10ls the bare decode failed\n", label);
        return;
    }
    if (time_process_open(exe, file) < 0) {
        wprintf(L"%-10ls Velisk.exe did not show the file within %lu s\n", label,
                static_cast<unsigned long>(kOpenTimeoutMs / 1000));
        return;
    }
    bench_viewer_probe_run(file, 0, false, kOpenTimeoutMs);
    OpenRounds r;
    for (int round = 0; round < kRounds; ++round) {
        const double t0 = bench_now_ms();
        if (!decode(file))
            return;
        const double bare = bench_now_ms() - t0;
        const double process = time_process_open(exe, file);
        const ViewerProbeResult probe = bench_viewer_probe_run(file, 0, smooth_mode, kOpenTimeoutMs);
        if (process < 0 || probe.load_ms.empty()) {
            wprintf(L"%-10ls round %d: the viewer did not show the file\n", label, round + 1);
            return;
        }
        r.bare.push_back(bare);
        r.process.push_back(process);
        r.process_ratio.push_back(100.0 * process / bare);
        r.load.push_back(probe.load_ms[0]);
        r.load_ratio.push_back(100.0 * (probe.load_ms[0] - bare) / bare);
        if (probe.smoothed_ms >= 0) {
            r.smoothed.push_back(probe.smoothed_ms);
            r.smoothed_ratio.push_back(100.0 * (probe.smoothed_ms - bare) / bare);
        }
    }
    wprintf(L"%-10ls bare decode                    %ls ms\n", label, median_range(r.bare, L"%.0f").c_str());
    wprintf(L"%-10ls process start to first paint   %ls ms = %ls %% of the bare decode\n", L"",
            median_range(r.process, L"%.0f").c_str(), median_range(r.process_ratio, L"%.0f").c_str());
    wprintf(L"%-10ls viewer load to first paint     %ls ms = %ls %% over the bare decode\n", L"",
            median_range(r.load, L"%.0f").c_str(), median_range(r.load_ratio, L"%+.0f").c_str());
    if (smooth_mode) {
        if (r.smoothed.size() == r.load.size())
            wprintf(L"%-10ls viewer load to smoothed frame  %ls ms = %ls %% over the bare decode\n", L"",
                    median_range(r.smoothed, L"%.0f").c_str(), median_range(r.smoothed_ratio, L"%+.0f").c_str());
        else
            wprintf(L"%-10ls the smoothed frame came in %zu of %zu rounds\n", L"", r.smoothed.size(), r.load.size());
    }
    fflush(stdout);
}

// Memory of showing `file`, each figure from a fresh copy of this program:
// the peak of the decoder chain's load alone, and in a viewer the peak until
// the image is shown at fit zoom (in the smooth mode: until the smoothed
// frame is) and the working set while it is shown; all beyond the state
// before, in MB and as a multiple of the 32-bit bitmap.
void bench_shown_memory(const wchar_t* label, const std::wstring& file, bool smooth_mode)
{
    const double bitmap = 4.0 * kWidth * kHeight, mb = 1048576.0;
    unsigned long long before_ws = 0, before_pb = 0, peak_ws = 0, peak_pb = 0, ws = 0, pb = 0;
    int ok = 0;
    const std::string load = bench_run_self(L"--load-memory \"" + file + L"\"");
    if (std::sscanf(load.c_str(), "%d %llu %llu %llu %llu", &ok, &before_ws, &before_pb, &peak_ws, &peak_pb) != 5 ||
        !ok) {
        wprintf(L"%-10ls memory: the load failed\n", label);
        return;
    }
    const double load_ws = static_cast<double>(peak_ws - before_ws), load_pb = static_cast<double>(peak_pb - before_pb);
    const std::string shown =
        bench_run_self(L"--shown-memory \"" + file + L"\" " + (smooth_mode ? L"1" : L"0"));
    if (std::sscanf(shown.c_str(), "%d %llu %llu %llu %llu %llu %llu", &ok, &before_ws, &before_pb, &peak_ws, &peak_pb,
                    &ws, &pb) != 7 ||
        !ok) {
        wprintf(L"%-10ls memory: the viewer did not show the file\n", label);
        return;
    }
    wprintf(L"%-10ls memory (MB, x bitmap)          loading: peak WS %.0f (%.2f), PB %.0f (%.2f); "
            L"until shown: peak WS %.0f (%.2f), PB %.0f (%.2f); while shown: WS %.0f (%.2f), PB %.0f (%.2f)\n",
            label, load_ws / mb, load_ws / bitmap, load_pb / mb, load_pb / bitmap,
            (peak_ws - before_ws) / mb, (peak_ws - before_ws) / bitmap, (peak_pb - before_pb) / mb,
            (peak_pb - before_pb) / bitmap, (ws - before_ws) / mb, (ws - before_ws) / bitmap,
            (pb - before_pb) / mb, (pb - before_pb) / bitmap);
    fflush(stdout);
}

// Children of bench_shown_memory: "ok before-WS before-PB peak-WS peak-PB
// [WS PB]" on standard output.
int run_load_memory_child(const std::wstring& file)
{
    const BenchMemory before = bench_memory_now();
    DecodeLoaded loaded;
    bool ok = decode_run_chain(file.c_str(), &loaded);
    if (ok) {
        // Make the pixels real: GDI+ may decode only when they are asked for.
        Gdiplus::BitmapData data = {};
        UINT w = 0, h = 0;
        Gdiplus::PixelFormat format = 0;
        Gdiplus::DllExports::GdipGetImageWidth(loaded.image, &w);
        Gdiplus::DllExports::GdipGetImageHeight(loaded.image, &h);
        Gdiplus::DllExports::GdipGetImagePixelFormat(loaded.image, &format);
        const Gdiplus::Rect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
        auto* bitmap = static_cast<Gdiplus::GpBitmap*>(loaded.image);
        if (Gdiplus::DllExports::GdipBitmapLockBits(bitmap, &all, Gdiplus::ImageLockModeRead, format, &data) ==
            Gdiplus::Ok)
            Gdiplus::DllExports::GdipBitmapUnlockBits(bitmap, &data);
    }
    const BenchMemory after = bench_memory_now();
    if (ok)
        decode_loaded_free(&loaded);
    printf("%d %llu %llu %llu %llu\n", ok ? 1 : 0, static_cast<unsigned long long>(before.working_set),
           static_cast<unsigned long long>(before.private_bytes),
           static_cast<unsigned long long>(after.peak_working_set),
           static_cast<unsigned long long>(after.peak_private_bytes));
    return ok ? 0 : 1;
}

int run_shown_memory_child(const std::wstring& file, bool smooth_mode)
{
    const BenchMemory before = bench_memory_now();
    const ViewerProbeResult probe = bench_viewer_probe_run(file, 0, smooth_mode, kOpenTimeoutMs);
    const bool ok = !probe.load_ms.empty() && (!smooth_mode || probe.smoothed_ms >= 0);
    printf("%d %llu %llu %llu %llu %llu %llu\n", ok ? 1 : 0, static_cast<unsigned long long>(before.working_set),
           static_cast<unsigned long long>(before.private_bytes),
           static_cast<unsigned long long>(probe.peak_working_set),
           static_cast<unsigned long long>(probe.peak_private_bytes),
           static_cast<unsigned long long>(probe.working_set), static_cast<unsigned long long>(probe.private_bytes));
    return ok ? 0 : 1;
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
        const double t0 = bench_now_ms();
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

struct OpenFile {
    const wchar_t* label;
    std::wstring path;
    bool (*decode)(const std::wstring&);
};

int run_all(const std::wstring& exe, std::wstring work, std::wstring photos)
{
    if (work.empty()) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        work = std::wstring(temp) + L"velisk-bench";
    }
    if (work.back() != L'\\')
        work += L'\\';
    CreateDirectoryW(work.c_str(), nullptr);
    const std::wstring steps = work + L"steps\\";
    CreateDirectoryW(steps.c_str(), nullptr);

    wprintf(L"24-megapixel test files in %ls\n", work.c_str());
    const std::wstring jpeg = work + L"bench24.jpg", png = work + L"bench24.png",
                       opaque_png = work + L"bench24-opaque.png", webp = work + L"bench24.webp";
    bool made = true;
    if (!exists(jpeg) || !exists(png) || !exists(opaque_png) || !exists(webp)) {
        const std::vector<uint8_t> picture = make_picture(1);
        made = save_jpeg(picture, jpeg) && save_png(picture, png, true) && save_png(picture, opaque_png, false) &&
               save_webp(picture, webp);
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
        return 1;
    }
    std::vector<OpenFile> files;
    if (!photos.empty()) {
        if (photos.back() != L'\\')
            photos += L'\\';
        wprintf(L"photograph-like files in %ls\n", photos.c_str());
        files.push_back({L"photo JPEG", photos + L"photo.jpg", decode_wic});
        files.push_back({L"photo PNG", photos + L"photo-8.png", decode_png});
        files.push_back({L"photo WebP", photos + L"photo.webp", decode_webp});
    }
    files.push_back({L"grad JPEG", jpeg, decode_wic});
    files.push_back({L"grad PNG-a", png, decode_png});
    files.push_back({L"grad PNG", opaque_png, decode_png});
    files.push_back({L"grad WebP", webp, decode_webp});

    bench_empty_start(exe);
    DWORD users_mode = 0;
    const bool had_mode = read_resample_mode(&users_mode);
    for (DWORD mode : {0ul, 2ul}) {
        write_resample_mode(mode);
        wprintf(L"\n-- DisplayResampleMode %lu (%ls); %d alternated rounds, median [range]\n", mode,
                mode == 0 ? L"the default: high quality at once" : L"show quickly, then smooth", kRounds);
        for (const OpenFile& file : files)
            bench_open(exe, file.label, file.path, file.decode, mode == 2);
        for (const OpenFile& file : files)
            bench_shown_memory(file.label, file.path, mode == 2);
        bench_steps(exe, step_files);
    }
    if (had_mode)
        write_resample_mode(users_mode);
    else
        forget_resample_mode();
    return 0;
}


}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        wprintf(L"usage: bench_viewer <Velisk.exe> [work folder] [photo folder]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    int result = 0;
    if (argc == 3 && wcscmp(argv[1], L"--load-memory") == 0)
        result = run_load_memory_child(argv[2]);
    else if (argc == 4 && wcscmp(argv[1], L"--shown-memory") == 0)
        result = run_shown_memory_child(argv[2], wcscmp(argv[3], L"1") == 0);
    else
        result = run_all(argv[1], argc > 2 ? argv[2] : std::wstring(), argc > 3 ? argv[3] : std::wstring());
    Gdiplus::GdiplusShutdown(token);
    CoUninitialize();
    return result;
}
