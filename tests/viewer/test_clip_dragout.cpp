// The drag-out data object and drop source through their COM interfaces, as
// a drop target meets them: the formats it answers for and refuses, the file
// list read back with DragQueryFileW (long and non-ASCII paths), the format
// enumerator, one shared reference count that frees the object exactly once,
// the drop source's answers, OLE's own clipboard taking the object, the drag
// run with the drag loop stood in for, the OleInitialize failure box, and
// the real drag loop under injected pointer input dropping into (or
// cancelled over) a drop target of this process.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/modal_recorder.h"
#include "viewer/clip_dragout.h"
#include "viewer/viewer_state.h"

namespace {

// Registering the same name again returns the same number within the process, so every call
// agrees.
UINT preferred_effect_format() { return RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT); }

// The defaults are the content aspect, lindex -1 and global memory, the one combination the object
// answers for.
FORMATETC format_of(UINT format, DWORD aspect = DVASPECT_CONTENT, LONG lindex = -1, DWORD tymed = TYMED_HGLOBAL)
{
    return {static_cast<CLIPFORMAT>(format), nullptr, aspect, lindex, tymed};
}

// Every name of an HDROP, as DragQueryFileW gives them.
std::vector<std::wstring> drop_names(HDROP drop)
{
    std::vector<std::wstring> names;
    // Index 0xFFFFFFFF asks for the number of names.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // With a null buffer the length comes back without the terminator, so the buffer takes one
        // unit more and is trimmed afterwards.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        EXPECT_EQ(DragQueryFileW(drop, i, &name[0], length + 1), length);
        name.resize(length);
        names.push_back(name);
    }
    return names;
}

// Counts live drag-out objects around each test, so a test that leaves any reference unreleased
// fails in TearDown.
struct DragOutTest : ::testing::Test {
    void SetUp() override { live_before = clip_dragout_live_objects(); }
    void TearDown() override { EXPECT_EQ(clip_dragout_live_objects(), live_before) << "a reference was not given back"; }
    LONG live_before = 0;
};

