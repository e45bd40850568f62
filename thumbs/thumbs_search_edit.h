// The browser's search field: Enter applies the search at once, Esc empties
// the field, and typing applies it after a 200 ms pause (timer 3 of the
// browser window).
//
//   thumbs_search_edit_attach(edit, apply_search, browser_state);        // after creating the field
//   EN_CHANGE:  if (thumbs_search_changed(browser, edit)) apply_search(browser_state);
//   WM_TIMER 3: KillTimer(browser, THUMBS_TIMER_SEARCH); apply_search(browser_state);
#pragma once
#include <windows.h>

#include <cstdint>

enum : UINT_PTR { THUMBS_TIMER_SEARCH = 3 };
enum : UINT { THUMBS_SEARCH_DELAY_MS = 200 };
enum : int { THUMBS_SEARCH_TEXT_MAX = 255 };

typedef void (*ThumbSearchApply)(void* context);

// Subclasses the field: Enter stops the parent's timer 3 and calls
// apply(context) (the field asks for the Enter key and its character is
// swallowed), Esc empties the field. The
// subclass goes with the window. False when it cannot be installed.
bool thumbs_search_edit_attach(HWND edit, ThumbSearchApply apply, void* context);

// After EN_CHANGE: restarts timer 3 on window. True when the search is to
// be applied at once instead: the field is empty or the timer cannot be set.
bool thumbs_search_changed(HWND window, HWND edit);

// The field's text, at most 255 units, into text (256 units).
void thumbs_read_search_text(HWND edit, wchar_t text[THUMBS_SEARCH_TEXT_MAX + 1]);
