/*
 * Serves the host's calls on a search filter from one held chunk. Initialize keeps the stream and
 * lets the derived class open it; each GetChunk then has NextChunkValue refill m_chunk, and
 * GetText or GetValue hand that chunk out. m_textPos marks how much of its text has gone out
 * already, so it has to return to 0 whenever the chunk changes.
 */
#include "FilterBase.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Bounds how often one GetChunk call asks again after S_FALSE; when all 256 tries give S_FALSE,
// the host gets S_FALSE.
constexpr int kMaxSkippedChunks = 256;
}

// The host's stream may be a C function table (HvkShellApi.h) that carries none of the C++ type
// information UndefinedBehaviorSanitizer's vptr check reads, so calls on it are left unchecked.
__attribute__((no_sanitize("vptr"))) CFilterBase::~CFilterBase()
{
    if (m_stream)
        m_stream->Release();
}

// A call on the host's stream: no vptr check (see CFilterBase::~CFilterBase).
__attribute__((no_sanitize("vptr"))) HRESULT CFilterBase::Initialize(IStream* stream, uint32_t mode)
{
    if (m_stream)
        m_stream->Release();
    m_stream = stream;
    if (m_stream)
        m_stream->AddRef();
    m_mode = mode;
    // Comes last because the derived open step reads m_stream and m_mode. It runs for a null
    // stream too, which the derived class has to refuse.
    return OpenStream();
}

// The derived filter is not told, so its walk goes on from where it stood.
HRESULT CFilterBase::Init(uint32_t, uint32_t, const FULLPROPSPEC*, uint32_t*)
{
    m_chunkId = 0;
    m_textPos = 0;
    m_chunk.Clear();
    return S_OK;
}

HRESULT CFilterBase::GetChunk(STAT_CHUNK* out)
{
    if (!out)
        return E_INVALIDARG;
    HRESULT hr = S_FALSE;
    for (int i = 0; i < kMaxSkippedChunks && hr == S_FALSE; ++i) {
        m_textPos = 0;
        hr = NextChunkValue(&m_chunk);
    }
    if (hr != S_OK)
        return hr;
    // Checked before the number is taken, so ids stay without gaps: only a chunk really handed out
    // raises m_chunkId.
    if (!m_chunk.valid)
        return E_INVALIDARG;
    *out = m_chunk.stat;
    out->idChunk = ++m_chunkId;
    m_chunk.stat.idChunk = m_chunkId;
    return S_OK;
}

HRESULT CFilterBase::GetText(uint32_t* size, HVK_WCHAR* buffer)
{
    if (!size || *size < 2 || !buffer)
        return E_INVALIDARG;
    // Has to precede the flags test: a cleared chunk has flags 0 and would otherwise be reported
    // as FILTER_E_NO_TEXT.
    if (!m_chunk.valid)
        return FILTER_E_NO_MORE_TEXT;
    if (m_chunk.stat.flags != CHUNK_TEXT)
        return FILTER_E_NO_TEXT;
    const size_t left = m_chunk.text.size() - m_textPos;
    if (left == 0) {
        *size = 0;
        return FILTER_E_NO_MORE_TEXT;
    }
    // One place is kept for the zero. With 10 characters left and *size 8, this call gives 7 and
    // S_OK, the next gives 3 and FILTER_S_LAST_TEXT, and a further one FILTER_E_NO_MORE_TEXT.
    const size_t n = left < size_t(*size - 1) ? left : size_t(*size - 1);
    std::memcpy(buffer, m_chunk.text.data() + m_textPos, n * sizeof(HVK_WCHAR));
    buffer[n] = 0;
    *size = uint32_t(n);
    m_textPos += n;
    return m_textPos == m_chunk.text.size() ? FILTER_S_LAST_TEXT : S_OK;
}

HRESULT CFilterBase::GetValue(PROPVARIANT** out)
{
    if (m_chunk.stat.flags != CHUNK_VALUE)
        return FILTER_E_NO_MORE_VALUES;
    if (!out)
        return E_INVALIDARG;
    if (!m_chunk.valid)
        return FILTER_E_NO_MORE_VALUES;
    // The caller gets its own copy, structure and string allocated separately. Zeroed memory
    // leaves the type empty when the chunk holds no string.
    auto* copy = static_cast<PROPVARIANT*>(std::calloc(1, sizeof(PROPVARIANT)));
    if (!copy)
        return E_OUTOFMEMORY;
    if (m_chunk.value.vt == VT_LPWSTR && m_chunk.value.u.pwszVal) {
        const size_t len = std::char_traits<char16_t>::length(m_chunk.value.u.pwszVal);
        auto* text = static_cast<char16_t*>(std::malloc((len + 1) * sizeof(char16_t)));
        if (!text) {
            std::free(copy);
            return E_OUTOFMEMORY;
        }
        std::memcpy(text, m_chunk.value.u.pwszVal, (len + 1) * sizeof(char16_t));
        copy->vt = VT_LPWSTR;
        copy->u.pwszVal = text;
    }
    *out = copy;
    // A value goes out once: the cleared flags make the next call answer FILTER_E_NO_MORE_VALUES.
    // On the failures above the chunk stays and can be asked for again.
    m_chunk.Clear();
    return S_OK;
}