TEST_F(DragOutTest, FormatsAskedForAreAnsweredOrRefusedWithTheirCodes)
{
    const wchar_t* paths[] = {L"C:\\a\\b.jpg"};
    DragOutObject* object = clip_dragout_create(paths, 1);
    ASSERT_NE(object, nullptr);
    IDataObject* data = clip_dragout_data_object(object);
    const struct {
        const char* name;
        FORMATETC format;
        HRESULT expected;
    } cases[] = {
        {"file list", format_of(CF_HDROP), S_OK},
        {"preferred effect", format_of(preferred_effect_format()), S_OK},
        {"any medium that includes global memory", format_of(CF_HDROP, DVASPECT_CONTENT, -1, TYMED_ISTREAM | TYMED_HGLOBAL), S_OK},
        {"text", format_of(CF_TEXT), DV_E_FORMATETC},
        {"thumbnail aspect", format_of(CF_HDROP, DVASPECT_THUMBNAIL), DV_E_DVASPECT},
        {"lindex 0", format_of(CF_HDROP, DVASPECT_CONTENT, 0), DV_E_LINDEX},
        {"stream medium", format_of(CF_HDROP, DVASPECT_CONTENT, -1, TYMED_ISTREAM), DV_E_TYMED},
    };
    for (const auto& c : cases) {
        FORMATETC format = c.format;
        EXPECT_EQ(data->QueryGetData(&format), c.expected) << c.name;
        STGMEDIUM medium;
        // Filled with 0xCD so that a refusal which left the medium untouched would show in the
        // checks below.
        std::memset(&medium, 0xCD, sizeof(medium));
        EXPECT_EQ(data->GetData(&format, &medium), c.expected) << c.name;
        // An answered request hands over a global block the caller owns, with no release object,
        // so ReleaseStgMedium frees it.
        if (c.expected == S_OK) {
            EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_HGLOBAL)) << c.name;
            EXPECT_NE(medium.hGlobal, nullptr) << c.name;
            EXPECT_EQ(medium.pUnkForRelease, nullptr) << c.name;
            ReleaseStgMedium(&medium);
        } else {
            EXPECT_EQ(medium.tymed, 0u) << c.name << ": the medium is cleared on a refusal";
            EXPECT_EQ(medium.hGlobal, nullptr) << c.name;
        }
    }
    FORMATETC hdrop = format_of(CF_HDROP);
    // Null arguments come back as E_POINTER.
    EXPECT_EQ(data->QueryGetData(nullptr), E_POINTER);
    EXPECT_EQ(data->GetData(&hdrop, nullptr), E_POINTER);

    FORMATETC canonical;
    DVTARGETDEVICE device = {};
    FORMATETC with_device = hdrop;
    with_device.ptd = &device;
    // A target-device pointer is dropped: the canonical form is the same format with ptd null,
    // reported as DATA_S_SAMEFORMATETC.
    EXPECT_EQ(data->GetCanonicalFormatEtc(&with_device, &canonical), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(canonical.cfFormat, CF_HDROP);
    EXPECT_EQ(canonical.ptd, nullptr);
    EXPECT_EQ(data->GetCanonicalFormatEtc(&hdrop, nullptr), E_POINTER);
    STGMEDIUM medium = {};
    EXPECT_EQ(data->GetDataHere(&hdrop, &medium), E_NOTIMPL);
    EXPECT_EQ(data->SetData(&hdrop, &medium, FALSE), E_NOTIMPL);
    DWORD connection = 0;
    EXPECT_EQ(data->DAdvise(&hdrop, 0, nullptr, &connection), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(data->DUnadvise(1), OLE_E_ADVISENOTSUPPORTED);
    // Set to a non-null value so the check below proves the call clears it.
    IEnumSTATDATA* advise = reinterpret_cast<IEnumSTATDATA*>(&connection);
    EXPECT_EQ(data->EnumDAdvise(&advise), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(advise, nullptr);
    // Release returns 0 for the last reference, and the fixture's count confirms the object is
    // gone.
    EXPECT_EQ(clip_dragout_release(object), 0u);
}

TEST_F(DragOutTest, FileListHoldsEveryPathAsWideNamesAndIsACopyPerRequest)
{
    // 8 and 10 units: 20 + 2 x (9 + 11 + 1) = 62 bytes.
    const wchar_t* short_paths[] = {L"C:\\a.jpg", L"C:\\bb.jpeg"};
    // Grown past 4000 units by whole folder names, far beyond the 260-character MAX_PATH.
    std::wstring long_path = L"C:\\";
    while (long_path.size() < 4000)
        long_path += L"Verzeichnis mit langem Namen\\";
    long_path += L"Bild.png";
    // The last character lies outside the basic plane and takes two UTF-16 units; size() counts
    // units, which is what the byte total needs.
    const std::wstring non_ascii = L"D:\\Fotos\\Gr\u00FC\u00DFe aus \u6771\u4EAC \U0001F600.jpg";
    const wchar_t* mixed_paths[] = {long_path.c_str(), non_ascii.c_str(), L"\\\\server\\share\\x.tif"};
    const struct {
        const char* name;
        const wchar_t* const* paths;
        uint32_t count;
        SIZE_T bytes;
    } cases[] = {
        {"8 and 10 units", short_paths, 2, 62},
        {"long, non-ASCII and UNC",
         mixed_paths,
         3,
         20 + 2 * (long_path.size() + 1 + non_ascii.size() + 1 + std::wcslen(mixed_paths[2]) + 1 + 1)},
    };
    for (const auto& c : cases) {
        DragOutObject* object = clip_dragout_create(c.paths, c.count);
        ASSERT_NE(object, nullptr) << c.name;
        FORMATETC format = format_of(CF_HDROP);
        STGMEDIUM first = {}, second = {};
        ASSERT_EQ(clip_dragout_data_object(object)->GetData(&format, &first), S_OK) << c.name;
        ASSERT_EQ(clip_dragout_data_object(object)->GetData(&format, &second), S_OK) << c.name;
        // Separate blocks mean a consumer that frees its own block cannot free another's.
        EXPECT_NE(first.hGlobal, second.hGlobal) << c.name << ": each request gets a block of its own";
        EXPECT_EQ(GlobalSize(first.hGlobal), c.bytes) << c.name;
        const DROPFILES* header = static_cast<const DROPFILES*>(GlobalLock(first.hGlobal));
        ASSERT_NE(header, nullptr);
        // pFiles 20 puts the names right after the header, and fWide marks them as UTF-16.
        EXPECT_EQ(header->pFiles, 20u);
        EXPECT_EQ(header->pt.x, 0);
        EXPECT_EQ(header->pt.y, 0);
        EXPECT_EQ(header->fNC, FALSE);
        EXPECT_EQ(header->fWide, TRUE);
        // The end is found from the byte size, so the last two units must be the final path's
        // terminator and the empty name that closes the list.
        const wchar_t* end = reinterpret_cast<const wchar_t*>(reinterpret_cast<const uint8_t*>(header) + c.bytes);
        EXPECT_EQ(end[-1], L'\0');
        EXPECT_EQ(end[-2], L'\0') << c.name << ": the list ends with an empty name";
        GlobalUnlock(first.hGlobal);
        // Reading the names back through the shell function checks the layout as a drop target
        // sees it.
        const std::vector<std::wstring> names = drop_names(static_cast<HDROP>(first.hGlobal));
        ASSERT_EQ(names.size(), c.count) << c.name;
        for (uint32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(names[i], c.paths[i]) << c.name << " #" << i;
        ReleaseStgMedium(&first);
        ReleaseStgMedium(&second);

        FORMATETC effect_format = format_of(preferred_effect_format());
        STGMEDIUM effect = {};
        ASSERT_EQ(clip_dragout_data_object(object)->GetData(&effect_format, &effect), S_OK);
        ASSERT_EQ(GlobalSize(effect.hGlobal), 4u);
        // The preferred-effect block is one DWORD asking for a copy.
        EXPECT_EQ(*static_cast<const DWORD*>(GlobalLock(effect.hGlobal)), static_cast<DWORD>(DROPEFFECT_COPY));
        GlobalUnlock(effect.hGlobal);
        ReleaseStgMedium(&effect);
        EXPECT_EQ(clip_dragout_release(object), 0u);
    }
    const wchar_t* with_null[] = {L"C:\\a.jpg", nullptr};
    // A null entry in the list, or a count of 0, gives no object at all.
    EXPECT_EQ(clip_dragout_create(with_null, 2), nullptr);
    EXPECT_EQ(clip_dragout_create(short_paths, 0), nullptr);
}

TEST_F(DragOutTest, EnumeratorListsBothFormatsAndKeepsItsPositionAcrossClone)
{
    const wchar_t* paths[] = {L"C:\\a.jpg"};
    DragOutObject* object = clip_dragout_create(paths, 1);
    ASSERT_NE(object, nullptr);
    IDataObject* data = clip_dragout_data_object(object);
    // Set to a non-null value so the refusal can be seen to clear it.
    IEnumFORMATETC* formats = reinterpret_cast<IEnumFORMATETC*>(data);
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
    EXPECT_EQ(formats, nullptr);
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, nullptr), E_POINTER);
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);

    FORMATETC items[5] = {};
    ULONG fetched = 99;
    // Asking for 5 of the 2 formats returns both with S_FALSE and writes 2 to fetched.
    EXPECT_EQ(formats->Next(5, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(items[0].cfFormat, CF_HDROP);
    EXPECT_EQ(items[1].cfFormat, preferred_effect_format());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i].ptd, nullptr);
        EXPECT_EQ(items[i].dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
        EXPECT_EQ(items[i].lindex, -1);
        EXPECT_EQ(items[i].tymed, static_cast<DWORD>(TYMED_HGLOBAL));
        EXPECT_EQ(data->QueryGetData(&items[i]), S_OK) << "an enumerated format is answered";
    }
    // Once past the end, Next reports S_FALSE.
    EXPECT_EQ(formats->Next(1, items, nullptr), S_FALSE);

    EXPECT_EQ(formats->Reset(), S_OK);
    // Skipping beyond the end reports S_FALSE and leaves the enumerator at the end, while skipping
    // exactly 2 reports S_OK.
    EXPECT_EQ(formats->Skip(3), S_FALSE);
    EXPECT_EQ(formats->Next(1, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u) << "Skip(3) leaves it exhausted";
    EXPECT_EQ(formats->Reset(), S_OK);
    EXPECT_EQ(formats->Skip(2), S_OK);
    EXPECT_EQ(formats->Reset(), S_OK);
    // With a null fetched pointer only a request for one item is allowed; asking for more gives
    // E_POINTER.
    EXPECT_EQ(formats->Next(2, items, nullptr), E_POINTER);
    EXPECT_EQ(formats->Next(1, nullptr, &fetched), E_POINTER);

    // One item is taken, so the enumerator, and the clone made next, both stand at position 1.
    ASSERT_EQ(formats->Next(1, items, nullptr), S_OK);
    IEnumFORMATETC* clone = nullptr;
    EXPECT_EQ(formats->Clone(nullptr), E_POINTER);
    ASSERT_EQ(formats->Clone(&clone), S_OK);
    ASSERT_NE(clone, nullptr);
    FORMATETC next = {};
    ASSERT_EQ(clone->Next(1, &next, &fetched), S_OK);
    EXPECT_EQ(next.cfFormat, preferred_effect_format()) << "the clone starts where the original stood";
    EXPECT_EQ(formats->Next(1, &next, nullptr), S_OK);
    EXPECT_EQ(next.cfFormat, preferred_effect_format()) << "the original did not move with the clone";

    IUnknown* unknown = nullptr;
    // The clone answers IUnknown with its own pointer and adds a reference, so releasing through
    // unknown leaves 1 and the clone's own release reaches 0.
    EXPECT_EQ(clone->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, clone);
    IDataObject* wrong = data;
    EXPECT_EQ(clone->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&wrong)), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(clone->Release(), 0u);
    // The enumerators count apart from the object; once both are released, the object's own
    // release still reaches 0.
    EXPECT_EQ(formats->Release(), 0u);
    EXPECT_EQ(clip_dragout_release(object), 0u);
}

