// The few Windows Runtime interfaces that PDF rendering uses, declared at the
// binary level. MinGW-w64 ships no headers for Windows.Data.Pdf, so the
// interfaces are written out here from their documented method order; only
// the slots we call need their exact signatures, but every slot before them
// must be present so the vtable offsets match.
//
// All types live in namespace pdfabi so they never meet declarations of the
// same names that a newer toolchain header might bring.
#pragma once

#include <cstdint>

#include <windows.h>
#include <unknwn.h>

namespace pdfabi {

// An HSTRING handle (opaque; made and deleted by WindowsCreateString and
// WindowsDeleteString).
struct HstringHeader;
typedef HstringHeader* Hstring;

struct Size {
    FLOAT width;
    FLOAT height;
};

struct Rect {
    FLOAT x, y, width, height;
};

struct Color {
    BYTE a, r, g, b;
};

enum AsyncStatus : int32_t { kAsyncStarted = 0, kAsyncCompleted = 1, kAsyncCanceled = 2, kAsyncError = 3 };

// IInspectable: IUnknown plus three slots.
struct IInspectable : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(Hstring* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(int32_t* level) = 0;
};

// Windows.Foundation.IAsyncInfo, 00000036-0000-0000-C000-000000000046.
struct IAsyncInfo : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// Windows.Foundation.IAsyncOperation<T> for an interface type T. Each
// specialisation has its own IID; we never ask for it, because the methods
// that start an operation hand it out already typed. The completion handler
// slots are not used (we poll IAsyncInfo).
template <typename T>
struct IAsyncOperation : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(T** results) = 0;
};

// Windows.Foundation.IAsyncAction (handed out typed, never asked for).
struct IAsyncAction : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults() = 0;
};

// Windows.Storage.Streams.IRandomAccessStream,
// 905A0FE1-BC53-11DF-8C49-001E4FC686DA. Only handed on, never called.
struct IRandomAccessStream : public IInspectable {};

// Windows.Data.Pdf.IPdfPageRenderOptions, 3C98056F-B7CF-4C29-9A04-52D90267F425.
struct IPdfPageRenderOptions : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_SourceRect(Rect* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_SourceRect(Rect value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DestinationWidth(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DestinationWidth(UINT32 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DestinationHeight(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DestinationHeight(UINT32 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BackgroundColor(Color* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BackgroundColor(Color value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsIgnoringHighContrast(BYTE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsIgnoringHighContrast(BYTE value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BitmapEncoderId(GUID* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BitmapEncoderId(GUID value) = 0;
};

// Windows.Data.Pdf.IPdfPage (handed out typed by IPdfDocument::GetPage).
struct IPdfPage : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RenderToStreamAsync(IRandomAccessStream* output, IAsyncAction** action) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenderWithOptionsToStreamAsync(IRandomAccessStream* output,
                                                                     IPdfPageRenderOptions* options,
                                                                     IAsyncAction** action) = 0;
    virtual HRESULT STDMETHODCALLTYPE PreparePageAsync(IAsyncAction** action) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Index(UINT32* value) = 0;
    // In device-independent pixels (1/96 inch).
    virtual HRESULT STDMETHODCALLTYPE get_Size(Size* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Dimensions(IUnknown** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Rotation(int32_t* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PreferredZoom(FLOAT* value) = 0;
};

// Windows.Data.Pdf.IPdfDocument (the result of the load operation).
struct IPdfDocument : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetPage(UINT32 index, IPdfPage** page) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PageCount(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsPasswordProtected(BYTE* value) = 0;
};

// Windows.Data.Pdf.IPdfDocumentStatics, 433A0B5F-C007-4788-90F2-08143D922599.
struct IPdfDocumentStatics : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE LoadFromFileAsync(IUnknown* file,
                                                        IAsyncOperation<IPdfDocument>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadFromFileWithPasswordAsync(IUnknown* file, Hstring password,
                                                                    IAsyncOperation<IPdfDocument>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadFromStreamAsync(IRandomAccessStream* stream,
                                                          IAsyncOperation<IPdfDocument>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadFromStreamWithPasswordAsync(IRandomAccessStream* stream,
                                                                      Hstring password,
                                                                      IAsyncOperation<IPdfDocument>** operation) = 0;
};

constexpr IID kIidAsyncInfo = {0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidRandomAccessStream = {0x905A0FE1, 0xBC53, 0x11DF,
                                        {0x8C, 0x49, 0x00, 0x1E, 0x4F, 0xC6, 0x86, 0xDA}};
constexpr IID kIidPdfPageRenderOptions = {0x3C98056F, 0xB7CF, 0x4C29,
                                          {0x9A, 0x04, 0x52, 0xD9, 0x02, 0x67, 0xF4, 0x25}};
constexpr IID kIidPdfDocumentStatics = {0x433A0B5F, 0xC007, 0x4788,
                                        {0x90, 0xF2, 0x08, 0x14, 0x3D, 0x92, 0x25, 0x99}};

// RO_INIT_MULTITHREADED and BSOS_DEFAULT.
constexpr int32_t kRoInitMultithreaded = 1;
constexpr int32_t kStreamOverStreamDefault = 0;

// The run-time entry points, as combase.dll and shcore.dll export them.
typedef HRESULT(WINAPI* RoInitializeFn)(int32_t type);
typedef void(WINAPI* RoUninitializeFn)();
typedef HRESULT(WINAPI* WindowsCreateStringFn)(const wchar_t* text, UINT32 length, Hstring* out);
typedef HRESULT(WINAPI* WindowsDeleteStringFn)(Hstring text);
typedef HRESULT(WINAPI* RoGetActivationFactoryFn)(Hstring class_id, REFIID iid, void** factory);
typedef HRESULT(WINAPI* RoActivateInstanceFn)(Hstring class_id, IInspectable** instance);
typedef HRESULT(WINAPI* CreateRandomAccessStreamOverStreamFn)(IStream* stream, int32_t options, REFIID iid,
                                                               void** out);

}  // namespace pdfabi
