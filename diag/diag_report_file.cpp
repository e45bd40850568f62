// Files of the diagnostics: where the log / report goes, and writing to it.
#include <windows.h>

#include <cstdarg>
#include <cwchar>

#include "core/file_io.h"
#include "diag/diag_internal.h"
#include "diag/diag_win.h"

namespace {

// Subfolder used beside the program; it starts with a backslash because create_in appends it
// straight after a folder whose trailing backslash has been cut.
const wchar_t kProgramSubfolder[] = L"\\CrashReports";
// Subfolder under the temporary folder, used only when no file could be created beside the
// program.
const wchar_t kTempSubfolder[] = L"\\Velisk-CrashReports";

// WriteFile takes a DWORD count, so at most 0x40000000 bytes go per call; 3 GiB, for example, goes
// out as three calls. A failed call or one that wrote nothing ends the loop, and the rest of the
// bytes is dropped rather than retried forever.
void write_bytes(HANDLE file, const char* bytes, size_t size)
{
    while (size) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0)
            return;
        bytes += written;
        size -= written;
    }
}

// Sink callback whose context is the raw file handle itself.
void write_to_handle(void* context, const char* bytes, size_t size)
{
    write_bytes(static_cast<HANDLE>(context), bytes, size);
}

// Sink callback whose context is a DiagLog. After diag_log_close has set the file to
// INVALID_HANDLE_VALUE, output is swallowed, so a sink that outlives the close never writes to a
// stale handle.
void write_to_log(void* context, const char* bytes, size_t size)
{
    const DiagLog* log = static_cast<const DiagLog*>(context);
    if (log->file != INVALID_HANDLE_VALUE)
        write_bytes(log->file, bytes, size);
}

