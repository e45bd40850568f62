// Undo and redo: whole snapshots of the viewer's document (the replaced
// image itself, with its size, kind, pages, load time and path) on two
// bounded stacks, g_viewer.undo and g_viewer.redo. Every edit installs its
// result through one of the two replace functions, which take the undo
// step; the commands Undo (1005) and Redo (1043) call edit_undo_redo.
//
//   GpImage* result = ...;                       // a new 32-bit bitmap
//   edit_replace_image(result, w, h, 0, 0);      // owned by the viewer now
//
// User-interface thread only.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

#include "edit/edit_undo_stack.h"

// Pushes a snapshot of image (width x height) with the viewer's other
// current document fields onto the undo stack and empties the redo stack;
// the oldest entry goes when the stack is full. Ownership of image passes
// to the stack on success. False, after the out-of-memory box, when no
// entry could be allocated: then nothing changed and image still belongs
// to the caller.
bool edit_undo_push(Gdiplus::GpImage* image, uint32_t width, uint32_t height);

// 0 undo, 1 redo: swaps the document with the newest entry of the undo
// (redo) stack, which moves to the other stack holding the state it
// replaced. Nothing when that stack is empty.
void edit_undo_redo(int direction);

// Sets stack's limit (outside 1..20 gives 1) and drops oldest entries until
// the stack fits it.
void edit_undo_set_limit(UndoStack* stack, uint32_t limit);

// Disposes the image of entry 0, frees the entry and shifts the rest down.
// Only for a non-empty stack.
void edit_undo_drop_oldest(UndoStack* stack);

// Drops every entry, oldest first.
void edit_undo_clear(UndoStack* stack);

// Before the shown file is renamed or deleted: every undo and redo image
// taken from that file (same path, exact comparison) becomes a detached
// 32-bit copy, since GDI+ keeps the file of a loaded image open. False
// after the error box when one could not be detached; the caller then
// leaves the file alone.
bool edit_undo_release_file(void);

// Every undo image, then every redo image, taken from path (compared exactly,
// or ignoring case) becomes a detached 32-bit copy. False as soon as one
// could not be detached; no message.
bool edit_undo_detach_path(const wchar_t* path, bool ignore_case);

// Installs an edited image of any size with one undo step and fits the
// window to it. new_document makes it an unsaved image (no path, kind,
// pages or load time); unless new_document or own_resolution is set, the
// old image's resolution carries over. Takes ownership of image; null does
// nothing. When the undo step fails the image is disposed and the shown
// one stays.
void edit_replace_image(Gdiplus::GpImage* image, uint32_t width, uint32_t height, int new_document,
                        int own_resolution);

// Installs an edited image of the shown size with one undo step, keeping
// title, zoom and window (automatic correction, drawing). Takes ownership;
// null does nothing.
void edit_replace_image_reset(Gdiplus::GpImage* image);