TEST_F(DragOutTest, BothInterfacesShareOneCountAndTheObjectIsFreedOnce)
{
    const wchar_t* paths[] = {L"C:\\a.jpg"};
    DragOutObject* object = clip_dragout_create(paths, 1);
    ASSERT_NE(object, nullptr);
    // Creation adds one live object, which is freed only when the shared count reaches 0.
    EXPECT_EQ(clip_dragout_live_objects(), live_before + 1);
    IDataObject* data = clip_dragout_data_object(object);
    IDropSource* source = nullptr;
    ASSERT_EQ(data->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&source)), S_OK);
    // The IDropSource pointer sits one pointer after the IDataObject pointer, so one object
    // carries both interface pointers side by side.
    EXPECT_EQ(reinterpret_cast<char*>(source), reinterpret_cast<char*>(data) + sizeof(void*));
    IDataObject* through_source = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&through_source)), S_OK);
    EXPECT_EQ(through_source, data) << "IDropSource's QueryInterface answers for the object";
    IUnknown* unknown = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(data)) << "one identity for both interfaces";
    IStream* stream = reinterpret_cast<IStream*>(data);
    // Set non-null so the refusal can be seen to clear it.
    EXPECT_EQ(source->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), E_NOINTERFACE);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(data->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // 1 + three interfaces handed out = 4; mixed releases count down once.
    EXPECT_EQ(source->AddRef(), 5u);
    // Releases through any of the interfaces count down the one shared count.
    EXPECT_EQ(data->Release(), 4u);
    EXPECT_EQ(unknown->Release(), 3u);
    EXPECT_EQ(source->Release(), 2u);
    EXPECT_EQ(through_source->Release(), 1u);
    // One reference is still held, so the object stays alive.
    EXPECT_EQ(clip_dragout_live_objects(), live_before + 1);
    EXPECT_EQ(source->Release(), 0u);
    // The final release, made through a different interface than the first, frees the object
    // exactly once.
    EXPECT_EQ(clip_dragout_live_objects(), live_before);
}

