/*
 * Builds one heap object that serves as both the IDataObject and the IDropSource for dragging
 * files out of the viewer. It offers a CF_HDROP file list and a preferred drop effect of copy.
 * Both interface pointers are addresses inside the same DragOutObject and share one reference
 * count, so a Release through either interface may free it. A separate FormatEnumerator lists the
 * two formats. clip_dragout_run initialises OLE, creates the object, passes both pointers to
 * DoDragDrop or a caller-supplied function, then drops its own reference; g_live_objects counts
 * every object and enumerator still allocated.
 */
#include "viewer/clip_dragout.h"

#include <shlobj.h>

#include <cstring>
#include <cwchar>

#include "core/ui_text.h"
#include "viewer/clip_dragout_rules.h"
#include "viewer/viewer_state.h"

// Method tables laid out as COM expects them: one pointer per slot, in the
// interfaces' declaration order. The object is handed out as
// IDataObject*/IDropSource*, whose calls go through these slots.
struct DragOutDataObjectTable {
    HRESULT(STDMETHODCALLTYPE* query_interface)(IDataObject*, REFIID, void**);
    ULONG(STDMETHODCALLTYPE* add_ref)(IDataObject*);
    ULONG(STDMETHODCALLTYPE* release)(IDataObject*);
    HRESULT(STDMETHODCALLTYPE* get_data)(IDataObject*, FORMATETC*, STGMEDIUM*);
    HRESULT(STDMETHODCALLTYPE* get_data_here)(IDataObject*, FORMATETC*, STGMEDIUM*);
    HRESULT(STDMETHODCALLTYPE* query_get_data)(IDataObject*, FORMATETC*);
    HRESULT(STDMETHODCALLTYPE* get_canonical)(IDataObject*, FORMATETC*, FORMATETC*);
    HRESULT(STDMETHODCALLTYPE* set_data)(IDataObject*, FORMATETC*, STGMEDIUM*, BOOL);
    HRESULT(STDMETHODCALLTYPE* enum_format_etc)(IDataObject*, DWORD, IEnumFORMATETC**);
    HRESULT(STDMETHODCALLTYPE* dadvise)(IDataObject*, FORMATETC*, DWORD, IAdviseSink*, DWORD*);
    HRESULT(STDMETHODCALLTYPE* dunadvise)(IDataObject*, DWORD);
    HRESULT(STDMETHODCALLTYPE* enum_dadvise)(IDataObject*, IEnumSTATDATA**);
};

// Same scheme for IDropSource: IUnknown's three slots, then QueryContinue and GiveFeedback.
struct DragOutDropSourceTable {
    HRESULT(STDMETHODCALLTYPE* query_interface)(IDropSource*, REFIID, void**);
    ULONG(STDMETHODCALLTYPE* add_ref)(IDropSource*);
    ULONG(STDMETHODCALLTYPE* release)(IDropSource*);
    HRESULT(STDMETHODCALLTYPE* query_continue)(IDropSource*, BOOL, DWORD);
    HRESULT(STDMETHODCALLTYPE* give_feedback)(IDropSource*, DWORD);
};

