// Tamsel's start-up work that runs in every process mode: the processor count
// (encoders size their thread pools from it, in the viewer too) and Tamsel's
// interface language.
#pragma once
#include <cstdint>

enum { TAMSEL_SLOT_COUNT = 32, TAMSEL_SLOT_CHARS = 512 };

// Called once by the process entry before COM and GDI+ start. `slots` is an
// array of TAMSEL_SLOT_COUNT pointers to buffers of TAMSEL_SLOT_CHARS wide
// characters, or null.
void tamsel_startup(wchar_t** slots);

int tamsel_cpu_count(void);
uint64_t tamsel_cpu_mask(void);

// 1 when Tamsel speaks German.
int tamsel_is_german(void);

// "Das Programm konnte nicht gestartet werden." in Tamsel's language.
const wchar_t* tamsel_start_failure_text(void);

// Always 1: AVIF encoding is built in.
int app_avif_available(void);
