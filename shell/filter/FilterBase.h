// The generic part of a search filter: the stream handed in, the chunk numbering, handing a
// chunk's text out in the caller's pieces, value chunks. What the chunks hold comes from the
// derived filter (OpenStream when a stream arrives, NextChunkValue per chunk). One thread at a
// time calls an object; the reference count lives in the derived class.
#pragma once
#include "FilterChunkValue.h"
#include "HvkShellApi.h"

#include <cstdint>

class CFilterBase : public IFilter, public IInitializeWithStream {
public:
    CFilterBase(const CFilterBase&) = delete;
    CFilterBase& operator=(const CFilterBase&) = delete;

    // IFilter: Init restarts the chunk numbering only (the first chunk after it has id 1).
    HRESULT Init(uint32_t flags, uint32_t attributeCount, const FULLPROPSPEC* attributes, uint32_t* outFlags) override;
    HRESULT GetChunk(STAT_CHUNK* out) override;
    // Hands out the text from where the last call stopped, at most *size - 1 characters and a
    // terminating zero; *size below 2 is refused (E_INVALIDARG) and the chunk stays whole.
    HRESULT GetText(uint32_t* size, HVK_WCHAR* buffer) override;
    HRESULT GetValue(PROPVARIANT** out) override;
    HRESULT BindRegion(FULLPROPSPEC, const IID*, void**) override { return E_NOTIMPL; }

    // IInitializeWithStream: keeps the stream (one reference; an earlier one is released) and
    // runs the open step.
    HRESULT Initialize(IStream* stream, uint32_t mode) override;

protected:
    CFilterBase() = default;
    virtual ~CFilterBase();

    // Reads what the chunks will hold from the stream kept.
    virtual HRESULT OpenStream() = 0;
    // S_OK with the next chunk set, S_FALSE to be asked again, or a failure
    // (FILTER_E_END_OF_CHUNKS at the end).
    virtual HRESULT NextChunkValue(FilterChunkValue* chunk) = 0;

    IStream* m_stream = nullptr;
    uint32_t m_mode = 0;

private:
    uint32_t m_chunkId = 0;
    FilterChunkValue m_chunk;
    size_t m_textPos = 0;
};
