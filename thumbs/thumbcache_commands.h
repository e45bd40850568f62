// The thumbnail browser's cache commands and cache controls: the status
// lines and control states, the delete question, and the root change and
// compaction run behind the wait dialog. UI thread only.
//
//   ThumbCacheControls c = {subfolders_box, in_folder_box, delete_button, compact_button, status_label};
//   thumbcache_status_text(&c, scan_running);           // after every scan, command and toggle
//   thumbcache_command_set_root(browser, instance, folder, box1, box2);
//   thumbcache_command_compact(browser, instance);
//   thumbcache_command_delete(browser);
//
// The browser drops its pending thumbnails first (each command does that
// itself too), and redraws the status and refreshes its view afterwards.
#pragma once
#include <windows.h>

#include <cstddef>

#include "thumbs/thumbcache_rules.h"

// The browser's cache controls; any may be null (missing).
struct ThumbCacheControls {
    HWND subfolders;      // check box "Vorschauen mit Unterordnern speichern"
    HWND in_folder;       // check box "Cache-Datei im Bildordner speichern"
    HWND delete_button;   // "Cache löschen"
    HWND compact_button;  // "Bereinigen"
    HWND status;          // the two status lines
};

// The two status lines in the current language, the second one (if any)
// after a line break. out holds `capacity` units.
void thumbcache_status_format(const ThumbCacheStatusLines* lines, wchar_t* out, size_t capacity);

// Sets the controls from a snapshot of the cache. Does nothing (false)
// while a control is missing, while a folder scan runs, or when the cache's
// lock cannot be had at once.
bool thumbcache_status_text(const ThumbCacheControls* controls, int scan_running);

// The delete command: asks whether to delete the shared cache of the root
// (No is the default); on Yes deletes the file and chooses the cache again,
// and says so when the file could not be deleted. True when it was deleted.
bool thumbcache_command_delete(HWND owner);

// A check-box toggle: the root change of folder (enable = the subfolders
// box, portable = the in-folder box) behind the wait dialog "Thumbnail-Cache
// einrichten". True when the change was made; a change that failed (not
// cancelled) is reported.
bool thumbcache_command_set_root(HWND owner, HINSTANCE instance, const wchar_t* folder, int enable, int portable);

// "Bereinigen": the compaction behind the wait dialog "Cache bereinigen";
// failures are reported as for the root change.
bool thumbcache_command_compact(HWND owner, HINSTANCE instance);
