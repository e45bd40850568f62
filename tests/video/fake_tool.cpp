// A stand-in for the user's ffmpeg.exe, ffprobe.exe and ffplay.exe: Debian
// has no Windows builds of them. Copied under those names; the file
// <name>.script beside the copy says what to do, one "key=value" a line:
//   version=TEXT   printed for "-version" ("\n" makes a line break)
//   exit=N         exit code (default 0)
//   bytes=N        N bytes of 'x' on standard output
//   hang=1         never end
//   grandchild=1   first start a copy of itself that never ends and writes
//                  its process id to grandchild.pid beside the copy
// Started with -window_title (as ffplay), it opens a top-level window:
//   ffwindow=late|missing  after 1.5 s, or never (default: at once)
//   ffstderr=TEXT          written to standard error once the window is up
//                          ("\n" and "\r" are line ends)
//   ffquit_ms=N            ends on its own after N ms
//   ffexit=N               exit code of the player (default 0)
// and logs each key ("key VK LPARAM") and right click ("rclick LPARAM").
// As ffprobe ("-show_entries" on the command line):
//   duration=TEXT  printed as the clip's duration
// As ffmpeg grabbing a frame ("-ss S.mmm"), the key "at_S.mmm", else "frame":
//   colour | black | dark   a 196 x 147 bottom-up BMP as ffmpeg writes it
//                           (red, grey 0, grey 5); fail: exit 1; sleep: hang
// Every start appends its command line to <name>.log beside the copy.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::wstring g_base;  // the copy's path without ".exe"

std::string script_value(const char* key)
{
    FILE* f = _wfopen((g_base + L".script").c_str(), L"rb");
    if (!f)
        return "";
    char line[4096];
    std::string value;
    const size_t n = strlen(key);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, key, n) == 0 && line[n] == '=') {
            value = line + n + 1;
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
                value.pop_back();
        }
    }
    fclose(f);
    return value;
}

std::string unescape(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
            decoded += text[i + 1] == 'n' ? '\n' : '\r';
            ++i;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The grandchild's process id goes beside the copy.
std::wstring grandchild_pid_path()
{
    return g_base.substr(0, g_base.find_last_of(L'\\') + 1) + L"grandchild.pid";
}

void log_line(const char* text)
{
    if (FILE* log = _wfopen((g_base + L".log").c_str(), L"ab")) {
        fputs(text, log);
        fclose(log);
    }
}

LRESULT CALLBACK player_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    char line[64];
    switch (message) {
    case WM_KEYDOWN:
        snprintf(line, sizeof line, "key %u %08lx\n", static_cast<unsigned>(wparam), static_cast<unsigned long>(lparam));
        log_line(line);
        return 0;
    case WM_RBUTTONDOWN:
        snprintf(line, sizeof line, "rclick %08lx\n", static_cast<unsigned long>(lparam));
        log_line(line);
        return 0;
    case WM_CLOSE: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

void write_to(HANDLE out, const char* data, size_t size);

int play(const wchar_t* title)
{
    const std::string mode = script_value("ffwindow");
    if (mode == "missing")
        Sleep(INFINITE);
    if (mode == "late")
        Sleep(1500);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = player_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = L"FakePlayer";
    RegisterClassW(&wc);
    CreateWindowW(L"FakePlayer", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 320, 240, nullptr, nullptr,
                  wc.hInstance, nullptr);
    const std::string text = unescape(script_value("ffstderr"));
    write_to(GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size());
    const std::string quit = script_value("ffquit_ms");
    if (!quit.empty())
        SetTimer(nullptr, 0, strtoul(quit.c_str(), nullptr, 10), nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd)
            break;
        DispatchMessageW(&msg);
    }
    return atoi(script_value("ffexit").c_str());
}

void write_all(const char* data, size_t size) { write_to(GetStdHandle(STD_OUTPUT_HANDLE), data, size); }

// One frame as ffmpeg's BMP encoder writes it: bottom-up rows, BI_RGB.
void write_frame(const std::string& kind)
{
    const uint32_t width = 196, height = 147, pixels = 4 * width * height;
    std::string bmp(54 + pixels, '\0');
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<char>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, 54 + pixels);
    put(10, 54);
    put(14, 40);
    put(18, width);
    put(22, height);
    bmp[26] = 1;
    bmp[28] = 32;
    put(34, pixels);
    for (uint32_t i = 0; i < width * height; ++i) {
        char* p = &bmp[54 + 4 * i];
        if (kind == "colour")
            p[2] = static_cast<char>(200);
        else if (kind == "dark")
            p[0] = p[1] = p[2] = 5;
    }
    write_all(bmp.data(), bmp.size());
}

void write_to(HANDLE out, const char* data, size_t size)
{
    while (size > 0) {
        DWORD wrote = 0;
        if (!WriteFile(out, data, size > 65536 ? 65536 : static_cast<DWORD>(size), &wrote, nullptr) || wrote == 0)
            return;
        data += wrote;
        size -= wrote;
    }
}

}  // namespace

int main()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    g_base = self;
    g_base.resize(g_base.size() - 4);
    const wchar_t* command = GetCommandLineW();
    {
        std::string line(WideCharToMultiByte(CP_UTF8, 0, command, -1, nullptr, 0, nullptr, nullptr), '\0');
        WideCharToMultiByte(CP_UTF8, 0, command, -1, line.data(), static_cast<int>(line.size()), nullptr, nullptr);
        line.back() = '\n';
        log_line(line.c_str());
    }
    if (wcsstr(command, L"--grandchild")) {
        if (FILE* pid = _wfopen(grandchild_pid_path().c_str(), L"wb")) {
            fprintf(pid, "%lu", GetCurrentProcessId());
            fclose(pid);
        }
        Sleep(INFINITE);
    }
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(command, &argc);
    for (int i = 1; argv && i + 1 < argc; ++i)
        if (wcscmp(argv[i], L"-window_title") == 0)
            return play(argv[i + 1]);
    if (script_value("grandchild") == "1") {
        std::wstring line = L"\"" + std::wstring(self) + L"\" --grandchild";
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            // Go on only once the grandchild runs, so a run that ends this
            // process always has a grandchild to end too, however slowly a
            // loaded machine starts processes.
            for (int i = 0; i < 200 && GetFileAttributesW(grandchild_pid_path().c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
                Sleep(50);
        }
    }
    if (wcsstr(command, L"-version")) {
        std::string text = script_value("version"), decoded;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
                decoded += '\n';
                ++i;
            } else {
                decoded += text[i];
            }
        }
        write_all(decoded.data(), decoded.size());
    }
    if (wcsstr(command, L"-show_entries")) {
        const std::string duration = unescape(script_value("duration"));
        write_all(duration.data(), duration.size());
    }
    if (const wchar_t* seek = wcsstr(command, L"-ss ")) {
        char at[64] = "at_";
        for (size_t i = 0; i < 40 && seek[4 + i] && seek[4 + i] != L' '; ++i)
            at[3 + i] = static_cast<char>(seek[4 + i]), at[4 + i] = 0;
        std::string kind = script_value(at);
        if (kind.empty())
            kind = script_value("frame");
        if (kind == "sleep")
            Sleep(INFINITE);
        if (kind == "fail")
            return 1;
        write_frame(kind);
    }
    const std::string bytes = script_value("bytes");
    if (!bytes.empty()) {
        const std::string data(strtoul(bytes.c_str(), nullptr, 10), 'x');
        write_all(data.data(), data.size());
    }
    if (script_value("hang") == "1")
        Sleep(INFINITE);
    return atoi(script_value("exit").c_str());
}
