/*
 * Supplies a fake source reader whose samples are real Media Foundation samples wrapping a
 * FakeBuffer drawn from g_fake_reader_script. fake_reader_entries must run first: it fills the
 * table from the system, keeps the system's sample and media-type creators, and swaps in
 * create_reader. Each ReadSample consumes the next scripted FakeRead, while g_fake_reader_log
 * counts reads, records seeks and tracks the live readers and buffers. The script is read whenever
 * an object is built or called.
 */
#include "tests/video/fake_source_reader.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <cstring>
#include <new>

FakeReaderScript g_fake_reader_script;
FakeReaderLog g_fake_reader_log;

namespace {

// ReadSample and GetCurrentMediaType call these pointers, so they work only after
// fake_reader_entries has succeeded.
typedef HRESULT(WINAPI* CreateSampleFn)(IMFSample** sample);
CreateSampleFn g_create_sample = nullptr;
HRESULT(WINAPI* g_create_media_type)(IMFMediaType** type) = nullptr;

class FakeBuffer : public IMFMediaBuffer, public IMF2DBuffer {
public:
    explicit FakeBuffer(FakeRead kind)
    {
        const FakeReaderScript& s = g_fake_reader_script;
        pitch_ = s.stride;
        // Memory rows are |stride| bytes apart. With the defaults 64 x 48 and stride 256, the
        // buffer is 256 * 48 = 12288 bytes, which is exactly four bytes per pixel.
        const uint64_t row = static_cast<uint64_t>(pitch_ < 0 ? -static_cast<int64_t>(pitch_) : pitch_);
        size_ = static_cast<DWORD>(row * s.height);
        // The trailing () zero-fills the array, which is why FAKE_READ_BLACK needs no drawing.
        data_ = new uint8_t[size_]();
        for (uint32_t y = 0; y < s.height; ++y) {
            // With a negative stride, image row y goes to memory row height - 1 - y, so row 0 of
            // the picture is the last row in memory, as in a bottom-up layout.
            uint8_t* line = data_ + (pitch_ < 0 ? (s.height - 1 - y) : y) * row;
            for (uint32_t x = 0; x < s.width; ++x) {
                uint8_t* p = line + 4 * x;
                if (kind == FAKE_READ_COLOUR) {
                    // In RGB32 the bytes run B, G, R, X, so byte 2 is red and byte 0 is blue. With
                    // height 48, rows 0 to 23 get red 200 and the rest get blue 200.
                    p[y < s.height / 2 ? 2 : 0] = 200;
                } else if (kind == FAKE_READ_DARK) {
                    p[0] = p[1] = p[2] = 5;
                }
            }
        }
        // The reported length falls short of the allocation by short_by, e.g. 12288 - 4 = 12284,
        // while Lock and GetMaxLength still give the full size.
        length_ = size_ - s.short_by;
        has_2d_ = s.buffer_2d;
        InterlockedIncrement(&g_fake_reader_log.live);
    }
    virtual ~FakeBuffer()
    {
        delete[] data_;
        InterlockedDecrement(&g_fake_reader_log.live);
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // IMF2DBuffer is offered only when the script allows it, which lets a test force the
        // caller onto plain Lock.
        if (iid == IID_IUnknown || iid == IID_IMFMediaBuffer)
            *out = static_cast<IMFMediaBuffer*>(this);
        else if (iid == IID_IMF2DBuffer && has_2d_)
            *out = static_cast<IMF2DBuffer*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP Lock(BYTE** data, DWORD* max, DWORD* current) override
    {
        *data = data_;
        if (max)
            *max = size_;
        if (current)
            *current = length_;
        return S_OK;
    }
    STDMETHODIMP Unlock() override { return S_OK; }
    STDMETHODIMP GetCurrentLength(DWORD* length) override
    {
        *length = length_;
        return S_OK;
    }
    STDMETHODIMP SetCurrentLength(DWORD length) override
    {
        length_ = length;
        return S_OK;
    }
    STDMETHODIMP GetMaxLength(DWORD* max) override
    {
        *max = size_;
        return S_OK;
    }
    STDMETHODIMP Lock2D(BYTE** scan0, LONG* pitch) override
    {
        // scan0 is the picture's top row: for stride -256 and height 48 it is data + 47 * 256 =
        // data + 12032. Stepping by the negative pitch then walks up through memory. Height is
        // read from the script at this call, not at construction.
        const uint32_t rows = g_fake_reader_script.height;
        *scan0 = pitch_ < 0 ? data_ + static_cast<size_t>(rows - 1) * static_cast<size_t>(-pitch_) : data_;
        *pitch = pitch_;
        return S_OK;
    }
    STDMETHODIMP Unlock2D() override { return S_OK; }
    STDMETHODIMP GetScanline0AndPitch(BYTE** scan0, LONG* pitch) override { return Lock2D(scan0, pitch); }
    STDMETHODIMP IsContiguousFormat(BOOL* contiguous) override
    {
        *contiguous = TRUE;
        return S_OK;
    }
    STDMETHODIMP GetContiguousLength(DWORD* length) override { return GetCurrentLength(length); }
    STDMETHODIMP ContiguousCopyTo(BYTE*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ContiguousCopyFrom(const BYTE*, DWORD) override { return E_NOTIMPL; }

private:
    LONG refs_ = 1;
    uint8_t* data_ = nullptr;
    DWORD size_ = 0, length_ = 0;
    LONG pitch_ = 0;
    bool has_2d_ = true;
};

class FakeReader : public IMFSourceReader {
public:
    // Shares the live counter with FakeBuffer. When the counter is back at its starting value,
    // every reader and buffer has been released.
    FakeReader() { InterlockedIncrement(&g_fake_reader_log.live); }
    virtual ~FakeReader() { InterlockedDecrement(&g_fake_reader_log.live); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMFSourceReader) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP GetStreamSelection(DWORD, BOOL* selected) override
    {
        *selected = TRUE;
        return S_OK;
    }
    STDMETHODIMP SetStreamSelection(DWORD, BOOL) override { return S_OK; }
    STDMETHODIMP GetNativeMediaType(DWORD, DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentMediaType(DWORD, IMFMediaType** type) override
    {
        const FakeReaderScript& s = g_fake_reader_script;
        IMFMediaType* t = nullptr;
        HRESULT hr = g_create_media_type(&t);
        if (FAILED(hr))
            return hr;
        t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        t->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
        // Width goes in the high 32 bits and height in the low 32 bits, so 64 x 48 packs to
        // 0x0000004000000030.
        t->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(s.width) << 32) | s.height);
        // The signed stride is stored as its UINT32 bit pattern, so -256 becomes 0xFFFFFF00.
        if (s.default_stride)
            t->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(s.stride));
        *type = t;
        return S_OK;
    }
    STDMETHODIMP SetCurrentMediaType(DWORD, DWORD*, IMFMediaType*) override { return S_OK; }
    STDMETHODIMP SetCurrentPosition(REFGUID, REFPROPVARIANT position) override
    {
        g_fake_reader_log.seeks.push_back(position.hVal.QuadPart);
        return S_OK;
    }
    STDMETHODIMP ReadSample(DWORD, DWORD, DWORD* stream, DWORD* flags, LONGLONG* time, IMFSample** sample) override
    {
        const FakeReaderScript& s = g_fake_reader_script;
        // The counter advances on every call, failures included. Once past the script's end, each
        // read is an end of stream.
        const size_t index = static_cast<size_t>(g_fake_reader_log.reads++);
        const FakeRead kind = index < s.reads.size() ? s.reads[index] : FAKE_READ_END;
        if (s.read_sleep_ms)
            Sleep(s.read_sleep_ms);
        *stream = 0;
        *flags = 0;
        *time = 0;
        *sample = nullptr;
        // The outputs were cleared above, so FAIL, NOTHING and END all leave a null sample and
        // time 0.
        switch (kind) {
        case FAKE_READ_FAIL: return E_FAIL;
        case FAKE_READ_NOTHING: return S_OK;
        case FAKE_READ_END: *flags = MF_SOURCE_READERF_ENDOFSTREAM; return S_OK;
        default: break;
        }
        IMFSample* made = nullptr;
        HRESULT hr = g_create_sample(&made);
        if (FAILED(hr))
            return hr;
        FakeBuffer* buffer = new FakeBuffer(kind);
        // AddBuffer takes its own reference, so releasing ours leaves the sample as the buffer's
        // only owner.
        made->AddBuffer(static_cast<IMFMediaBuffer*>(buffer));
        buffer->Release();
        *sample = made;
        return S_OK;
    }
    STDMETHODIMP Flush(DWORD) override { return S_OK; }
    STDMETHODIMP GetServiceForStream(DWORD, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
    STDMETHODIMP GetPresentationAttribute(DWORD, REFGUID key, PROPVARIANT* value) override
    {
        // Only MF_PD_DURATION is known. A zero duration is reported as a missing attribute rather
        // than as a zero length.
        if (key != MF_PD_DURATION || g_fake_reader_script.duration == 0)
            return MF_E_ATTRIBUTENOTFOUND;
        value->vt = VT_UI8;
        value->uhVal.QuadPart = g_fake_reader_script.duration;
        return S_OK;
    }

private:
    LONG refs_ = 1;
};

HRESULT WINAPI create_reader(LPCWSTR, IMFAttributes*, IMFSourceReader** reader)
{
    *reader = new FakeReader();
    return S_OK;
}

}  // namespace

bool fake_reader_entries(VideoMfEntries* out)
{
    video_mf_override_for_test(nullptr, -1);
    HMODULE plat = video_load_system_dll(L"mfplat.dll");
    if (!plat || !video_mf_entries(out))
        return false;
    g_create_sample = reinterpret_cast<CreateSampleFn>(reinterpret_cast<void*>(GetProcAddress(plat, "MFCreateSample")));
    g_create_media_type = out->create_media_type;
    // Only the reader entry is replaced; the system's start-up, attribute and media-type entries
    // stay as loaded.
    out->create_source_reader_from_url = create_reader;
    return g_create_sample != nullptr;
}
