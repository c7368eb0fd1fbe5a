// Sealing: enciphering (or deciphering) chosen ranges of a recording's data stream in place.
// Each unit - one audio frame, one video frame payload, one piece of at most 65535 bytes of
// an attachment's data - is transformed on its own with the data cipher keyed by the content
// key, so the same pass seals and unseals. The seal markers that bound a range are flipped,
// and the data checksum follows every rewritten byte.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMessError;

// Random access to the data stream by data position (file offset - data start).
class ISealStore {
public:
    virtual ~ISealStore() = default;
    virtual bool ReadAt(uint64_t pos, uint8_t* p, size_t n) = 0;  // false on a short read
    virtual bool WriteAt(uint64_t pos, const uint8_t* p, size_t n) = 0;
};

struct SealRange {
    uint64_t start, end;
    int seal;  // 1 seal, 0 unseal
};
using SealSegment = std::vector<SealRange>;

struct SealWalkPrm {
    uint32_t version = 2100;
    uint32_t frameSize = 0;     // block align x channel count
    bool hasVideo = false;
    uint64_t dataEnd = 0;
    bool checksum = true;       // keep the data checksum (from 6.02)
};

// Header size of a video frame record and its descriptor size for a version.
uint32_t SealCadrHeader(uint32_t version);
uint32_t SealCadrDescr(uint32_t version);

class CSealWalk {
public:
    CSealWalk(ISealStore& store, const SealWalkPrm& prm, std::string contentKey, CMessError* pErr);

    // Runs the segments in order; before each one cancel() is asked, after each one
    // segmentDone(index) saves the footers. 1 done, 0 cancelled, -1 failed. Without a content
    // key nothing is changed and the result is -1: the recording must be unlocked first.
    int Run(const std::vector<SealSegment>& plan, const std::function<bool()>& cancel,
            const std::function<bool(size_t)>& segmentDone,
            const std::function<void(int)>& progress = {});

    // Seals or unseals one attachment record at data position P; checks its tag and lengths.
    bool CryptAttachment(uint64_t P, bool seal);

    uint32_t DataChecksum() const { return m_checksum; }
    void SetDataChecksum(uint32_t c) { m_checksum = c; }

private:
    bool CryptRange(const SealRange& r);
    bool Load(uint64_t pos, size_t n);
    bool Flush();
    bool Ensure(uint64_t pos, size_t n, uint64_t limit);
    uint8_t* At(uint64_t pos) { return m_buf.data() + (pos - m_winPos); }
    bool SetPairAt(uint64_t pos, uint64_t limit, bool second, int seal);
    void Crypt(uint8_t* p, size_t n);

    ISealStore& m_store;
    SealWalkPrm m_prm;
    std::string m_key;
    CMessError* m_pErr;
    uint32_t m_checksum = 0;
    std::vector<uint8_t> m_buf, m_orig;
    uint64_t m_winPos = 0;
    bool m_dirty = false;
    uint64_t m_total = 0, m_done = 0;
};
