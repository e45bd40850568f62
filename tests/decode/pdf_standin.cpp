/*
 * Stands in for the system PDF component so that renderer tests can run without it.
 * standin_install stores the config and installs standin_resolve, which fills the renderer's entry
 * table with the fake functions below. From there the chain runs as follows: the activation
 * factory gives Statics; LoadFromStreamAsync gives a LoadOperation; its GetResults gives a
 * Document; GetPage gives a Page; and RenderWithOptionsToStreamAsync writes a solid BMP into the
 * wrapped IStream and returns an Action. All objects share g_config and derive from Counted, so
 * g_live tracks how many are alive, and AsyncCore times each operation with GetTickCount64.
 */
#include "tests/decode/pdf_standin.h"

#include <cwchar>
#include <string>

#include "decode/pdf_winrt.h"

using namespace pdfabi;

namespace {

StandinConfig* g_config = nullptr;
// Raised by every Counted constructor and lowered by its destructor; standin_live_objects reports
// it, so a reference never released shows up as a count above zero.
std::atomic<int32_t> g_live{0};

// IUnknown and IInspectable for every stand-in object.
#define STANDIN_UNKNOWN(first_iface)                                                                   \
    std::atomic<ULONG> refs_{1};                                                                       \
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }                                      \
    ULONG STDMETHODCALLTYPE Release() override                                                         \
    {                                                                                                  \
        const ULONG left = --refs_;                                                                    \
        if (left == 0)                                                                                 \
            delete this;                                                                               \
        return left;                                                                                   \
    }                                                                                                  \
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override                               \
    {                                                                                                  \
        *count = 0;                                                                                    \
        *iids = nullptr;                                                                               \
        return S_OK;                                                                                   \
    }                                                                                                  \
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(Hstring* name) override                              \
    {                                                                                                  \
        *name = nullptr;                                                                               \
        return E_NOTIMPL;                                                                              \
    }                                                                                                  \
    HRESULT STDMETHODCALLTYPE GetTrustLevel(int32_t* level) override                                   \
    {                                                                                                  \
        *level = 0;                                                                                    \
        return S_OK;                                                                                   \
    }

struct Counted {
    Counted() { ++g_live; }
    virtual ~Counted() { --g_live; }
};

// Status by time: started at creation, done after delay_ms unless it hangs;
// Cancel makes a running operation "canceled".
struct AsyncCore {
    // Captured when the operation object is constructed, so the delay counts from the moment the
    // load or render call returns the operation.
    ULONGLONG start = GetTickCount64();
    uint32_t delay_ms = 0;
    bool hang = false;
    HRESULT error = S_OK;
    std::atomic<bool> cancelled{false};
    std::atomic<int32_t>* cancel_calls = nullptr;

    // Cancellation wins over everything, then a hang or an unexpired delay keeps Started, and only
    // after that does the error decide between Error and Completed. Example: delay_ms 50, created
    // at tick 1000: queried at 1030 it is Started, and at 1050 it is Completed when error is S_OK.
    AsyncStatus status() const
    {
        if (cancelled)
            return kAsyncCanceled;
        // A hanging operation stays Started until Cancel, which is the only way it ends.
        if (hang || GetTickCount64() - start < delay_ms)
            return kAsyncStarted;
        // FAILED looks only at the sign bit of the code, so a success code other than S_OK also
        // completes.
        return FAILED(error) ? kAsyncError : kAsyncCompleted;
    }
};

// Adds IAsyncInfo over core_. get_ErrorCode reports the stored error only once the status is
// Error. Cancel counts every call, even on a finished operation, but switches to Canceled only
// while the operation is Started, so a completed or failed operation keeps its status.
#define STANDIN_ASYNC_INFO                                                                             \
    AsyncCore core_;                                                                                   \
    HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) override                                              \
    {                                                                                                  \
        *id = 1;                                                                                       \
        return S_OK;                                                                                   \
    }                                                                                                  \
    HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) override                                 \
    {                                                                                                  \
        *status = core_.status();                                                                      \
        return S_OK;                                                                                   \
    }                                                                                                  \
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) override                                    \
    {                                                                                                  \
        *code = core_.status() == kAsyncError ? core_.error : S_OK;                                    \
        return S_OK;                                                                                   \
    }                                                                                                  \
    HRESULT STDMETHODCALLTYPE Cancel() override                                                        \
    {                                                                                                  \
        if (core_.cancel_calls)                                                                        \
            ++*core_.cancel_calls;                                                                     \
        if (core_.status() == kAsyncStarted)                                                           \
            core_.cancelled = true;                                                                    \
        return S_OK;                                                                                   \
    }                                                                                                  \
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }                                        \
    HRESULT STDMETHODCALLTYPE put_Completed(IUnknown*) override { return E_NOTIMPL; }                  \
    HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) override                               \
    {                                                                                                  \
        *handler = nullptr;                                                                            \
        return E_NOTIMPL;                                                                              \
    }

