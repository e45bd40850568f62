// A read-only file stream for GDI+ that asks before every read whether the
// picture is still wanted. A thumbnail worker whose batch was superseded so
// stops decoding a large picture at its next read, instead of running the
// decode to its end while the newly shown folder's items wait behind it.
//
//   ThumbReadGate gate = {still_wanted_not, context, 0};
//   IStream* stream = nullptr;
//   if (SUCCEEDED(thumbcache_open_gated_stream(path, &gate, &stream))) { ... stream->Release(); }
//   if (gate.refused) ...  // a read was refused: what came out is not the picture
#pragma once
#include <windows.h>
#include <objidl.h>

struct ThumbReadGate {
    bool (*cancelled)(void* context);  // null: never
    void* context;
    volatile LONG refused;  // set once a read was refused
};

// Opens the file for reading (all sharing allowed). The gate must outlive
// the stream and everything holding it (a GDI+ image loaded from it).
HRESULT thumbcache_open_gated_stream(const wchar_t* path, ThumbReadGate* gate, IStream** out);
