// The catalog of tags and virtual albums of this process: one Catalog in
// memory (g_catalog, guarded by g_catalog_lock) and the file
// "Velisk.catalog" in the data folder, owned by one process at a time
// through a named mutex. Writers take the lock exclusively and save while
// holding it; a failed save reloads the file and turns the catalog
// read-only until the program ends.
#pragma once
#include <windows.h>

#include <cstdio>

#include "catalog/catalog_store.h"

extern Catalog g_catalog;
extern SRWLOCK g_catalog_lock;

// Opens the catalog once per process; 1 when it is usable (this process owns
// it and the file was valid or absent). Every later call returns the same
// answer without further work.
int catalog_open(void);
// Reads and verifies an open file (binary); 1 when g_catalog was replaced,
// 0 when it is unchanged. The caller holds the exclusive lock or runs before
// other threads reach the catalog.
int catalog_read(FILE* file);
// Writes g_catalog to "<file>.tmp", commits it and moves or replaces it onto
// the catalog (keeping "<file>.bak"); 1 on success. On failure the previous
// catalog file is in place and no temporary file remains. The caller holds
// the exclusive lock.
int catalog_save(void);
// After a failed change: memory returns to the file (or is cleared when the
// file cannot be opened) and the catalog stays unusable until the program
// ends.
void catalog_reload(void);
// 1 while the catalog may change (opened, no failed save since). The caller
// holds the lock: worker threads ask here, never catalog_open.
int catalog_is_usable_locked(void);
// Finds or creates the entry of a file path (stored form); -1 without a
// usable catalog or on failure. Takes the exclusive lock.
int32_t catalog_add_path(const wchar_t* path);
// The error box titled "Tags / Alben".
void catalog_error_box(HWND owner);
// At program exit: clears the catalog under the lock, releases and closes
// the mutex and forgets the once-only answer.
void catalog_shutdown(void);

// A copy of the tag's name (free with free) and its kind; null when the
// index is out of range or a writer holds the lock at this moment (never
// waits: tree labels ask from the UI thread).
wchar_t* catalog_tag_name(uint32_t tag, uint32_t* kind);
// Copies of the paths of every entry carrying the tag, in entry order, "@:"
// turned into the drive of this program (catalog_free_paths); null and
// *count 0 without a usable catalog, when none carries it, or without memory.
wchar_t** catalog_paths_with_tag(uint32_t tag, uint32_t* count);
// How many of the given files' entries carry the tag.
uint32_t catalog_count_selected_with_tag(const wchar_t* const* paths, uint32_t count, uint32_t tag);

// Stops the keyword scan and waits for it.
void catalog_stop_scan(void);
// Moves catalog entries to their new paths after renames (UI thread, scan
// stopped, catalog opened by the caller). A refused change or a failed save
// reloads the catalog and shows the error box.
void catalog_apply_renames(const wchar_t* const* old_paths, const wchar_t* const* new_paths, int count);

// The calls that move the finished file, so that tests can fail them the
// way Windows documents (and Wine shows).
struct CatalogFileCalls {
    void* context;
    // ReplaceFileW(target, replacement, backup, 0); on failure *error :=
    // GetLastError() (1175, 1176 and 1177 among them).
    BOOL (*replace)(void* context, const wchar_t* target, const wchar_t* replacement, const wchar_t* backup,
                    DWORD* error);
    // MoveFileExW
    BOOL (*move)(void* context, const wchar_t* from, const wchar_t* to, DWORD flags);
};
const CatalogFileCalls* catalog_system_file_calls(void);
// Tests only: the calls catalog_save uses (null: the system's).
void catalog_use_file_calls_for_test(const CatalogFileCalls* calls);