// Shared QueryInterface: IUnknown is answered with self and IAsyncInfo only when info is given.
// Anything else leaves *out null and gives E_NOINTERFACE. The returned pointer is AddRef'd as COM
// requires.
template <typename Main>
HRESULT query(Main* self, IAsyncInfo* info, REFIID iid, void** out)
{
    *out = nullptr;
    if (iid == IID_IUnknown)
        *out = static_cast<IUnknown*>(self);
    else if (info && iid == kIidAsyncInfo)
        *out = info;
    if (!*out)
        return E_NOINTERFACE;
    // Both bases of a two-interface object reach the one refs_ from STANDIN_UNKNOWN, so the AddRef
    // counts the same whichever pointer was returned.
    static_cast<IUnknown*>(*out)->AddRef();
    return S_OK;
}

// The asynchronous result of a page render, and also the lone operation from
// standin_make_operation.
struct Action : public IAsyncAction, public IAsyncInfo, Counted {
    STANDIN_UNKNOWN(IAsyncAction)
    STANDIN_ASYNC_INFO
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // IUnknown is reached through IAsyncAction because both bases derive from it, and
        // converting this straight to IUnknown would be ambiguous.
        return query(static_cast<IAsyncAction*>(this), static_cast<IAsyncInfo*>(this), iid, out);
    }
    // Results are available only in the Completed state; Started, Canceled and Error all give
    // E_FAIL.
    HRESULT STDMETHODCALLTYPE GetResults() override
    {
        return core_.status() == kAsyncCompleted ? S_OK : E_FAIL;
    }
};

// Holds one reference to the IStream it wraps, taken in fake_stream_over_stream and dropped in the
// destructor. Page reaches that stream by a cast instead of through any stream method.
struct RandomAccessStream : public IRandomAccessStream, Counted {
    STANDIN_UNKNOWN(IRandomAccessStream)
    IStream* stream = nullptr;
    ~RandomAccessStream() override
    {
        if (stream)
            stream->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return query(this, nullptr, iid, out);
    }
};

