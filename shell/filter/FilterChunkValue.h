// The chunk a filter holds between GetChunk and the GetText or GetValue calls that hand it out:
// its description in the host's layout and its text (a value chunk carries it as its value).
#pragma once
#include "HvkShellApi.h"

#include <string>
#include <string_view>

struct FilterChunkValue {
    FilterChunkValue();
    ~FilterChunkValue();
    FilterChunkValue(const FilterChunkValue&) = delete;
    FilterChunkValue& operator=(const FilterChunkValue&) = delete;

    void Clear();
    // Replaces the chunk by a text (CHUNK_TEXT) or value (CHUNK_VALUE) chunk of the property;
    // E_INVALIDARG for a null text (the chunk is left as it was), E_OUTOFMEMORY.
    HRESULT SetText(const PROPERTYKEY& key, const char16_t* text, int32_t flags, uint32_t locale, uint32_t sourceLength,
        uint32_t sourceStart, int32_t breakType);

    bool valid = false;
    STAT_CHUNK stat {};
    PROPVARIANT value {};
    std::u16string text;
};