TEST_F(DragOutTest, DropSourceCancelsOnEscapeAndDropsWhenTheLeftButtonIsUp)
{
    const wchar_t* paths[] = {L"C:\\a.jpg"};
    DragOutObject* object = clip_dragout_create(paths, 1);
    ASSERT_NE(object, nullptr);
    IDropSource* source = clip_dragout_drop_source(object);
    const struct {
        BOOL escape;
        DWORD keys;
        HRESULT expected;
    } cases[] = {
        {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL}, {TRUE, 0, DRAGDROP_S_CANCEL},
        {FALSE, MK_LBUTTON, S_OK},             {FALSE, MK_LBUTTON | MK_CONTROL | MK_SHIFT, S_OK},
        {FALSE, 0, DRAGDROP_S_DROP},           {FALSE, MK_RBUTTON, DRAGDROP_S_DROP},
    };
    // Escape cancels whatever the buttons. The drag goes on only while the left button is down;
    // without it the drop happens, even with the right button held.
    for (const auto& c : cases)
        EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.expected) << c.escape << " " << c.keys;
    // Both effects shown get the default cursors, so the source draws none of its own.
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_NONE), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(clip_dragout_release(object), 0u);
}

// OLE's clipboard is a real consumer of an IDataObject: it enumerates the
// formats and, when flushed, renders each through GetData into the system
// clipboard, where the file list is read back as any program would.
TEST_F(DragOutTest, OleClipboardRendersTheFileListFromTheObject)
{
    // OLE's clipboard functions need OLE set up on this thread.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    const wchar_t* paths[] = {L"C:\\Bilder\\eins.jpg", L"C:\\Bilder\\zw\u00F6lf.png"};
    DragOutObject* object = clip_dragout_create(paths, 2);
    ASSERT_NE(object, nullptr);
    // The clipboard takes its own references on the object here.
    ASSERT_EQ(OleSetClipboard(clip_dragout_data_object(object)), S_OK);
    EXPECT_EQ(OleFlushClipboard(), S_OK);
    EXPECT_EQ(clip_dragout_release(object), 0u) << "the clipboard gave its references back when flushed";
    // The system clipboard is opened the way any program would read it.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE drop = GetClipboardData(CF_HDROP);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop_names(static_cast<HDROP>(drop)), (std::vector<std::wstring>{paths[0], paths[1]}));
    HANDLE effect = GetClipboardData(preferred_effect_format());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(*static_cast<const DWORD*>(GlobalLock(effect)), static_cast<DWORD>(DROPEFFECT_COPY));
    GlobalUnlock(effect);
    // Emptied before closing, so the test's file list does not stay on the clipboard.
    EmptyClipboard();
    CloseClipboard();
    OleUninitialize();
}

