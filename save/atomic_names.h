// Names of the temporary files that saving writes beside a target before it
// moves them over the target. No Win32: the choice of name is built and
// tested natively too.
//
//   wchar_t temp[FILE_PATH_CAPACITY];
//   if (encode_temp_name_for_target(L"C:\\Bilder\\a.png", GetCurrentProcessId(), GetTickCount(), 0, temp))
//       ...temp is L"C:\\Bilder\\a.png.velisk-1234-5678-0.tmp"...
//
// Both '\\' and '/' separate folders, as Windows accepts both: a temporary
// file always lands in the target's own folder, so the final move is a
// rename on one volume.
#pragma once
#include <cstddef>

#include "core/file_path.h"

// Out buffers of the functions below hold FILE_PATH_CAPACITY units.
enum {
    // Longest target encode_atomic_write accepts.
    ENCODE_ATOMIC_TARGET_MAX = 32650,
    // Longest folder part (with its separator) encode_create_temp_beside accepts.
    ENCODE_TEMP_FOLDER_MAX = 32500,
    // Longest temporary suffix: ".velisk-4294967295-4294967295-99.tmp".
    ENCODE_TEMP_SUFFIX_MAX = 36,
    // Longest name of one path component that Windows file systems keep.
    ENCODE_NAME_COMPONENT_MAX = 255,
    // MAX_PATH: a path of this many units or more opens only in the "\\?\"
    // form (or where the system has long paths enabled).
    ENCODE_SHORT_PATH_LIMIT = 260,
    // Creation tries of encode_atomic_write and of encode_create_temp_beside.
    ENCODE_ATOMIC_TRIES = 100,
    ENCODE_TEMP_BESIDE_TRIES = 32,
};

// Length of the folder part of target: everything up to and including its
// last '\\' or '/'; 0 when it has none (the current directory).
std::size_t encode_temp_folder_length(const wchar_t* target);

// true when the target plus the longest suffix would reach
// ENCODE_SHORT_PATH_LIMIT units, or its name plus that suffix would pass 255
// units, so that encode_atomic_write must use the short name beside it: a
// target that opens then gets a temporary that opens too, whenever its folder
// leaves room for the suffix. The decision rests on lengths alone, never on
// what a failed creation reports (Wine answers an overlong name with "file
// not found").
bool encode_temp_name_is_short(const wchar_t* target);

// encode_create_temp_beside's name: the folder part of target followed by
// ".velisk-<process_id>-<tick>-<try_number>.tmp". false (out unchanged) when
// target is null or its folder part is longer than ENCODE_TEMP_FOLDER_MAX.
bool encode_temp_name_beside(const wchar_t* target, unsigned long process_id, unsigned long tick,
                             unsigned try_number, wchar_t* out);

// encode_atomic_write's name: target followed by
// ".velisk-<process_id>-<tick>-<try_number>.tmp", or the short name beside it
// when encode_temp_name_is_short. false (out unchanged) when target is null
// or longer than ENCODE_ATOMIC_TARGET_MAX.
bool encode_temp_name_for_target(const wchar_t* target, unsigned long process_id, unsigned long tick,
                                 unsigned try_number, wchar_t* out);

// The "\\?\" form of a full path (as GetFullPathNameW gives it) for the file
// calls, which refuse a longer path otherwise (plain text, not C escapes):
// C:\x gives \\?\C:\x, \\server\share\x gives \\?\UNC\server\share\x, and a
// path already in the \\?\ or \\.\ form is copied. false (out unchanged) for
// a relative path or when the result would not fit FILE_PATH_CAPACITY units.
bool encode_long_path_form(const wchar_t* full_path, wchar_t* out);