// Keeps the destination size that Page reads when rendering. The other setters accept and discard
// their value, and the other getters are not implemented.
struct Options : public IPdfPageRenderOptions, Counted {
    STANDIN_UNKNOWN(IPdfPageRenderOptions)
    UINT32 width = 0, height = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // The renderer gets this object from activation as IInspectable, so it must be able to ask
        // for the options interface itself, which query does not answer.
        if (iid == kIidPdfPageRenderOptions) {
            *out = static_cast<IPdfPageRenderOptions*>(this);
            AddRef();
            return S_OK;
        }
        return query(this, nullptr, iid, out);
    }
    HRESULT STDMETHODCALLTYPE get_SourceRect(Rect*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SourceRect(Rect) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationWidth(UINT32* v) override { *v = width; return S_OK; }
    HRESULT STDMETHODCALLTYPE put_DestinationWidth(UINT32 v) override { width = v; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_DestinationHeight(UINT32* v) override { *v = height; return S_OK; }
    HRESULT STDMETHODCALLTYPE put_DestinationHeight(UINT32 v) override { height = v; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_BackgroundColor(Color*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_BackgroundColor(Color) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsIgnoringHighContrast(BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsIgnoringHighContrast(BYTE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_BitmapEncoderId(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_BitmapEncoderId(GUID) override { return S_OK; }
};

// A top-down 32-bit BMP of one colour.
void write_bmp(IStream* stream, UINT32 width, UINT32 height, uint32_t colour)
{
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    // Four bytes per pixel: a 100 x 50 page gives 20000 pixel bytes.
    const DWORD pixels_bytes = width * height * 4;
    // The BMP file signature.
    file.bfType = 0x4D42;
    // The pixels follow straight after the two headers, at 14 + 40 = 54 bytes.
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + pixels_bytes;
    info.biSize = sizeof(info);
    info.biWidth = static_cast<LONG>(width);
    // A negative height marks the rows as stored top-down.
    info.biHeight = -static_cast<LONG>(height);
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    ULARGE_INTEGER total = {};
    total.QuadPart = file.bfSize;
    // Sizes the stream to the whole file before the three writes that fill it.
    stream->SetSize(total);
    stream->Write(&file, sizeof(file), nullptr);
    stream->Write(&info, sizeof(info), nullptr);
    // Each 0xFFRRGGBB value is stored little-endian as B, G, R, A, which is the byte order of a
    // 32-bit BI_RGB pixel.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, colour);
    stream->Write(pixels.data(), pixels_bytes, nullptr);
}

// One page of the document. Its size comes from g_config->pages[index], and it renders to a solid
// colour chosen by its index.
struct Page : public IPdfPage, Counted {
    STANDIN_UNKNOWN(IPdfPage)
    uint32_t index = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return query(this, nullptr, iid, out);
    }
    HRESULT STDMETHODCALLTYPE RenderToStreamAsync(IRandomAccessStream*, IAsyncAction**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RenderWithOptionsToStreamAsync(IRandomAccessStream* output,
                                                             IPdfPageRenderOptions* options,
                                                             IAsyncAction** action) override
    {
        // The bitmap is written before the call returns, so the pixels are in the stream however
        // the returned Action ends; the Action only simulates timing, failure and hangs.
        StandinConfig* c = g_config;
        UINT32 w = 0, h = 0;
        options->get_DestinationWidth(&w);
        options->get_DestinationHeight(&h);
        // Relies on output being the RandomAccessStream that fake_stream_over_stream made.
        write_bmp(static_cast<RandomAccessStream*>(output)->stream, w, h, standin_page_colour(index));
        Action* a = new Action;
        a->core_.delay_ms = c->render_delay_ms;
        // The index is cast to signed, so the default of -1 matches no page.
        a->core_.hang = static_cast<int32_t>(index) == c->hang_page;
        a->core_.error = static_cast<int32_t>(index) == c->fail_page ? E_UNEXPECTED : S_OK;
        a->core_.cancel_calls = &c->cancel_calls;
        // Counts each render start. When the count reaches cancel_after_renders the flag is
        // raised: with 2, the second render sets it while its own Action is still returned.
        const int32_t started = ++c->renders_started;
        if (c->cancel_after && started == c->cancel_after_renders)
            c->cancel_after->store(1);
        *action = a;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreparePageAsync(IAsyncAction**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Index(UINT32* v) override { *v = index; return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Size(Size* v) override
    {
        // The index was checked against pages in GetPage, which is the only place a Page is made.
        v->width = g_config->pages[index].width;
        v->height = g_config->pages[index].height;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Dimensions(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Rotation(int32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_PreferredZoom(FLOAT*) override { return E_NOTIMPL; }
};

struct Document : public IPdfDocument, Counted {
    STANDIN_UNKNOWN(IPdfDocument)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return query(this, nullptr, iid, out);
    }
    // A new Page for each call, with a reference the caller owns; an index at or past the
    // configured page count gives E_INVALIDARG and a null page.
    HRESULT STDMETHODCALLTYPE GetPage(UINT32 index, IPdfPage** page) override
    {
        *page = nullptr;
        if (index >= g_config->pages.size())
            return E_INVALIDARG;
        Page* p = new Page;
        p->index = index;
        *page = p;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_PageCount(UINT32* v) override
    {
        *v = static_cast<UINT32>(g_config->pages.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsPasswordProtected(BYTE* v) override { *v = 0; return S_OK; }
};

struct LoadOperation : public IAsyncOperation<IPdfDocument>, public IAsyncInfo, Counted {
    STANDIN_UNKNOWN(IAsyncOperation<IPdfDocument>)
    STANDIN_ASYNC_INFO
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return query(static_cast<IAsyncOperation<IPdfDocument>*>(this), static_cast<IAsyncInfo*>(this), iid, out);
    }
    // Only a completed load yields a document, and each successful call makes a new one.
    HRESULT STDMETHODCALLTYPE GetResults(IPdfDocument** results) override
    {
        *results = nullptr;
        if (core_.status() != kAsyncCompleted)
            return E_FAIL;
        *results = new Document;
        return S_OK;
    }
};

struct Statics : public IPdfDocumentStatics, Counted {
    STANDIN_UNKNOWN(IPdfDocumentStatics)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return query(this, nullptr, iid, out);
    }
    HRESULT STDMETHODCALLTYPE LoadFromFileAsync(IUnknown*, IAsyncOperation<IPdfDocument>**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE LoadFromFileWithPasswordAsync(IUnknown*, Hstring,
                                                            IAsyncOperation<IPdfDocument>**) override
    {
        return E_NOTIMPL;
    }
    // The load settings are copied into the operation at call time, so changing the config
    // afterwards does not affect a load already started.
    HRESULT STDMETHODCALLTYPE LoadFromStreamAsync(IRandomAccessStream*, IAsyncOperation<IPdfDocument>** op) override
    {
        LoadOperation* load = new LoadOperation;
        load->core_.delay_ms = g_config->load_delay_ms;
        load->core_.hang = g_config->load_hang;
        load->core_.error = g_config->load_error;
        load->core_.cancel_calls = &g_config->cancel_calls;
        *op = load;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LoadFromStreamWithPasswordAsync(IRandomAccessStream*, Hstring,
                                                              IAsyncOperation<IPdfDocument>**) override
    {
        return E_NOTIMPL;
    }
};

HRESULT WINAPI fake_ro_initialize(int32_t) { return S_OK; }
void WINAPI fake_ro_uninitialize() {}

// An Hstring here is a heap copy with a terminator, so name_of can use it as a C string. A length
// of 0 gives an empty string.
HRESULT WINAPI fake_create_string(const wchar_t* text, UINT32 length, Hstring* out)
{
    wchar_t* copy = new wchar_t[length + 1];
    wmemcpy(copy, text, length);
    copy[length] = 0;
    *out = reinterpret_cast<Hstring>(copy);
    return S_OK;
}

// Frees the array made by fake_create_string.
HRESULT WINAPI fake_delete_string(Hstring text)
{
    delete[] reinterpret_cast<wchar_t*>(text);
    return S_OK;
}

const wchar_t* name_of(Hstring text)
{
    return reinterpret_cast<const wchar_t*>(text);
}

HRESULT WINAPI fake_get_activation_factory(Hstring name, REFIID iid, void** out)
{
    *out = nullptr;
    // no_factory is checked before the name, so every class reports itself unregistered.
    if (g_config->no_factory)
        return REGDB_E_CLASSNOTREG;
    // Only the PdfDocument class asked for its statics interface gets a factory.
    if (wcscmp(name_of(name), L"Windows.Data.Pdf.PdfDocument") != 0 || iid != kIidPdfDocumentStatics)
        return E_NOINTERFACE;
    *out = static_cast<IPdfDocumentStatics*>(new Statics);
    return S_OK;
}

// Each activation makes new render options with a reference the caller owns.
HRESULT WINAPI fake_activate_instance(Hstring name, IInspectable** out)
{
    *out = nullptr;
    if (wcscmp(name_of(name), L"Windows.Data.Pdf.PdfPageRenderOptions") != 0)
        return REGDB_E_CLASSNOTREG;
    *out = new Options;
    return S_OK;
}

// Wraps the file stream that the renderer opens. The AddRef here is balanced by the Release in
// ~RandomAccessStream, and streams_wrapped lets a test see how many wraps happened.
HRESULT WINAPI fake_stream_over_stream(IStream* stream, int32_t, REFIID iid, void** out)
{
    *out = nullptr;
    if (iid != kIidRandomAccessStream)
        return E_NOINTERFACE;
    ++g_config->streams_wrapped;
    RandomAccessStream* wrapped = new RandomAccessStream;
    stream->AddRef();
    wrapped->stream = stream;
    *out = static_cast<IRandomAccessStream*>(wrapped);
    return S_OK;
}

// Fills every entry with a fake and reports success; nothing is loaded from the system.
bool standin_resolve(PdfWinrtEntries* e)
{
    e->ro_initialize = fake_ro_initialize;
    e->ro_uninitialize = fake_ro_uninitialize;
    e->create_string = fake_create_string;
    e->delete_string = fake_delete_string;
    e->get_activation_factory = fake_get_activation_factory;
    e->activate_instance = fake_activate_instance;
    e->stream_over_stream = fake_stream_over_stream;
    return true;
}

}  // namespace

// The config is stored before the resolver is set, so the fakes can rely on it once the resolver
// is active.
void standin_install(StandinConfig* config)
{
    g_config = config;
    pdf_winrt_set_resolver(standin_resolve);
}

// Runs in the reverse order of standin_install, so the config is cleared only after the resolver
// no longer hands out the fakes.
void standin_remove()
{
    pdf_winrt_set_resolver(nullptr);
    g_config = nullptr;
}

uint32_t standin_page_colour(uint32_t page)
{
    // Five colours repeat by page index: page 7 uses colours[2].
    static const uint32_t colours[] = {0xFFC03020, 0xFF20A040, 0xFF3050D0, 0xFFD0B010, 0xFF8020A0};
    return colours[page % 5];
}

int32_t standin_live_objects()
{
    return g_live.load();
}

// A new Action with a reference count of 1, returned through IAsyncAction. It draws on no config,
// so it works without standin_install.
IUnknown* standin_make_operation(uint32_t delay_ms, bool hang, HRESULT error, std::atomic<int32_t>* cancel_calls)
{
    Action* a = new Action;
    a->core_.delay_ms = delay_ms;
    a->core_.hang = hang;
    a->core_.error = error;
    a->core_.cancel_calls = cancel_calls;
    return static_cast<IAsyncAction*>(a);
}

std::wstring standin_write_file(const wchar_t* name)
{
    // The name is appended to the temp directory path as given.
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + name;
    // CREATE_ALWAYS replaces any earlier file of that name. The path is returned even when the
    // file cannot be created.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const char text[] = "%PDF-1.4\n% stand-in\n%%EOF\n";
        DWORD written = 0;
        // sizeof(text) - 1 leaves out the terminating zero.
        WriteFile(file, text, sizeof(text) - 1, &written, nullptr);
        CloseHandle(file);
    }
    return path;
}
