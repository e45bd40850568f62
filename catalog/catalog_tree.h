// The catalog in the thumbnail browser: tag and album nodes under the
// tree's two roots (inserted in short batches, so a large catalog never
// stalls the window), and a tag or album opened as a virtual folder.
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/cancel_flag.h"
#include "thumbs/thumbs_scan_rules.h"

// Inserts the next batch of nodes when the browser's two roots exist.
void catalog_tree_fill(void);
// The browser's tree goes: the next tree gets every node again, even when
// its roots come at the addresses of the old ones.
void catalog_tree_forget(void);
// At most 64 nodes and about 7 ms per call, sorted by name under the tags
// root (kind 0) or the album root (kind 1); then the roots show their node
// counts. The next call continues where this one stopped.
void catalog_tree_insert_nodes(void);
// Shows the files of a tag or album in the browser (wait dialog
// "Virtuelles Album öffnen" while their files are looked at).
void catalog_open_album(uint32_t tag);
// "Album aktualisieren": the files are looked at again even when the view
// already holds every path (one may be gone since).
void catalog_refresh_album(uint32_t tag);

// The album collection behind the wait dialog.
struct CatalogAlbumJob {
    CancelFlag cancel;
    wchar_t** paths;     // the tag's paths (catalog_paths_with_tag)
    uint32_t count;
    ScanFile* files;     // out: existing supported files (name, path, write time)
    int32_t file_count;
};
// Keeps each path that names an existing file the browser shows; an
// allocation failure sets the cancel flag.
DWORD catalog_album_collect_task(void* job);
