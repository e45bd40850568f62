// The catalog of tags and albums, as renames see it.
#pragma once

// Opens the catalog once per process; 1 when it is usable.
int catalog_open(void);
// Stops the keyword scan and waits for it.
void catalog_stop_scan(void);
// Moves catalog entries to their new paths after renames.
void catalog_apply_renames(const wchar_t* const* old_paths, const wchar_t* const* new_paths, int count);
