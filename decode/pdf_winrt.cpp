// pdf_winrt_render and its helpers.
#include "decode/pdf_winrt.h"

#include <atomic>

#include <shlwapi.h>

#include "core/system_library.h"
#include "image/image_alloc.h"
#include "image/image_gdiplus.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using pdfabi::AsyncStatus;
using pdfabi::Hstring;
using pdfabi::IAsyncAction;
using pdfabi::IAsyncInfo;
using pdfabi::IAsyncOperation;
using pdfabi::IInspectable;
using pdfabi::IPdfDocument;
using pdfabi::IPdfDocumentStatics;
using pdfabi::IPdfPage;
using pdfabi::IPdfPageRenderOptions;
using pdfabi::IRandomAccessStream;

namespace {

// Module handles cached across renders by pdf_load_system_dll_once. Nothing in this file frees
// them once they are stored.
HMODULE volatile g_combase = nullptr;
HMODULE volatile g_shcore = nullptr;
// When set through pdf_winrt_set_resolver, this function fills the entry table in place of the
// system DLL lookups.
std::atomic<PdfWinrtResolver> g_resolver{nullptr};

// A null module yields a null entry and false, so a DLL that failed to load just makes its lookups
// fail.
template <typename T>
bool lookup(HMODULE module, const char* name, T* out)
{
    *out = module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    return *out != nullptr;
}

bool cancelled(const CancelFlag* flag)
{
    return util_flag_test(flag) != 0;
}

// Everything one render holds; released in reverse order at the end.
struct RenderState {
    PdfWinrtEntries api = {};
    bool ro_initialized = false;
    IPdfDocumentStatics* statics = nullptr;
    IStream* file = nullptr;
    IRandomAccessStream* input = nullptr;
    IAsyncOperation<IPdfDocument>* load = nullptr;
    IPdfDocument* document = nullptr;
    IPdfPage* page = nullptr;
    IInspectable* options_object = nullptr;
    IPdfPageRenderOptions* options = nullptr;
    IStream* memory = nullptr;
    IRandomAccessStream* output = nullptr;
    IAsyncAction* render = nullptr;
};

// The HSTRING is deleted after the factory call whatever that call returned. If creation fails,
// the creation error is returned and no factory is requested.
HRESULT activation_factory(RenderState* s, const wchar_t* class_name, REFIID iid, void** out)
{
    Hstring name = nullptr;
    HRESULT hr = s->api.create_string(class_name, static_cast<UINT32>(wcslen(class_name)), &name);
    if (SUCCEEDED(hr)) {
        hr = s->api.get_activation_factory(name, iid, out);
        s->api.delete_string(name);
    }
    return hr;
}

HRESULT activate(RenderState* s, const wchar_t* class_name, IInspectable** out)
{
    Hstring name = nullptr;
    HRESULT hr = s->api.create_string(class_name, static_cast<UINT32>(wcslen(class_name)), &name);
    if (SUCCEEDED(hr)) {
        hr = s->api.activate_instance(name, out);
        s->api.delete_string(name);
    }
    return hr;
}

// Releases the previously fetched page first, so the collect loop holds one page at a time and
// s->page ends as the page that render_page draws.
HRESULT page_size_dip(RenderState* s, uint32_t index, pdfabi::Size* size)
{
    pdf_com_release(s->page);
    s->page = nullptr;
    HRESULT hr = s->document->GetPage(index, &s->page);
    if (SUCCEEDED(hr) && !s->page)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = s->page->get_Size(size);
    return hr;
}

// Rewinds the rendered stream and decodes it into a detached 32-bit ARGB
// bitmap of exactly width x height at dpi.
HRESULT decode_rendered(RenderState* s, PdfJob* job, uint32_t width, uint32_t height)
{
    // The render leaves the stream position after the written data, so it is rewound before GDI+
    // reads it.
    LARGE_INTEGER zero = {};
    if (FAILED(s->memory->Seek(zero, STREAM_SEEK_SET, nullptr)))
        return E_FAIL;
    GpBitmap* decoded = nullptr;
    if (GdipCreateBitmapFromStreamICM(s->memory, &decoded) != Ok || !decoded)
        return E_FAIL;
    HRESULT hr = E_FAIL;
    GpBitmap* clone = nullptr;
    // The clone fixes the format at 32-bit ARGB and the size at the requested pixels. If the
    // decoded bitmap is smaller than width x height, the clone fails and the result is E_FAIL.
    if (GdipCloneBitmapAreaI(0, 0, static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB, decoded,
                             &clone) == Ok &&
        clone) {
        const REAL dpi = static_cast<REAL>(job->dpi);
        if (GdipBitmapSetResolution(clone, dpi, dpi) == Ok) {
            job->image = clone;
            clone = nullptr;
            hr = S_OK;
        }
    }
    if (clone)
        image_dispose(clone);
    image_dispose(decoded);
    return hr;
}

HRESULT render_page(RenderState* s, PdfJob* job, const CancelFlag* cancel)
{
    // page_count was read from the document in render_steps, so an index past the last page fails
    // before any page is fetched.
    if (job->page >= job->page_count)
        return E_INVALIDARG;
    pdfabi::Size size = {};
    HRESULT hr = page_size_dip(s, job->page, &size);
    if (FAILED(hr))
        return hr;
    uint32_t width = 0, height = 0;
    if (!pdf_render_size(size.width, size.height, job->dpi, job->pixel_cap, job->max_side, &width, &height))
        return kPdfPageTooLarge;

    hr = activate(s, L"Windows.Data.Pdf.PdfPageRenderOptions", &s->options_object);
    if (SUCCEEDED(hr) && !s->options_object)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = s->options_object->QueryInterface(pdfabi::kIidPdfPageRenderOptions, reinterpret_cast<void**>(&s->options));
    if (SUCCEEDED(hr))
        hr = s->options->put_DestinationWidth(width);
    if (SUCCEEDED(hr))
        hr = s->options->put_DestinationHeight(height);
    if (SUCCEEDED(hr))
        hr = s->options->put_BackgroundColor(pdfabi::Color{0xFF, 0xFF, 0xFF, 0xFF});
    if (SUCCEEDED(hr))
        hr = s->options->put_IsIgnoringHighContrast(1);
    // The HGLOBAL is allocated by the stream and freed when the stream is released, so memory is
    // its only owner.
    if (SUCCEEDED(hr))
        hr = CreateStreamOnHGlobal(nullptr, TRUE, &s->memory);
    if (SUCCEEDED(hr))
        hr = s->api.stream_over_stream(s->memory, pdfabi::kStreamOverStreamDefault, pdfabi::kIidRandomAccessStream,
                                       reinterpret_cast<void**>(&s->output));
    if (SUCCEEDED(hr))
        hr = s->page->RenderWithOptionsToStreamAsync(s->output, s->options, &s->render);
    if (SUCCEEDED(hr) && !s->render)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = pdf_async_wait(s->render, cancel, job->time_out_ms);
    if (SUCCEEDED(hr))
        hr = s->render->GetResults();
    // Checked after completion as well, so a cancel that comes while the render finishes still
    // discards the image.
    if (SUCCEEDED(hr) && cancelled(cancel))
        hr = E_ABORT;
    if (SUCCEEDED(hr))
        hr = decode_rendered(s, job, width, height);
    return hr;
}

HRESULT collect_sizes(RenderState* s, PdfJob* job, const CancelFlag* cancel)
{
    if (job->page_count < 1 || job->page_count > kPdfMaxPages)
        return E_INVALIDARG;
    // The array is allocated before the loop. On an early return it stays in job->sizes, and
    // pdf_winrt_render frees it because the result is not S_OK.
    job->sizes = static_cast<PdfPageSize*>(image_alloc_array(job->page_count, sizeof(PdfPageSize)));
    if (!job->sizes)
        return E_OUTOFMEMORY;
    for (uint32_t i = 0; i < job->page_count; ++i) {
        if (cancelled(cancel))
            return E_ABORT;
        pdfabi::Size size = {};
        const HRESULT hr = page_size_dip(s, i, &size);
        if (FAILED(hr))
            return hr;
        // A page of invalid size fails the whole collection, so the continuous view never gets a
        // partial list.
        if (!pdf_collect_size(size.width, size.height, job->dpi, &job->sizes[i]))
            return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT render_steps(RenderState* s, PdfJob* job, const CancelFlag* cancel)
{
    // ro_initialized is set only after success, so RoUninitialize runs only to balance a
    // successful RoInitialize.
    HRESULT hr = s->api.ro_initialize(pdfabi::kRoInitMultithreaded);
    if (FAILED(hr))
        return hr;
    s->ro_initialized = true;

    // The factory comes first: without the PDF component (older Windows,
    // Wine) nothing else is touched, in particular not the stream wrapper,
    // which some systems export only as a stub that raises when called.
    hr = activation_factory(s, L"Windows.Data.Pdf.PdfDocument", pdfabi::kIidPdfDocumentStatics,
                            reinterpret_cast<void**>(&s->statics));
    if (SUCCEEDED(hr) && !s->statics)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = SHCreateStreamOnFileEx(job->path, STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                    nullptr, &s->file);
    if (SUCCEEDED(hr))
        hr = s->api.stream_over_stream(s->file, pdfabi::kStreamOverStreamDefault, pdfabi::kIidRandomAccessStream,
                                       reinterpret_cast<void**>(&s->input));
    // Cancel is checked between the blocking steps, before the document load and before the page
    // work starts.
    if (SUCCEEDED(hr) && cancelled(cancel))
        hr = E_ABORT;
    if (SUCCEEDED(hr))
        hr = s->statics->LoadFromStreamAsync(s->input, &s->load);
    if (SUCCEEDED(hr) && !s->load)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = pdf_async_wait(s->load, cancel, job->time_out_ms);
    if (SUCCEEDED(hr))
        hr = s->load->GetResults(&s->document);
    if (SUCCEEDED(hr) && !s->document)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = s->document->get_PageCount(&job->page_count);
    if (SUCCEEDED(hr) && cancelled(cancel))
        hr = E_ABORT;
    // Any mode other than kPdfModeRender collects sizes.
    if (SUCCEEDED(hr))
        hr = job->mode == kPdfModeRender ? render_page(s, job, cancel) : collect_sizes(s, job, cancel);
    return hr;
}

}  // namespace

HMODULE pdf_load_system_dll_once(const wchar_t* name, HMODULE volatile* cell)
{
    // If two threads load at the same time, both may call LoadLibrary. The compare-exchange loser
    // frees its own handle and returns the winner's, so the cell holds a single handle.
    HMODULE current = __atomic_load_n(cell, __ATOMIC_ACQUIRE);
    if (current)
        return current;
    HMODULE mine = file_load_system_library(name);
    if (!mine)
        return nullptr;
    HMODULE expected = nullptr;
    if (__atomic_compare_exchange_n(cell, &expected, mine, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return mine;
    FreeLibrary(mine);
    return expected;
}

void pdf_com_release(IUnknown* object)
{
    if (object)
        object->Release();
}

bool pdf_winrt_resolve_system(PdfWinrtEntries* e)
{
    HMODULE combase = pdf_load_system_dll_once(L"combase.dll", &g_combase);
    HMODULE shcore = pdf_load_system_dll_once(L"shcore.dll", &g_shcore);
    // Each lookup runs before ok is tested, so every entry is filled with a pointer or null even
    // after a failure. The result is true only when all seven names are found.
    bool ok = lookup(combase, "RoInitialize", &e->ro_initialize);
    ok = lookup(combase, "RoUninitialize", &e->ro_uninitialize) && ok;
    ok = lookup(combase, "WindowsCreateString", &e->create_string) && ok;
    ok = lookup(combase, "WindowsDeleteString", &e->delete_string) && ok;
    ok = lookup(combase, "RoGetActivationFactory", &e->get_activation_factory) && ok;
    ok = lookup(combase, "RoActivateInstance", &e->activate_instance) && ok;
    ok = lookup(shcore, "CreateRandomAccessStreamOverStream", &e->stream_over_stream) && ok;
    return ok;
}

void pdf_winrt_set_resolver(PdfWinrtResolver resolver)
{
    g_resolver.store(resolver);
}

bool decode_is_windows10_or_later(void)
{
    typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOW*);
    // ntdll is always mapped into a process, so GetModuleHandleW needs no load. RtlGetVersion
    // returns 0 on success.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    RtlGetVersionFn get_version = nullptr;
    if (!lookup(ntdll, "RtlGetVersion", &get_version))
        return false;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    return get_version(&info) == 0 && info.dwMajorVersion >= 10;
}

HRESULT pdf_async_wait(IUnknown* operation, const CancelFlag* cancel, uint32_t time_out_ms)
{
    IAsyncInfo* info = nullptr;
    // A null operation gives E_POINTER instead of a crash, and the IAsyncInfo reference is
    // released on every path out of the loop.
    HRESULT hr = operation ? operation->QueryInterface(pdfabi::kIidAsyncInfo, reinterpret_cast<void**>(&info)) : E_POINTER;
    if (SUCCEEDED(hr) && !info)
        hr = E_NOINTERFACE;
    if (FAILED(hr))
        return hr;
    // GetTickCount64 does not wrap, so the unsigned difference measures elapsed time correctly.
    // With 120,000 ms and 10 ms sleeps, that is about 12,000 polls.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        AsyncStatus status = pdfabi::kAsyncStarted;
        hr = info->get_Status(&status);
        if (FAILED(hr))
            break;
        if (status == pdfabi::kAsyncCompleted) {
            hr = S_OK;
            break;
        }
        if (status == pdfabi::kAsyncError) {
            HRESULT code = S_OK;
            // An error status whose reported code is missing or not a failure still gives E_FAIL,
            // so an error is never returned as success.
            hr = SUCCEEDED(info->get_ErrorCode(&code)) && FAILED(code) ? code : E_FAIL;
            break;
        }
        if (status == pdfabi::kAsyncCanceled) {
            hr = E_ABORT;
            break;
        }
        // Cancel or time-out asks the operation to stop and reports E_ABORT without waiting for it
        // to reach the canceled state.
        if (cancelled(cancel) || GetTickCount64() - start > time_out_ms) {
            info->Cancel();
            hr = E_ABORT;
            break;
        }
        Sleep(10);
    }
    info->Release();
    return hr;
}

void pdf_winrt_render(PdfJob* job)
{
    // A job with no external flag polls its own, which is the flag the wait dialog sets in
    // decode_pdf_load_page.
    const CancelFlag* cancel = job->cancel ? job->cancel : &job->own_cancel;
    job->image = nullptr;
    job->sizes = nullptr;
    RenderState s;
    PdfWinrtResolver resolver = g_resolver.load();
    // If the entry points cannot be resolved, the result is E_NOTIMPL, which decode_failure_text
    // maps to the Windows 10 message.
    const bool resolved = resolver ? resolver(&s.api) : pdf_winrt_resolve_system(&s.api);
    HRESULT hr = resolved ? render_steps(&s, job, cancel) : E_NOTIMPL;

    // Released in reverse order of acquisition, and all before RoUninitialize, so no object
    // outlives the runtime initialisation.
    pdf_com_release(s.render);
    pdf_com_release(s.output);
    pdf_com_release(s.memory);
    pdf_com_release(s.options);
    pdf_com_release(s.options_object);
    pdf_com_release(s.page);
    pdf_com_release(s.document);
    pdf_com_release(s.load);
    pdf_com_release(s.input);
    pdf_com_release(s.file);
    pdf_com_release(s.statics);
    if (s.ro_initialized)
        s.api.ro_uninitialize();
    // Success codes other than S_OK become E_FAIL, and the image and sizes are discarded, so
    // callers only find outputs when the result is S_OK.
    if (hr != S_OK) {
        if (SUCCEEDED(hr))
            hr = E_FAIL;
        image_dispose(job->image);
        job->image = nullptr;
        image_free(job->sizes);
        job->sizes = nullptr;
    }
    job->result = hr;
}
