/*
 * Wraps a read-only file stream in a COM IStream that consults a ThumbReadGate before each Read
 * and CopyTo. thumbcache_open_gated_stream opens the file with SHCreateStreamOnFileEx and hands
 * back a GatedStream that holds the file stream's reference. GatedStream forwards Seek and Stat,
 * refuses writes and size changes, and fails reads with E_ABORT once the gate's callback reports
 * cancellation. The gate's refused flag is shared with the caller, which reads it afterwards to
 * learn whether the decode was cut short.
 */
#include "thumbs/thumbcache_stream.h"

#include <shlwapi.h>

#include <new>

namespace {

// Delegates to the file stream; only Read and CopyTo ask the gate first.
class GatedStream final : public IStream {
public:
    // Takes over the caller's reference to inner, which is released when the last reference to
    // this stream goes. The gate is only borrowed.
    GatedStream(IStream* inner, ThumbReadGate* gate) : inner_(inner), gate_(gate) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Only IUnknown, ISequentialStream and IStream are answered, all with the same pointer,
        // and each answer adds a reference.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) || IsEqualIID(iid, IID_IStream)) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The inner stream is released before the object is deleted, because inner_ cannot be
        // reached afterwards.
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) {
            inner_->Release();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG bytes, ULONG* read) override
    {
        // A refused read reports 0 bytes and E_ABORT, so the decoder stops instead of treating the
        // data as short.
        if (refuse()) {
            if (read)
                *read = 0;
            return E_ABORT;
        }
        return inner_->Read(buffer, bytes, read);
    }
    // Write and SetSize are refused with STG_E_ACCESSDENIED, which keeps the file unchanged
    // whatever GDI+ asks for.
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override
    {
        if (written)
            *written = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        return inner_->Seek(move, origin, position);
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER bytes, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override
    {
        if (refuse())
            return E_ABORT;
        return inner_->CopyTo(to, bytes, read, written);
    }
    // Commit and Revert report success because nothing is ever written.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override { return inner_->Stat(stat, flags); }
    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

private:
    // Once refused, every later read is refused too: the decoder must not
    // resume on bytes that do not follow what it last read.
    bool refuse()
    {
        // Comparing 0 with 0 reads the flag atomically without changing it.
        if (InterlockedCompareExchange(&gate_->refused, 0, 0))
            return true;
        // A null callback means reads are never refused.
        if (!gate_->cancelled || !gate_->cancelled(gate_->context))
            return false;
        InterlockedExchange(&gate_->refused, 1);
        return true;
    }

    // Starts at 1 for the reference handed out through *out.
    volatile LONG refs_ = 1;
    IStream* inner_;
    ThumbReadGate* gate_;
};

}  // namespace

HRESULT thumbcache_open_gated_stream(const wchar_t* path, ThumbReadGate* gate, IStream** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!path || !gate)
        return E_INVALIDARG;
    IStream* file = nullptr;
    // Opened read-only and without denying any sharing, so other programs can go on writing,
    // renaming or deleting the file.
    const HRESULT hr =
        SHCreateStreamOnFileEx(path, STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &file);
    if (FAILED(hr))
        return hr;
    GatedStream* stream = new (std::nothrow) GatedStream(file, gate);
    if (!stream) {
        // If the wrapper cannot be allocated, the file stream's only reference is released here so
        // no handle stays open.
        file->Release();
        return E_OUTOFMEMORY;
    }
    *out = stream;
    return S_OK;
}
