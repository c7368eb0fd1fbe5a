// One media sample handed out by a converter: time, flags, serial number and the data bytes,
// in one list item of the media library's pool.
#pragma once
#include "ListItemsAllocator.h"

struct CMediaSampleData : CSimpleListItem {
    int64_t time;       // in 100-ns units
    int64_t secondTime; // a second time in 100-ns units; 0 in decoded pictures
    uint8_t* bytes;     // the data behind the record's fields
    uint32_t size;
    uint32_t flags; // bit 0: key frame (clean point)
    uint64_t serial;
    uint64_t nextSerial;
};

// A record with room for size data bytes from the holder's pool (made on first use), its
// fields cleared; null with the pool's error.
CMediaSampleData* NewMediaSampleData(CListItemsAllocator** holder, uint32_t size, ErPr_ERR_DESCR* d);
