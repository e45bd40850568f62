// The keyword scan: after the browser listed a folder or an album, one
// background thread reads the keywords stored in the listed files (XMP
// dc:subject of JPEGs, otherwise the shell's keywords property) and adds
// them to the catalog as tags. Files unchanged since their last scan cost
// one attribute query; keywords the user removed never come back.
#pragma once
#include <windows.h>
#include <propsys.h>

#include <cstdint>

enum : UINT { CATALOG_MSG_SCAN_DONE = 0x821C };
// wParam bits of CATALOG_MSG_SCAN_DONE; lParam is the number of files
// counted under CATALOG_SCAN_UNREADABLE.
enum : uint32_t {
    CATALOG_SCAN_UNREADABLE = 1,  // a file could not be read or had a keyword that was too long
    CATALOG_SCAN_NO_MEMORY = 2,   // a catalog update failed
    CATALOG_SCAN_NOT_SAVED = 4,   // the catalog could not be saved
};

// One run: the window told at the end and copies of the paths. Owned and
// freed by the thread.
struct CatalogScanJob {
    HWND window;
    wchar_t** paths;
    uint32_t count;
};

DWORD WINAPI catalog_xmp_scan_thread(void* job);
// Stops a previous scan, then starts one over copies of the paths; the
// caller opened the catalog. False when nothing could be started.
bool catalog_start_scan(HWND window, const wchar_t* const* paths, uint32_t count);
// 1 while a scan thread exists and has not ended.
int catalog_scan_running(void);
// (catalog.h) catalog_stop_scan: asks the scan to end after the file in
// progress and waits for it without a time limit.

// The shell's property store of a file. Windows answers through
// SHGetPropertyStoreFromParsingName; Wine answers E_NOTIMPL, so tests give a
// store of their own. Null restores the shell's.
using CatalogOpenPropertyStore = HRESULT (*)(const wchar_t* path, IPropertyStore** store);
void catalog_use_property_store_for_test(CatalogOpenPropertyStore open);
// The keywords property (System.Keywords).
extern const PROPERTYKEY kCatalogKeywordsKey;