// What the drag loop saw, recorded by the stand-in for DoDragDrop.
struct DragSeen {
    // calls counts each call made. The defaults E_FAIL and true make a step that was never reached
    // fail its check.
    int calls = 0;
    DWORD allowed = 0;
    std::vector<std::wstring> names;
    HRESULT continue_answer = E_FAIL;
    bool had_capture = true;
};
// Global because the drag function is a plain function pointer with no way to carry state.
DragSeen g_seen;

// Takes DoDragDrop's parameters, so clip_dragout_run can call it where the real loop would run.
HRESULT STDAPICALLTYPE record_drag(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect)
{
    ++g_seen.calls;
    g_seen.allowed = allowed;
    // Records whether any window still holds the mouse when the loop starts.
    g_seen.had_capture = GetCapture() != nullptr;
    data->AddRef();  // as OLE holds the object during its loop
    FORMATETC format = format_of(CF_HDROP);
    STGMEDIUM medium = {};
    if (data->GetData(&format, &medium) == S_OK) {
        g_seen.names = drop_names(static_cast<HDROP>(medium.hGlobal));
        ReleaseStgMedium(&medium);
    }
    // Left button up and no Esc, so the source is expected to answer DRAGDROP_S_DROP.
    g_seen.continue_answer = source->QueryContinueDrag(FALSE, 0);
    data->Release();
    *effect = DROPEFFECT_COPY;
    // Reports a finished drop with a copy, as the real loop would.
    return DRAGDROP_S_DROP;
}

