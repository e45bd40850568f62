// Tamsel's start-up work that runs in every process mode (the processor
// count, which the encoders size their thread pools from, in the viewer too;
// Tamsel's language and its runtime texts), and the language switch.
//
//   tamsel_startup(tamsel_text_slots());   // once, before COM and GDI+
//   SetWindowTextW(button, tamsel_slot(0)); // "Öffnen…" in German
//   tamsel_set_language(tamsel_toggle_target(tamsel_language_index()));
//
// Everything here belongs to the user-interface thread, except
// tamsel_decimal_separator, which any thread may read.
#pragma once
#include <windows.h>

#include <cstdint>

#include "tamsel/tamsel_languages.h"

// Called once by the process entry before COM and GDI+ start. `slots` is an
// array of TAMSEL_SLOT_COUNT pointers to buffers of TAMSEL_SLOT_CHARS wide
// characters that live as long as the process.
void tamsel_startup(wchar_t** slots);

int tamsel_cpu_count(void);      // 1..64
uint64_t tamsel_cpu_mask(void);  // the process affinity mask found at start
// The CPU box's choice; 0 = automatic (the start value).
extern uint32_t g_tamsel_cpu_choice;
// The module of the program (resources of Tamsel's dialogs).
HMODULE tamsel_module(void);

// Current language index, 0..TAMSEL_LANGUAGE_COUNT - 1.
int tamsel_language_index(void);
// 1 exactly when the language is German (index 0).
int tamsel_is_german(void);
// Text T`t` (0..31) of the current language; "" for another `t`.
const wchar_t* tamsel_text(int t);
// Runtime slot `slot` (0..31); "" for another slot or before the start.
const wchar_t* tamsel_slot(int slot);
// "," or "." as the current language writes decimals.
wchar_t tamsel_decimal_separator(void);

// Rebuilds the slots from the current language.
void tamsel_build_strings(void);

// Writes slot 30, the PNG level label, for `lossless` and remembers the state
// for later rebuilds.
void tamsel_png_level_label(int lossless);

// Reads the current language's decimal separator from the system's locale
// data (`LOCALE_SDECIMAL`): "," for a comma, "." for anything else or a
// failure.
void tamsel_update_decimal_separator(void);

// Switches to language `index`; an index outside the table is ignored.
// Stores the code as `Language` in the Tamsel key, rebuilds the slots and the
// separator, re-labels the controls below and posts TAMSEL_MSG_RELABEL to
// Tamsel's main window.
void tamsel_set_language(int index);

// Tamsel's main window re-labels itself on this private message.
enum { TAMSEL_MSG_RELABEL = 0x8002 };

// Controls of the main window that a language switch re-labels directly:
// the format group (caption T31), the about button (T26) and the DE|EN
// toggle (repainted). Each is null until its creator records it.
extern HWND g_tamsel_format_group;
extern HWND g_tamsel_about_button;
extern HWND g_tamsel_language_toggle;

// Fills Tamsel's about dialog: 300 the about text, 301 the language heading,
// button 1 "Close", radio buttons 400..433 checked for the current language,
// the dialog title. Controls the dialog lacks are skipped.
void tamsel_about_init(HWND dialog);

// The about dialog's language radio buttons are this id + language index.
enum { TAMSEL_ABOUT_FIRST_LANGUAGE_ID = 400 };

// The start-failure text (slot 16) in Tamsel's language.
const wchar_t* tamsel_start_failure_text(void);

// Always 1: AVIF encoding is built in.
int app_avif_available(void);
