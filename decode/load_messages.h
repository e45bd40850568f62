// The texts the viewer's loader shows after a failed load, chosen from the
// path, the load mode and what failed. The texts are the German literals;
// the message-box wrapper translates them.
#pragma once

#include <cstdint>

struct DecodeFailure {
    const wchar_t* path;
    int mode;                // DecodeLoadMode
    int32_t pdf_result;      // HRESULT of the PDF request (mode 2)
    bool heic_rejected;      // the HEIC codec was rejected or both of its file names are present
};

// The message for a failed load. Later rules override earlier ones: the
// HEIC text for a HEIC-group path with a rejected codec, else the WIC text
// for a WIC-group path, else the generic text; the XCF text for ".xcf"; in
// mode 2 the PDF text for the request's result.
const wchar_t* decode_failure_text(const DecodeFailure& failure);

// "Die Bilddatei konnte nicht geladen werden."
extern const wchar_t kDecodeTextGenericFailure[];