// <folder[0..folder_length)><subfolder>\<name>, creating the subfolder when
// missing; the file is created only when it does not exist yet.
HANDLE create_in(const wchar_t* folder, size_t folder_length, const wchar_t* subfolder, const wchar_t* name,
                 wchar_t* out_path)
{
    const size_t sub_length = wcslen(subfolder);
    const size_t name_length = wcslen(name);
    // Room is needed for folder, subfolder, the joining backslash, the name and the NUL; the >=
    // keeps one unit for the NUL.
    if (folder_length + sub_length + 1 + name_length >= DIAG_PATH_UNITS)
        return INVALID_HANDLE_VALUE;
    wmemcpy(out_path, folder, folder_length);
    wmemcpy(out_path + folder_length, subfolder, sub_length);
    // Ends the string after the subfolder for CreateDirectoryW, then overwrites that NUL with the
    // separator before the name goes in.
    out_path[folder_length + sub_length] = L'\0';
    CreateDirectoryW(out_path, nullptr);  // an existing folder is fine; other errors show at CreateFileW
    out_path[folder_length + sub_length] = L'\\';
    wmemcpy(out_path + folder_length + sub_length + 1, name, name_length + 1);
    // CREATE_NEW fails when the file already exists, so an earlier report is never overwritten;
    // the time and PID in the name keep names apart.
    return CreateFileW(out_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The program folder from the block's path, checked: the path came from
// another process and decides where a file is created.
HANDLE create_beside_program(const DiagBlock* block, const wchar_t* name, wchar_t* folder, wchar_t* out_path)
{
    // The folder buffer starts as a copy of the program path and is cut down in place.
    diag_copy_path(block->program_path, diag_u16(folder), DIAG_PATH_UNITS);
    const long folder_length = diag_program_folder_length(diag_u16(folder), DIAG_PATH_UNITS);
    if (folder_length < 0)
        return INVALID_HANDLE_VALUE;
    // Example: "C:\app\x.exe" gives folder_length 6; index 7 becomes NUL, leaving "C:\app\" for
    // the check, while create_in gets 6 units and appends "\CrashReports".
    folder[folder_length + 1] = L'\0';  // with its backslash, so "C:\" is checked as a folder
    if (!diag_folder_is_usable(folder))
        return INVALID_HANDLE_VALUE;
    return create_in(folder, static_cast<size_t>(folder_length), kProgramSubfolder, name, out_path);
}

HANDLE create_in_temp(const wchar_t* name, wchar_t* folder, wchar_t* out_path)
{
    // GetTempPathW returns 0 on failure, and a value above the limit here is refused along with
    // anything longer than DIAG_FOLDER_MAX_UNITS.
    DWORD length = GetTempPathW(DIAG_PATH_UNITS, folder);
    if (length == 0 || length > DIAG_FOLDER_MAX_UNITS)
        return INVALID_HANDLE_VALUE;
    // The trailing backslash is dropped so it does not double up with the subfolder's leading one.
    // Unlike the program folder, this path comes from this process and is not checked.
    if (folder[length - 1] == L'\\')
        --length;
    return create_in(folder, length, kTempSubfolder, name, out_path);
}

}  // namespace

DiagSink diag_log_sink(DiagLog* log) { return DiagSink{write_to_log, log}; }

void diag_log_write(HANDLE file, const char* text) { write_bytes(file, text, strlen(text)); }

// No unit limit is given (the largest size_t), so the text runs to its terminator.
void diag_log_write_wide(HANDLE file, const wchar_t* text)
{
    const DiagSink sink = {write_to_handle, file};
    diag_sink_wide(&sink, diag_u16(text), static_cast<size_t>(-1));
}

void diag_log_printf(HANDLE file, const char* format, ...)
{
    const DiagSink sink = {write_to_handle, file};
    va_list args;
    va_start(args, format);
    diag_sink_vprintf(&sink, format, args);
    va_end(args);
}

void diag_log_flush(DiagLog* log)
{
    if (log->file != INVALID_HANDLE_VALUE)
        FlushFileBuffers(log->file);
}

// Resetting the handle makes a second close harmless and makes write_to_log drop later writes.
void diag_log_close(DiagLog* log)
{
    if (log->file == INVALID_HANDLE_VALUE)
        return;
    FlushFileBuffers(log->file);
    CloseHandle(log->file);
    log->file = INVALID_HANDLE_VALUE;
}

// When the conversion fails, an all-zero time is returned.
DiagUtcTime diag_utc_from_filetime(uint32_t low, uint32_t high)
{
    DiagUtcTime out = {};
    const FILETIME time = {low, high};
    SYSTEMTIME parts;
    if (FileTimeToSystemTime(&time, &parts))
        out = DiagUtcTime{parts.wYear, parts.wMonth, parts.wDay, parts.wHour, parts.wMinute, parts.wSecond,
                          parts.wMilliseconds};
    return out;
}

// Tries beside the program first, then the temporary folder. out_path must hold DIAG_PATH_UNITS
// units, and it is left empty when no file was created. The folder scratch buffer comes from the
// heap.
HANDLE diag_create_report_file(const DiagBlock* block, wchar_t* out_path)
{
    out_path[0] = L'\0';
    HANDLE file = INVALID_HANDLE_VALUE;
    wchar_t* folder = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, DIAG_PATH_UNITS * sizeof(wchar_t)));
    wchar_t name[64];
    const DiagUtcTime start = diag_utc_from_filetime(block->start_time[0], block->start_time[1]);
    // A zero length from the name formatter means the 64-unit buffer was too small, and no file is
    // attempted.
    if (folder && diag_report_file_name(&start, block->process_id, diag_u16(name), 64)) {
        file = create_beside_program(block, name, folder, out_path);
        if (file == INVALID_HANDLE_VALUE)
            file = create_in_temp(name, folder, out_path);
    }
    // create_in fills out_path even when CreateFileW fails, so a stale path must be cleared here.
    if (file == INVALID_HANDLE_VALUE)
        out_path[0] = L'\0';
    if (folder)
        HeapFree(GetProcessHeap(), 0, folder);
    return file;
}

int diag_folder_is_usable(const wchar_t* folder)
{
    // The path has to pass the plain-absolute check before the file system is asked whether it is
    // a folder.
    if (!folder || !diag_path_is_plain_absolute(diag_u16(folder), DIAG_PATH_UNITS))
        return 0;
    return file_is_folder(folder);
}
