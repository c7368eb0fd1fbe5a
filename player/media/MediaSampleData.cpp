#include "MediaSampleData.h"

#include "MuError.h"
#include "STLHelper.h"

#include <new>

namespace {
// The record's fields beyond the item header, padded as the pool aligns the data area.
constexpr int64_t kFieldBytes = int64_t(sizeof(CMediaSampleData) - sizeof(CSimpleListItem) + 15) & ~int64_t(15);
} // namespace

CMediaSampleData* NewMediaSampleData(CListItemsAllocator** holder, uint32_t size, ErPr_ERR_DESCR* d)
{
    const int64_t want = int64_t(size) + kFieldBytes;
    if (want > INT32_MAX) {
        MU_FAIL(d, MU_NO_MEMORY, "malloc", FormatStr("%u", size).c_str());
        return nullptr;
    }
    CSimpleListItem* item = CListItemsAllocator::NewDataItem(holder, int32_t(want), d);
    if (!item)
        return nullptr;
    // The record's fields overlay the start of the item's data area; its bytes follow them.
    static_assert(sizeof(CMediaSampleData) - sizeof(CSimpleListItem) <= size_t(kFieldBytes));
    auto* s = static_cast<CMediaSampleData*>(item);
    s->time = s->secondTime = 0;
    s->size = size;
    s->flags = 0;
    s->serial = s->nextSerial = 0;
    s->bytes = item->data + kFieldBytes;
    return s;
}