TEST_F(DragOutTest, RunOffersAllSelectedFilesAsOneListForCopyOnly)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"drag source", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // The mouse is captured as the list holds it during a drag, to check that the run releases it
    // first.
    SetCapture(window);
    g_seen = DragSeen();
    const wchar_t* paths[] = {L"C:\\x\\1.jpg", L"C:\\x\\2.png", L"C:\\x\\3.webp"};
    // All three paths go into one data object, and only copy is allowed.
    EXPECT_TRUE(clip_dragout_run(window, paths, 3, record_drag));
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.allowed, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_FALSE(g_seen.had_capture) << "the list's mouse capture is released before the drag loop";
    EXPECT_EQ(g_seen.names, (std::vector<std::wstring>{paths[0], paths[1], paths[2]}));
    EXPECT_EQ(g_seen.continue_answer, DRAGDROP_S_DROP);
    // With no paths the run returns false before calling the drag function, so calls stays 1.
    EXPECT_FALSE(clip_dragout_run(window, paths, 0, record_drag));
    EXPECT_EQ(g_seen.calls, 1) << "no drag without files";
    DestroyWindow(window);
}

TEST_F(DragOutTest, OleThatCannotStartIsReportedAndNothingIsDragged)
{
    ModalRecorder recorder;
    g_seen = DragSeen();
    const wchar_t* paths[] = {L"C:\\x\\1.jpg"};
    // Starts true so the check proves the run returned false.
    bool dragged = true;
    // OleInitialize refuses a thread already in the multithreaded apartment.
    std::thread worker([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Runs on the worker thread, whose apartment makes OLE setup fail; the failure box shown
        // there is what the recorder counts.
        dragged = clip_dragout_run(nullptr, paths, 1, record_drag);
        CoUninitialize();
    });
    worker.join();
    EXPECT_FALSE(dragged);
    EXPECT_EQ(g_seen.calls, 0);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, L"Drag-and-drop konnte nicht initialisiert werden.");
    EXPECT_EQ(recorder.boxes[0].caption, viewer_app_title());
}

}  // namespace

// ---- the real drag loop into a drop target of this process ----------------

// A drop target that reads the file list the way Explorer does.
class RecordingDropTarget : public IDropTarget {
public:
    // Filled from the file list in Drop; offered holds the effects the source allowed at the drop.
    std::vector<std::wstring> names;
    DWORD offered = 0;
    int drops = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The target lives on the test's stack and is never deleted through Release, so both counts
    // are fixed values.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    int enters = 0, overs = 0;
    // Only copy is accepted, here and in DragOver.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override
    {
        ++enters;
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override
    {
        ++overs;
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    int leaves = 0;
    // Called when the pointer leaves the target or the drag is cancelled over it.
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        ++leaves;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        ++drops;
        // Kept before effect is overwritten, to check that only copy was offered.
        offered = *effect;
        FORMATETC format = format_of(CF_HDROP);
        STGMEDIUM medium = {};
        if (data->GetData(&format, &medium) == S_OK) {
            names = drop_names(static_cast<HDROP>(medium.hGlobal));
            ReleaseStgMedium(&medium);
        }
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
};

// Absolute input takes coordinates scaled to 65536 across the screen; for example, x 175 on a
// 1920-wide screen gives 5973. The 64-bit product keeps x x 65536 from overflowing.
void send_mouse(DWORD flags, int x = 0, int y = 0)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    // Without MOUSEEVENTF_ABSOLUTE, dx and dy stay 0, so a button event does not move the pointer.
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        input.mi.dx = static_cast<LONG>((x * 65536LL) / GetSystemMetrics(SM_CXSCREEN));
        input.mi.dy = static_cast<LONG>((y * 65536LL) / GetSystemMetrics(SM_CYSCREEN));
    }
    SendInput(1, &input, sizeof(input));
}

// Injects one key event for vk, either down or up.
void send_key(WORD vk, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(input));
}

