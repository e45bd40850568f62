// Path joining and folder creation for the settings store, standing in for
// the shared file utilities (file_path_join, file_path_combine,
// file_create_dir_tree) until they are part of the tree; same behaviour.
#pragma once
#include <windows.h>

// out := folder, a backslash unless the folder is empty or already ends in
// one, name. 0 (out unchanged) when length(folder) + length(name) + 2 exceeds
// the limit: 32768 for join, 32767 for combine. out holds 32768 units and may
// be the folder's or the name's own buffer.
int settings_path_join(wchar_t* out, const wchar_t* folder, const wchar_t* name);
int settings_path_combine(wchar_t* out, const wchar_t* folder, const wchar_t* name);

// Creates the whole folder path; an existing folder counts as success.
int settings_create_dir_tree(const wchar_t* path);
