// The shape a program path must have before Velisk starts it: a full path
// (drive letter or UNC) whose name ends in ".exe". A bare or relative name
// would be looked up in the current folder, which is often the folder of the
// image being shown, so it never counts.
#pragma once

// 1 when `path` is "X:\..." or "\\server\share\...", its extension (from the
// last '.' of the name part) is ".exe" in any case, and it holds no '/'
// relative step ("\.\" or "\..\"). Null or empty: 0.
int settings_program_path_shape_ok(const wchar_t* path);
