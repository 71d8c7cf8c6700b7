// A stream over memory.

#include "objidl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// Caps stream size at 256 MiB. Write and SetSize refuse growth past it with STG_E_MEDIUMFULL, and
// Seek refuses targets beyond it.
constexpr uint64_t kMaxStreamSize = 256u * 1024u * 1024u;

// Owns its bytes and a position that may lie past the end. The reference count starts at 1 for the
// creator, and the private destructor means objects die only through Release.
class MemoryStream final : public IStream
{
public:
    MemoryStream() = default;
    // Used by Clone: the vector is copied, so the clone and the original never share data
    // afterwards.
    MemoryStream(const std::vector<BYTE>& data, uint64_t position) : m_data(data), m_position(position) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == __uuidof(ISequentialStream) || iid == IID_IStream)
        {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }

    // Copies the lesser of `size` and the bytes after the position. A position at or past the end
    // reads 0 bytes and still returns S_OK. For example, with 10 bytes at position 8, asking for 5
    // reads 2 and leaves the position at 10.
    HRESULT STDMETHODCALLTYPE Read(void* data, ULONG size, ULONG* read) override
    {
        if (data == nullptr && size > 0)
        {
            return STG_E_INVALIDPOINTER;
        }
        const uint64_t available = m_position < m_data.size() ? m_data.size() - m_position : 0;
        const ULONG count = static_cast<ULONG>(std::min<uint64_t>(size, available));
        if (count > 0)
        {
            std::memcpy(data, m_data.data() + m_position, count);
        }
        m_position += count;
        if (read != nullptr)
        {
            *read = count;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* written) override
    {
        if (data == nullptr && size > 0)
        {
            return STG_E_INVALIDPOINTER;
        }
        // The cap is checked before anything changes, so a refused write leaves both the data and
        // the position untouched.
        if (m_position + size > kMaxStreamSize)
        {
            return STG_E_MEDIUMFULL;
        }
        if (m_position + size > m_data.size())
        {
            // Writing past the end zero-fills the gap. For example, with 4 bytes of data and the
            // position at 10, a 2-byte write grows the data to 12 and bytes 4 to 9 become zero.
            m_data.resize(static_cast<size_t>(m_position + size));
        }
        if (size > 0)
        {
            std::memcpy(m_data.data() + m_position, data, size);
        }
        m_position += size;
        if (written != nullptr)
        {
            *written = size;
        }
        return S_OK;
    }
    // The origin sets the base, and the signed move is added to it. A negative target, a target
    // past the cap or an unknown origin is refused with the position unchanged. Seeking past the
    // end does not grow the data.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        int64_t base = 0;
        switch (origin)
        {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(m_position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(m_data.size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        const int64_t target = base + move.QuadPart;
        if (target < 0 || static_cast<uint64_t>(target) > kMaxStreamSize)
        {
            return STG_E_INVALIDFUNCTION;
        }
        m_position = static_cast<uint64_t>(target);
        if (position != nullptr)
        {
            position->QuadPart = m_position;
        }
        return S_OK;
    }
    // The position is not moved. Shrinking below it makes later reads return 0 bytes until a seek.
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override
    {
        if (size.QuadPart > kMaxStreamSize)
        {
            return STG_E_MEDIUMFULL;
        }
        m_data.resize(static_cast<size_t>(size.QuadPart));
        return S_OK;
    }
    // Hands the target one Write of at most 0xFFFFFFFF bytes from the position. The position
    // advances and `read` reports the full count; `written` carries whatever the target reported.
    // The target's HRESULT is returned.
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override
    {
        if (target == nullptr)
        {
            return STG_E_INVALIDPOINTER;
        }
        const uint64_t available = m_position < m_data.size() ? m_data.size() - m_position : 0;
        const ULONG count = static_cast<ULONG>(std::min<uint64_t>({size.QuadPart, available, 0xFFFFFFFFu}));
        ULONG done = 0;
        const HRESULT hr = target->Write(m_data.data() + m_position, count, &done);
        m_position += count;
        if (read != nullptr)
        {
            read->QuadPart = count;
        }
        if (written != nullptr)
        {
            written->QuadPart = done;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD) override
    {
        if (status == nullptr)
        {
            return STG_E_INVALIDPOINTER;
        }
        // The whole structure is zeroed first, so the name is null and the times are zero; only
        // the type and the size are set, and the flag argument is ignored.
        std::memset(status, 0, sizeof *status);
        status->type = STGTY_STREAM;
        status->cbSize.QuadPart = m_data.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override
    {
        if (copy == nullptr)
        {
            return STG_E_INVALIDPOINTER;
        }
        *copy = new MemoryStream(m_data, m_position);
        return S_OK;
    }

private:
    ~MemoryStream() = default;

    ULONG m_references = 1;
    std::vector<BYTE> m_data;
    uint64_t m_position = 0;
};

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL, IStream** stream)
{
    if (stream == nullptr)
    {
        return E_INVALIDARG;
    }
    *stream = nullptr;
    // Only streams that own their memory are made. Any supplied handle gives E_NOTIMPL, and the
    // delete-on-release flag is ignored.
    if (memory != nullptr)
    {
        return E_NOTIMPL; // only streams over memory of their own
    }
    *stream = new MemoryStream();
    return S_OK;
}
