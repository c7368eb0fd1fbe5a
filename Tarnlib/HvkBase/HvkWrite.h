// Records of writing a container and of following a recording in progress: the chunk set of a
// tail being built, what the tail is built from, the chunk slots of a head region and the
// pieces a footer read hands back.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "HvkChunk.h"
#include "HvkJournal.h"

class COneErrInfo;
class CHvkBIst;
class CHvkBook;
class CHvkMeta;
struct structHvkFNote;
struct structHvkTabl;
struct structHvkRInf;
struct structHvkSign;
struct HvkPtcItem;

// The buffers of a tail being built, in tail order.
class HvkChunkSet {
public:
    struct Record {
        char id[5] = {0, 0, 0, 0, 0};
        std::vector<uint8_t> bytes;
    };
    HvkChunkSet();
    Record* Find(std::string_view id);
    const Record* Find(std::string_view id) const;
    // Joins every record into one block; *pTablPos receives the offset of "tabl" in it.
    void Join(size_t* pTablPos = nullptr);
    void Free();

    std::vector<Record> records; // "data" "info" "mark" "bist" "vdeo" "tabl" "rinf" "ptci" "sign" "head" "csum"
    std::vector<uint8_t> joined;
};

// Runs after "info" to "ptci" are built and before "sign"; its failure fails the save.
using HvkSignFn = std::function<bool(void* pWork, HvkChunkSet& set, COneErrInfo* pErr)>;

// What a tail is built from. Pointers that may be null say so.
struct HvkTailSource {
    uint32_t version = 0;
    HvkWaveFields wave;
    uint32_t channels = 0;
    const structHvkFNote* pNotes = nullptr;
    const CHvkBook* pBook = nullptr;
    CHvkBIst* pHist = nullptr; // may be null
    const structHvkTabl* pTabl = nullptr;
    const std::vector<HvkPtcItem>* pPtc = nullptr;
    const CHvkMeta* pMeta = nullptr;      // may be null
    const structHvkRInf* pRInf = nullptr; // may be null
    const structHvkSign* pSign = nullptr; // may be null
};

// A chunk found in a head region or a footer body.
struct HvkChunkSlot {
    std::vector<uint8_t> bytes;
    int64_t offset = 0;
    int64_t size = 0; // 0: empty
};
struct HvkDataRecord {
    int64_t offset = 0;
    int64_t size = -1; // -1: unknown
    int64_t third = 0;
};
struct HvkChunkSlots {
    static constexpr int kVideoFirst = 14, kVideoSlots = 8, kCount = 22;
    HvkChunkSlot slot[kCount];
    HvkDataRecord data;
    bool bData = false;
};

// The raw chunks a footer read found.
struct HvkFooterChunks {
    std::vector<uint8_t> mark, info, tabl, ptci;
};

// What the owner keeps between two footer reads.
struct HvkFooterState {
    uint32_t nLastOpenErr = 0;
    int32_t nLastStamp = 0;
    uint64_t nLastFileLen = 0;
    uint32_t nLastCsumStamp = 0;
    // Set by a pass that met a footer (a stream body read whole, or a tail that ends in a
    // head block), whether or not it could be used: a finished recording's damage, not a tail
    // still to come.
    bool bFooterSeen = false;
    // Set by a pass that read the file's own tail rather than the footer stream.
    bool bOwnTail = false;
};

// Size of the footer stream's header: stamp, finished flag, base, body length.
constexpr size_t kHvkFooterHeadSize = 17;
