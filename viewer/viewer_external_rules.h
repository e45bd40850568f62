// Decisions about handing the shown image to other programs that need no
// window: the GIMP search order, the transfer file's name, which program
// values count at all, and when a file name may not be handed over.
//
//   size_t count = 0;
//   const GimpSearchStep* steps = viewer_gimp_search_steps(&count);
//   for (size_t i = 0; i < count; ++i) { ...read the candidate, check it... }
#pragma once
#include <cstddef>
#include <cstdint>

enum GimpSearchKind {
    GIMP_SEARCH_SETTING = 0,  // the GimpProgram setting, environment variables expanded
    GIMP_SEARCH_APP_PATH,     // default value of App Paths\<text> under `root` in `view`
    GIMP_SEARCH_FIXED,        // `text` with environment variables expanded
};

enum GimpSearchRoot { GIMP_ROOT_NONE = 0, GIMP_ROOT_CURRENT_USER, GIMP_ROOT_LOCAL_MACHINE };

struct GimpSearchStep {
    int32_t kind;      // GimpSearchKind
    int32_t root;      // GimpSearchRoot (App Paths only)
    int32_t view_32;   // 1: the 32-bit registry view, 0: the 64-bit view (App Paths only)
    const wchar_t* text;  // executable name (App Paths) or path (fixed); null for the setting
};

// The whole search in order: the setting; for gimp-3.exe, gimp-2.10.exe and
// gimp.exe the App Paths key under the current user, the machine (64-bit)
// and the machine (32-bit); then the five fixed install paths.
const GimpSearchStep* viewer_gimp_search_steps(size_t* count);

// "App Paths" key of an executable name below the root:
// "Software\Microsoft\Windows\CurrentVersion\App Paths\<exe>". 0 when it does
// not fit `capacity` units (out empty).
int viewer_gimp_app_paths_key(wchar_t* out, size_t capacity, const wchar_t* exe);

// The transfer file name "<folder>\Velisk-HHHHHHHHLLLLLLLL-<pid>-<counter>.png"
// (the FILETIME halves as eight upper-case hex digits each). 0 (out empty)
// when it would be longer than 32767 characters or does not fit `capacity`.
enum { VIEWER_TRANSFER_NAME_MAX = 32767 };
int viewer_transfer_name(wchar_t* out, size_t capacity, const wchar_t* folder, uint32_t time_high,
                         uint32_t time_low, uint32_t process_id, uint32_t counter);

// 1 when `path` is a full path ("X:\..." or "\\server\share\...") without
// "." or ".." steps. A bare or relative program name would be looked up in
// the current folder, often the image's folder, so it never counts.
int viewer_external_path_is_full(const wchar_t* path);

// 1 when the program's name part ends in ".exe" (any case).
int viewer_external_is_exe(const wchar_t* program);

// 1 when `file` may be handed to `program` as its argument. A program that
// is not an .exe (a batch file) is run through cmd.exe, which expands
// %NAME% even inside the quoted argument, so a file name holding '%' would
// change the script's command line: refused. Null or empty `file`: 1.
int viewer_external_may_pass(const wchar_t* program, const wchar_t* file);
