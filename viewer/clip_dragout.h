// Dragging files out to other programs (Explorer, mail programs, editors):
// our own OLE data object and drop source. One heap object carries both
// interfaces - its address is its IDataObject, its address plus one pointer
// its IDropSource - with one interlocked reference count. It offers the
// files as CF_HDROP and the wish to copy as "Preferred DropEffect"; an
// IEnumFORMATETC lists those two formats.
//
//   // LVN_BEGINDRAG of the thumbnail browser, UI thread:
//   clip_dragout_run(browser, paths, count, nullptr);   // nullptr: DoDragDrop
//
// Everything runs on the user-interface thread; the count is interlocked
// because OLE holds and releases the interfaces from its drag loop.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <cstdint>

struct DragOutDataObjectTable;
struct DragOutDropSourceTable;

struct DragOutObject {
    const DragOutDataObjectTable* data_table;      // the object's address is its IDataObject
    const DragOutDropSourceTable* source_table;    // this field's address is its IDropSource
    volatile LONG references;                      // shared by both interfaces; 1 at creation
    HGLOBAL drop_files;                            // the DROPFILES block (movable, owned)
    UINT preferred_effect_format;                  // registered "Preferred DropEffect"
};

// Builds the object for `count` (at least 1) full paths: reference count 1,
// "Preferred DropEffect" registered, the DROPFILES block filled (UTF-16
// names, each terminated, one more 0 at the end). Null, nothing left behind,
// when a path is null, the size overflows or memory runs out.
DragOutObject* clip_dragout_create(const wchar_t* const* paths, uint32_t count);

IDataObject* clip_dragout_data_object(DragOutObject* object);
IDropSource* clip_dragout_drop_source(DragOutObject* object);

// IUnknown and IDataObject give the object, IDropSource the object + one
// pointer, each with one more reference; E_POINTER for a null out,
// E_NOINTERFACE (out cleared) otherwise.
HRESULT clip_dragout_query_interface(DragOutObject* object, REFIID iid, void** out);

// Drops one reference; at zero the DROPFILES block and the object are
// freed. Returns the new count.
ULONG clip_dragout_release(DragOutObject* object);

// Objects and format enumerators alive in the process (tests check that
// every reference was given back).
LONG clip_dragout_live_objects();

// DoDragDrop's shape, so that tests can stand in for the modal drag loop:
// real pointer input drives it, and Wine cannot drop into X programs.
typedef HRESULT (*ClipDoDragDrop)(IDataObject* data, IDropSource* source, DWORD allowed_effects, DWORD* effect);

// The whole drag of the browser's selected files, from `owner`'s
// LVN_BEGINDRAG: OleInitialize (on failure "Drag-and-drop konnte nicht
// initialisiert werden." with the program's name as caption, and false),
// the object, mouse capture released, the drag loop (`do_drag`, or
// DoDragDrop when null) offering copy only, the object released,
// OleUninitialize. False when nothing was dragged (no OLE, no paths, no
// memory); true once the drag loop ran, whatever it answered.
bool clip_dragout_run(HWND owner, const wchar_t* const* paths, uint32_t count, ClipDoDragDrop do_drag);