// DoDragDrop itself, driven by injected pointer input: the pointer pressed
// on a source window, moved onto a window with a registered drop target,
// then released there (the files arrive) or Esc pressed there (nothing
// arrives, the target is left).
TEST_F(DragOutTest, DragLoopDropsIntoARegisteredTargetOrCancelsOnEscape)
{
    // RegisterDragDrop and the drag loop need OLE on this thread.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    // Not STATIC windows: those are transparent to hit-testing, so the drag
    // loop would look past them for a target.
    WNDCLASSW cls = {};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"VeliskDropTargetTest";
    RegisterClassW(&cls);
    // The source spans 100..250 by 300..450 and the target 500..650 over the same rows, so (175,
    // 375) and (575, 375) are their centres.
    HWND source = CreateWindowExW(0, cls.lpszClassName, L"source", WS_POPUP | WS_VISIBLE | WS_BORDER, 100, 300, 150,
                                  150, nullptr, nullptr, cls.hInstance, nullptr);
    HWND target = CreateWindowExW(0, cls.lpszClassName, L"target", WS_POPUP | WS_VISIBLE | WS_BORDER, 500, 300, 150,
                                  150, nullptr, nullptr, cls.hInstance, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    const wchar_t* paths[] = {L"C:\\Bilder\\eins.jpg", L"C:\\Bilder\\zwei.png"};
    // Two runs with the same windows: the first drops, the second cancels with Esc.
    for (const bool escape : {false, true}) {
        RecordingDropTarget drop_target;
        // Registered anew each run, because a new target object is used and the old one is revoked
        // at the end of the run.
        ASSERT_EQ(RegisterDragDrop(target, &drop_target), S_OK);
        // The source is brought to the foreground so the injected input goes to this process's
        // windows.
        SetForegroundWindow(source);
        // The pointer is placed on the source's centre before the button goes down.
        send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 175, 375);
        send_mouse(MOUSEEVENTF_LEFTDOWN);
        // The drag loop reads the button through GetKeyState, which follows
        // the messages this thread has taken: take the press first, as the
        // list's own button-down handling would have.
        for (int i = 0; i < 10; ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(10);
        }
        // Runs on its own thread because clip_dragout_run blocks this one in the drag loop until
        // the drop or the cancel.
        std::thread pointer([escape] {
            // Waits for the loop to start, then moves in 15-pixel steps onto the target's centre
            // at 575, pausing so each move is seen.
            Sleep(300);
            for (int x = 180; x <= 575; x += 15) {
                send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, 375);
                Sleep(20);
            }
            Sleep(200);
            // Esc is pressed and let go while the button is still down. The button is released in
            // both runs, so the next run starts with it up.
            if (escape) {
                send_key(VK_ESCAPE, false);
                send_key(VK_ESCAPE, true);
                Sleep(200);
            }
            send_mouse(MOUSEEVENTF_LEFTUP);
        });
        const DWORD start = GetTickCount();
        // With no drag function given, the run enters the real drag loop; a cancelled drag still
        // returns true.
        EXPECT_TRUE(clip_dragout_run(source, paths, 2, nullptr));
        pointer.join();
        // The whole drag must finish within 10 seconds.
        EXPECT_LT(GetTickCount() - start, 10000u);
        // The target is entered exactly once and moved over at least once in both runs.
        EXPECT_EQ(drop_target.enters, 1) << "escape " << escape;
        EXPECT_GT(drop_target.overs, 0) << "escape " << escape;
        if (escape) {
            EXPECT_EQ(drop_target.drops, 0) << "Esc cancels the drag";
            // A cancelled drag ends with DragLeave instead of Drop.
            EXPECT_EQ(drop_target.leaves, 1);
        } else {
            EXPECT_EQ(drop_target.drops, 1);
            EXPECT_EQ(drop_target.offered, static_cast<DWORD>(DROPEFFECT_COPY)) << "copy is all that is offered";
            EXPECT_EQ(drop_target.names, (std::vector<std::wstring>{paths[0], paths[1]}));
        }
        // Revoked before drop_target goes out of scope at the end of the iteration, so OLE keeps
        // no pointer to it.
        RevokeDragDrop(target);
        // Messages left over from this run are handled before the next run starts.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    DestroyWindow(target);
    DestroyWindow(source);
    // Balances the OleInitialize at the start.
    OleUninitialize();
}