namespace {

struct FormatEnumeratorTable;

// An IEnumFORMATETC whose interface pointer is the struct's own address, so table must stay the
// first field for calls through that pointer to find their slots.
struct FormatEnumerator {
    const FormatEnumeratorTable* table;
    // Count for this enumerator alone; it holds no reference to the data object.
    volatile LONG references;
    ULONG position;  // 0..2
    // Its own copy of the two FORMATETC records, filled at creation.
    FORMATETC formats[2];
};

struct FormatEnumeratorTable {
    HRESULT(STDMETHODCALLTYPE* query_interface)(IEnumFORMATETC*, REFIID, void**);
    ULONG(STDMETHODCALLTYPE* add_ref)(IEnumFORMATETC*);
    ULONG(STDMETHODCALLTYPE* release)(IEnumFORMATETC*);
    HRESULT(STDMETHODCALLTYPE* next)(IEnumFORMATETC*, ULONG, FORMATETC*, ULONG*);
    HRESULT(STDMETHODCALLTYPE* skip)(IEnumFORMATETC*, ULONG);
    HRESULT(STDMETHODCALLTYPE* reset)(IEnumFORMATETC*);
    HRESULT(STDMETHODCALLTYPE* clone)(IEnumFORMATETC*, IEnumFORMATETC**);
};

// CF_HDROP and the preferred-drop-effect format.
constexpr ULONG kFormatCount = 2;
// Objects and enumerators currently allocated. The count rises on each successful creation and
// falls whenever a reference count reaches zero.
volatile LONG g_live_objects = 0;

// The IDataObject pointer handed out is the object's own address, so this cast inverts
// clip_dragout_data_object.
DragOutObject* object_of(IDataObject* data) { return reinterpret_cast<DragOutObject*>(data); }

// The IDropSource pointer is the address of source_table inside the object, so stepping back by
// that field's offset recovers the object.
DragOutObject* object_of(IDropSource* source)
{
    return reinterpret_cast<DragOutObject*>(reinterpret_cast<char*>(source) - offsetof(DragOutObject, source_table));
}

FormatEnumerator* enumerator_of(IEnumFORMATETC* enumerator) { return reinterpret_cast<FormatEnumerator*>(enumerator); }

// ---- IDataObject ---------------------------------------------------------

HRESULT STDMETHODCALLTYPE clip_dataobj_query_interface(IDataObject* self, REFIID iid, void** out)
{
    return clip_dragout_query_interface(object_of(self), iid, out);
}

// Both interfaces increment the same shared count.
ULONG STDMETHODCALLTYPE clip_dataobj_addref(IDataObject* self)
{
    return static_cast<ULONG>(InterlockedIncrement(&object_of(self)->references));
}

ULONG STDMETHODCALLTYPE clip_dataobj_release(IDataObject* self) { return clip_dragout_release(object_of(self)); }

// Accepts only the content aspect, an HGLOBAL medium, lindex -1 and one of the two offered
// formats, with a separate error code for each mismatch. get_data calls this first, so the two
// never disagree.
HRESULT STDMETHODCALLTYPE clip_dataobj_query_get_data(IDataObject* self, FORMATETC* format)
{
    if (!format)
        return E_POINTER;
    if (format->dwAspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!(format->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    if (format->lindex != -1)
        return DV_E_LINDEX;
    if (format->cfFormat == CF_HDROP || format->cfFormat == object_of(self)->preferred_effect_format)
        return S_OK;
    return DV_E_FORMATETC;
}

// A new movable, zeroed block holding `bytes` copied from `source`; null
// when it cannot be made or filled.
HGLOBAL copy_to_new_block(const void* source, SIZE_T bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block)
        return nullptr;
    void* target = GlobalLock(block);
    if (!target) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(target, source, bytes);
    GlobalUnlock(block);
    return block;
}

HRESULT STDMETHODCALLTYPE clip_dataobj_get_data(IDataObject* self, FORMATETC* format, STGMEDIUM* medium)
{
    if (!medium)
        return E_POINTER;
    // Cleared first, so the caller's medium is empty on every error path.
    std::memset(medium, 0, sizeof(*medium));
    const HRESULT query = clip_dataobj_query_get_data(self, format);
    if (query != S_OK)
        return query;
    DragOutObject* object = object_of(self);
    HGLOBAL block = nullptr;
    // Each call hands out a fresh copy of the DROPFILES block. The object keeps its own block,
    // which only clip_dragout_release frees.
    if (format->cfFormat == CF_HDROP) {
        const SIZE_T bytes = GlobalSize(object->drop_files);
        // An empty or unlockable block is reported as STG_E_MEDIUMFULL.
        const void* files = bytes ? GlobalLock(object->drop_files) : nullptr;
        if (!files)
            return STG_E_MEDIUMFULL;
        block = copy_to_new_block(files, bytes);
        GlobalUnlock(object->drop_files);
    } else {
        // The preferred-drop-effect data is a single DWORD saying copy.
        const DWORD effect = DROPEFFECT_COPY;
        block = copy_to_new_block(&effect, sizeof(effect));
    }
    if (!block)
        return STG_E_MEDIUMFULL;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // There is no release object: the receiver owns the new HGLOBAL and frees it when it releases
    // the medium.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE clip_dataobj_get_data_here(IDataObject*, FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

// Reports that the given format is already canonical, with the target device cleared.
HRESULT STDMETHODCALLTYPE clip_dataobj_get_canonical(IDataObject*, FORMATETC* in, FORMATETC* out)
{
    if (!in || !out)
        return E_POINTER;
    *out = *in;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT STDMETHODCALLTYPE clip_dataobj_set_data(IDataObject*, FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE clip_dataobj_enum_format_etc(IDataObject* self, DWORD direction, IEnumFORMATETC** out);

HRESULT STDMETHODCALLTYPE clip_dataobj_dadvise(IDataObject*, FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE clip_dataobj_dunadvise(IDataObject*, DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT STDMETHODCALLTYPE clip_dataobj_enum_dadvise(IDataObject*, IEnumSTATDATA** out)
{
    if (out)
        *out = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

// ---- IDropSource ---------------------------------------------------------

HRESULT STDMETHODCALLTYPE clip_dropsource_query_interface(IDropSource* self, REFIID iid, void** out)
{
    return clip_dragout_query_interface(object_of(self), iid, out);
}

ULONG STDMETHODCALLTYPE clip_dropsource_addref(IDropSource* self)
{
    return static_cast<ULONG>(InterlockedIncrement(&object_of(self)->references));
}

ULONG STDMETHODCALLTYPE clip_dropsource_release(IDropSource* self) { return clip_dragout_release(object_of(self)); }

// Escape cancels, a held left button keeps the drag going, and releasing the button drops.
HRESULT STDMETHODCALLTYPE clip_dropsource_query_continue(IDropSource*, BOOL escape_pressed, DWORD key_state)
{
    if (escape_pressed)
        return DRAGDROP_S_CANCEL;
    if (key_state & MK_LBUTTON)
        return S_OK;
    return DRAGDROP_S_DROP;
}

HRESULT STDMETHODCALLTYPE clip_dropsource_give_feedback(IDropSource*, DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// ---- IEnumFORMATETC ------------------------------------------------------

HRESULT STDMETHODCALLTYPE clip_enum_query_interface(IEnumFORMATETC* self, REFIID iid, void** out);
ULONG STDMETHODCALLTYPE clip_enum_addref(IEnumFORMATETC* self);
ULONG STDMETHODCALLTYPE clip_enum_release(IEnumFORMATETC* self);
HRESULT STDMETHODCALLTYPE clip_enum_next(IEnumFORMATETC* self, ULONG count, FORMATETC* items, ULONG* fetched);
HRESULT STDMETHODCALLTYPE clip_enum_skip(IEnumFORMATETC* self, ULONG count);
HRESULT STDMETHODCALLTYPE clip_enum_reset(IEnumFORMATETC* self);
HRESULT STDMETHODCALLTYPE clip_enum_clone(IEnumFORMATETC* self, IEnumFORMATETC** out);

const DragOutDataObjectTable kDataObjectTable = {
    clip_dataobj_query_interface, clip_dataobj_addref,     clip_dataobj_release,         clip_dataobj_get_data,
    clip_dataobj_get_data_here,   clip_dataobj_query_get_data, clip_dataobj_get_canonical, clip_dataobj_set_data,
    clip_dataobj_enum_format_etc, clip_dataobj_dadvise,    clip_dataobj_dunadvise,       clip_dataobj_enum_dadvise,
};

const DragOutDropSourceTable kDropSourceTable = {
    clip_dropsource_query_interface, clip_dropsource_addref, clip_dropsource_release,
    clip_dropsource_query_continue,  clip_dropsource_give_feedback,
};

const FormatEnumeratorTable kEnumeratorTable = {
    clip_enum_query_interface, clip_enum_addref, clip_enum_release, clip_enum_next,
    clip_enum_skip,            clip_enum_reset,  clip_enum_clone,
};

// Allocates a zeroed block for an enumerator, counted as live only when the allocation succeeds.
FormatEnumerator* new_enumerator()
{
    FormatEnumerator* enumerator = static_cast<FormatEnumerator*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                                                                            sizeof(FormatEnumerator)));
    if (enumerator)
        InterlockedIncrement(&g_live_objects);
    return enumerator;
}

// Only enumeration for reading is supported. The new enumerator starts at position 0 with one
// reference, owned by the caller, and its own copy of the two formats: CF_HDROP first, then the
// preferred drop effect.
HRESULT STDMETHODCALLTYPE clip_dataobj_enum_format_etc(IDataObject* self, DWORD direction, IEnumFORMATETC** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    FormatEnumerator* enumerator = new_enumerator();
    if (!enumerator)
        return E_OUTOFMEMORY;
    enumerator->table = &kEnumeratorTable;
    enumerator->references = 1;
    enumerator->position = 0;
    const CLIPFORMAT formats[kFormatCount] = {CF_HDROP,
                                              static_cast<CLIPFORMAT>(object_of(self)->preferred_effect_format)};
    for (ULONG i = 0; i < kFormatCount; ++i)
        enumerator->formats[i] = {formats[i], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    *out = reinterpret_cast<IEnumFORMATETC*>(enumerator);
    return S_OK;
}

// The enumerator itself answers for both IUnknown and IEnumFORMATETC; the new reference is taken
// before *out is set.
HRESULT STDMETHODCALLTYPE clip_enum_query_interface(IEnumFORMATETC* self, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IEnumFORMATETC))
        return E_NOINTERFACE;
    clip_enum_addref(self);
    *out = self;
    return S_OK;
}

ULONG STDMETHODCALLTYPE clip_enum_addref(IEnumFORMATETC* self)
{
    return static_cast<ULONG>(InterlockedIncrement(&enumerator_of(self)->references));
}

// Frees the block when the last reference goes and lowers the live count.
ULONG STDMETHODCALLTYPE clip_enum_release(IEnumFORMATETC* self)
{
    FormatEnumerator* enumerator = enumerator_of(self);
    const LONG left = InterlockedDecrement(&enumerator->references);
    if (left == 0) {
        HeapFree(GetProcessHeap(), 0, enumerator);
        InterlockedDecrement(&g_live_objects);
    }
    return static_cast<ULONG>(left);
}

// A null fetched is allowed only when exactly one item is requested. Example: at position 1 with
// count 2, one FORMATETC is copied, *fetched becomes 1 and the result is S_FALSE.
HRESULT STDMETHODCALLTYPE clip_enum_next(IEnumFORMATETC* self, ULONG count, FORMATETC* items, ULONG* fetched)
{
    if (!items || (!fetched && count != 1))
        return E_POINTER;
    FormatEnumerator* enumerator = enumerator_of(self);
    ULONG copied = 0;
    while (enumerator->position < kFormatCount && copied < count)
        items[copied++] = enumerator->formats[enumerator->position++];
    if (fetched)
        *fetched = copied;
    return copied == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE clip_enum_skip(IEnumFORMATETC* self, ULONG count)
{
    FormatEnumerator* enumerator = enumerator_of(self);
    // Compared against the remaining entries so position + count cannot overflow. Skipping too far
    // stops at the end and returns S_FALSE.
    if (count > kFormatCount - enumerator->position) {
        enumerator->position = kFormatCount;
        return S_FALSE;
    }
    enumerator->position += count;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE clip_enum_reset(IEnumFORMATETC* self)
{
    enumerator_of(self)->position = 0;
    return S_OK;
}

// The struct copy gives the clone the same table, position and formats; it then gets its own count
// of 1.
HRESULT STDMETHODCALLTYPE clip_enum_clone(IEnumFORMATETC* self, IEnumFORMATETC** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    FormatEnumerator* copy = new_enumerator();
    if (!copy)
        return E_OUTOFMEMORY;
    *copy = *enumerator_of(self);
    copy->references = 1;
    *out = reinterpret_cast<IEnumFORMATETC*>(copy);
    return S_OK;
}

// The DROPFILES block for the paths, or null.
HGLOBAL make_drop_files(const wchar_t* const* paths, uint32_t count)
{
    uint64_t* lengths = static_cast<uint64_t*>(HeapAlloc(GetProcessHeap(), 0, sizeof(uint64_t) * count));
    if (!lengths)
        return nullptr;
    bool named = true;
    // Stops at the first null path; named then stays false and no block is made.
    for (uint32_t i = 0; i < count && named; ++i) {
        named = paths[i] != nullptr;
        lengths[i] = named ? std::wcslen(paths[i]) : 0;
    }
    uint64_t bytes = 0;
    HGLOBAL block = nullptr;
    if (named && clip_dropfiles_bytes(lengths, count, &bytes) && bytes <= static_cast<uint64_t>(SIZE_MAX))
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    uint8_t* target = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (target) {
        DROPFILES* header = reinterpret_cast<DROPFILES*>(target);
        // Names start right after the header and are wide characters, as fWide declares.
        header->pFiles = kClipDropFilesHeaderBytes;
        header->fWide = TRUE;
        wchar_t* names = reinterpret_cast<wchar_t*>(target + kClipDropFilesHeaderBytes);
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(names, paths[i], static_cast<size_t>(lengths[i]) * sizeof(wchar_t));
            names += lengths[i] + 1;  // the block is zeroed: the terminators are there
        }
        GlobalUnlock(block);
    } else if (block) {
        GlobalFree(block);
        block = nullptr;
    }
    HeapFree(GetProcessHeap(), 0, lengths);
    return block;
}

}  // namespace

// Ties kClipDropFilesHeaderBytes, used as pFiles and as the start of the names, to the real
// DROPFILES size.
static_assert(sizeof(DROPFILES) == kClipDropFilesHeaderBytes, "DROPFILES header layout");

// Returns an object with one reference owned by the caller, or null in four cases: paths is null,
// count is 0, a path is null, or allocation or format registration fails. A partly built object is
// freed before returning.
DragOutObject* clip_dragout_create(const wchar_t* const* paths, uint32_t count)
{
    if (!paths || count == 0)
        return nullptr;
    DragOutObject* object =
        static_cast<DragOutObject*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DragOutObject)));
    if (!object)
        return nullptr;
    object->data_table = &kDataObjectTable;
    object->source_table = &kDropSourceTable;
    object->references = 1;
    // RegisterClipboardFormatW returns 0 on failure, which is checked together with the file
    // block.
    object->preferred_effect_format = RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT);
    object->drop_files = make_drop_files(paths, count);
    if (!object->drop_files || !object->preferred_effect_format) {
        if (object->drop_files)
            GlobalFree(object->drop_files);
        HeapFree(GetProcessHeap(), 0, object);
        return nullptr;
    }
    // Counted as live only once fully built, matching the decrement in clip_dragout_release.
    InterlockedIncrement(&g_live_objects);
    return object;
}

IDataObject* clip_dragout_data_object(DragOutObject* object) { return reinterpret_cast<IDataObject*>(object); }

IDropSource* clip_dragout_drop_source(DragOutObject* object)
{
    return reinterpret_cast<IDropSource*>(&object->source_table);
}

// IUnknown maps to the data-object pointer, so asking either interface for IUnknown yields the
// same identity.
HRESULT clip_dragout_query_interface(DragOutObject* object, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject))
        *out = clip_dragout_data_object(object);
    else if (IsEqualIID(iid, IID_IDropSource))
        *out = clip_dragout_drop_source(object);
    else
        return E_NOINTERFACE;
    // Both interfaces share this count.
    InterlockedIncrement(&object->references);
    return S_OK;
}

