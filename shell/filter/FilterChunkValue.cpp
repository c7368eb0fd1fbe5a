/*
 * Fills and empties the one chunk a filter holds. SetText clears the old content, writes the
 * description, then stores the text either as a value or as a string, and sets valid only at the
 * end, so a failed allocation leaves a chunk that readers refuse.
 */
#include "FilterChunkValue.h"

#include <cstdlib>
#include <cstring>
#include <new>

FilterChunkValue::FilterChunkValue()
{
    Clear();
}

FilterChunkValue::~FilterChunkValue()
{
    Clear();
}

void FilterChunkValue::Clear()
{
    valid = false;
    std::memset(&stat, 0, sizeof stat);
    HvkPropVariantClear(&value);
    text.clear();
}

HRESULT FilterChunkValue::SetText(const PROPERTYKEY& key, const char16_t* newText, int32_t flags, uint32_t locale,
    uint32_t sourceLength, uint32_t sourceStart, int32_t breakType)
{
    // Tested before Clear, which is what keeps the old chunk on a null text. The text must not lie
    // in this chunk, since Clear runs before it is read.
    if (!newText)
        return E_INVALIDARG;
    Clear();
    stat.attribute.guidPropSet = key.fmtid;
    stat.attribute.psProperty.ulKind = PRSPEC_PROPID;
    stat.attribute.psProperty.u.propid = key.pid;
    stat.flags = flags;
    stat.locale = locale;
    stat.cwcLenSource = sourceLength;
    stat.cwcStartSource = sourceStart;
    stat.breakType = breakType;
    const std::u16string_view view(newText);
    if (flags == CHUNK_VALUE) {
        auto* copy = static_cast<char16_t*>(std::malloc((view.size() + 1) * sizeof(char16_t)));
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(copy, view.data(), view.size() * sizeof(char16_t));
        // The view's size leaves out the zero, hence the extra unit allocated.
        copy[view.size()] = 0;
        value.vt = VT_LPWSTR;
        value.u.pwszVal = copy;
    } else {
        try {
            text.assign(view);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    valid = true;
    return S_OK;
}
