// The work behind "output selected images": the first index sheet (mode 0),
// or all images into one multi-page PDF (mode 1, print/pdf_writer.h) or TIFF
// (mode 2, GDI+'s multi-frame encoder with LZW). Pages go into a temporary
// file first and reach the target only through encode_atomic_write with
// replace 0: a failure or cancel leaves no target, an existing target is
// never replaced, and the temporary file is always deleted.
//
// Each image is loaded by decode_load_upright_for_output (decode/decode_load.h).
#pragma once

#include <windows.h>
#include <objidl.h>

#include <cstdint>

#include "print/index_options.h"

// The work function for ui_run_with_progress; argument is the
// IndexPrintOptions. Sets its result (1 = success), done (pages finished)
// and current_index. Returns 0.
DWORD print_pdf_export_thread(void* argument);

// The PDF writer's output callback over an IStream: true when the stream
// took exactly `length` bytes; lengths above 4,294,967,295 fail.
bool print_pdf_stream_write_cb(void* stream, const uint8_t* bytes, uint64_t length);

// The temporary folder of the export, with a trailing backslash, into out
// (32768 units): in portable mode "Temp" below the portable data folder
// (created when missing), else the user's temporary folder. False when it
// cannot be had or its length is outside 1..32687.
bool print_export_temp_folder(wchar_t* out);
