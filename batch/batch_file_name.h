// The system's rule for a file name typed or built by the program (renaming,
// correcting an extension): what Windows would refuse or treat as a device.
#pragma once
#include <cstddef>

// True when `name` (a file name without folder) is 1..255 characters, does
// not end in a blank or '.', holds no character below 32 and none of
// < > : " / \ | ? *, and its part before the first '.' (trailing blanks
// removed) is not a device name: CON, PRN, AUX, NUL, CONIN$, CONOUT$, or
// COM/LPT followed by 1-9 or a superscript 1, 2, 3 (COM0 is allowed).
// Letters are compared ignoring ASCII case. Null answers false.
bool batch_valid_file_name(const wchar_t* name);

// True when the first length characters of stem are a device name: CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, or COM/LPT followed by 1-9 or a superscript 1,
// 2, 3 (ASCII letters in any case).
bool batch_is_device_name(const wchar_t* stem, size_t length);
