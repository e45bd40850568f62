// A stand-in for the user's ffmpeg.exe, ffprobe.exe and ffplay.exe: Debian
// has no Windows builds of them. Copied under those names; the file
// <name>.script beside the copy says what to do, one "key=value" a line:
//   version=TEXT   printed for "-version" ("\n" makes a line break)
//   exit=N         exit code (default 0)
//   bytes=N        N bytes of 'x' on standard output
//   hang=1         never end
//   grandchild=1   first start a copy of itself that never ends and writes
//                  its process id to grandchild.pid beside the copy
// Every start appends its command line to <name>.log beside the copy.
#include <windows.h>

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

void write_all(const char* data, size_t size)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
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
    if (FILE* log = _wfopen((g_base + L".log").c_str(), L"ab")) {
        fwprintf(log, L"%ls\n", command);
        fclose(log);
    }
    if (wcsstr(command, L"--grandchild")) {
        const std::wstring folder = g_base.substr(0, g_base.find_last_of(L'\\') + 1);
        if (FILE* pid = _wfopen((folder + L"grandchild.pid").c_str(), L"wb")) {
            fprintf(pid, "%lu", GetCurrentProcessId());
            fclose(pid);
        }
        Sleep(INFINITE);
    }
    if (script_value("grandchild") == "1") {
        std::wstring line = L"\"" + std::wstring(self) + L"\" --grandchild";
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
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
    const std::string bytes = script_value("bytes");
    if (!bytes.empty()) {
        const std::string data(strtoul(bytes.c_str(), nullptr, 10), 'x');
        write_all(data.data(), data.size());
    }
    if (script_value("hang") == "1")
        Sleep(INFINITE);
    return atoi(script_value("exit").c_str());
}
