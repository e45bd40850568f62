// The print layout in the settings store: the REG_BINARY value "Layout"
// under Software\Marnoth\Velisk\Print (also in portable mode).
#pragma once

#include "print/print_layout.h"

// Defaults, then the stored value when it is REG_BINARY, exactly 1216 bytes
// and valid (print_layout_from_bytes). Always leaves a usable layout.
void print_layout_load(PrintLayout* out);

// Writes the layout (version 2); true on success.
bool print_layout_save(const PrintLayout& layout);