// Whichever interface drops the last reference frees the file block and the object.
ULONG clip_dragout_release(DragOutObject* object)
{
    const LONG left = InterlockedDecrement(&object->references);
    if (left == 0) {
        GlobalFree(object->drop_files);
        HeapFree(GetProcessHeap(), 0, object);
        InterlockedDecrement(&g_live_objects);
    }
    return static_cast<ULONG>(left);
}

// Exchanging 0 for 0 reads the counter atomically without changing it.
LONG clip_dragout_live_objects() { return InterlockedCompareExchange(&g_live_objects, 0, 0); }

// Returns true when a drag was started, whatever the drop's outcome. It returns false when OLE
// cannot be initialised, after showing a message, or when the object cannot be made. Every path
// that passes OleInitialize ends with OleUninitialize.
bool clip_dragout_run(HWND owner, const wchar_t* const* paths, uint32_t count, ClipDoDragDrop do_drag)
{
    if (FAILED(OleInitialize(nullptr))) {
        ui_message_box_tr(owner, L"Drag-and-drop konnte nicht initialisiert werden.", viewer_app_title(),
                          MB_OK | MB_ICONERROR);
        return false;
    }
    bool dragged = false;
    DragOutObject* object = clip_dragout_create(paths, count);
    if (object) {
        // Any mouse capture held by the window is released before the modal drag loop takes over
        // the mouse.
        ReleaseCapture();
        // The resulting effect is not used; only copy is offered.
        DWORD effect = DROPEFFECT_NONE;
        (do_drag ? do_drag : DoDragDrop)(clip_dragout_data_object(object), clip_dragout_drop_source(object),
                                         DROPEFFECT_COPY, &effect);
        // Drops the creation reference; the object survives if the drop target still holds one.
        clip_dragout_release(object);
        dragged = true;
    }
    OleUninitialize();
    return dragged;
}
