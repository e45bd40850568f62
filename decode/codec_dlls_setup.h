// Where the optional codec DLLs are searched, which digests they must have
// and how they are loaded. The product uses its own setup (the executable's
// folder, the digests set at build time, LoadLibraryExW); tests hand in a
// folder of their own, the digests of the DLLs they built and a loader that
// records the flags.
#pragma once

#include <cstdint>

#include <windows.h>

struct CodecDllSetup {
    const wchar_t* folder = nullptr;          // with or without a final '\'; null: the executable's folder
    const char* heic_digests[2] = {};         // per name (plain, packed); 64 lower-case hex characters
    const char* raw_digests[2] = {};          // both accepted for either name
    HMODULE (*load)(const wchar_t* path, DWORD flags) = nullptr;  // null: LoadLibraryExW
    void (*hashing)(const wchar_t* path) = nullptr;  // told before each digest; may be null
};

// Replaces the setup (null: back to the product's own) and forgets both
// codecs and the files they rejected: loaded modules are freed, so the next
// query searches and hashes again. The
// setup's texts must stay valid while it is in use. Not for use while a
// codec call runs.
void decode_codec_dlls_use_setup(const CodecDllSetup* setup);

// SHA-256 (bcrypt) of a whole file that is open for reading, read from its
// start in 64 KiB pieces; exactly `size` bytes must be read. The digest as
// 64 lower-case hexadecimal characters. False on any failure.
bool decode_codec_file_sha256(HANDLE file, uint64_t size, char hex[65]);
