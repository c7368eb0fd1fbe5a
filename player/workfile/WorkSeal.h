// Sealing: enciphering (or deciphering) chosen ranges of a recording's data stream in place.
// Each unit - one audio frame, one video frame payload, one piece of at most 65535 bytes of
// an attachment's data - is transformed on its own with the data cipher keyed by the content
// key, so the same pass seals and unseals. The seal markers that bound a range are flipped,
// and the data checksum follows every rewritten byte.
#pragma once
#include "SealArea.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CMessError;
class CWorkRInf;
struct IMPfFile;

// Random access to the data stream by data position (file offset - data start).
class ISealStore {
public:
    virtual ~ISealStore() = default;
    virtual bool ReadAt(uint64_t pos, uint8_t* p, size_t n) = 0; // false on a short read
    virtual bool WriteAt(uint64_t pos, const uint8_t* p, size_t n) = 0;
    // Called before bytes are rewritten in place with their old and new content (to journal
    // the old bytes and keep other checksums in step); false stops the rewrite.
    virtual bool BeforeRewrite(uint64_t pos, const uint8_t* oldBytes, const uint8_t* newBytes, size_t n)
    {
        (void)pos, (void)oldBytes, (void)newBytes, (void)n;
        return true;
    }
};

struct SealWalkPrm {
    uint32_t version = 2100;
    uint32_t frameSize = 0; // block align x channel count
    bool hasVideo = false;
    uint64_t dataEnd = 0;
    bool checksum = true; // keep the data checksum (from 6.02)
    // Frame size at a data position when the channel set varies (null: frameSize throughout).
    std::function<uint32_t(uint64_t)> frameSizeAt;
};

// Write-ahead journal of data bytes rewritten in place, beside the recording. It keeps the
// tail as it stood when the work began and, before each piece is rewritten, the piece's old
// bytes. It is removed once the footers that describe the new data are saved. Recovery puts
// the old bytes back only while the recording's tail is still the kept one (the footers were
// not saved, so the data must match them again); otherwise it just drops the journal.
std::string SealJournalPath(const std::string& recPath);

class CSealJournal {
public:
    CSealJournal() = default;
    ~CSealJournal();
    CSealJournal(const CSealJournal&) = delete;
    CSealJournal& operator=(const CSealJournal&) = delete;

    // f is the recording (open); its bytes from tailOffset to the end are the tail to keep.
    bool Begin(const std::string& recPath, IMPfFile& f, uint64_t tailOffset, CMessError* pErr);
    // Old bytes at a file offset, flushed to the disk before the caller overwrites them.
    bool Add(uint64_t fileOffset, const uint8_t* oldBytes, size_t n, CMessError* pErr);
    // The work is saved: the journal goes.
    void Commit();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_path;
};

// Applies a journal left by an interrupted rewrite to the open recording f (opened for
// writing): 1 old bytes put back, 0 nothing to do or journal dropped, -1 failed.
int RecoverSealJournal(const std::string& recPath, IMPfFile& f, CMessError* pErr);

// The data stream of an open recording file: data position + dataStart is the file offset.
// Every access runs under the given lock (the work file's file-access lock); file errors are
// recorded in the error object and give false.
class CFileSealStore : public ISealStore {
public:
    using RewriteHook = std::function<bool(uint64_t, const uint8_t*, const uint8_t*, size_t)>;
    CFileSealStore(IMPfFile* f, uint64_t dataStart, std::recursive_mutex& lock, CMessError* pErr);
    bool ReadAt(uint64_t pos, uint8_t* p, size_t n) override;
    bool WriteAt(uint64_t pos, const uint8_t* p, size_t n) override;
    bool BeforeRewrite(uint64_t pos, const uint8_t* oldBytes, const uint8_t* newBytes, size_t n) override
    {
        return !m_hook || m_hook(pos, oldBytes, newBytes, n);
    }
    void SetRewriteHook(RewriteHook hook) { m_hook = std::move(hook); }

private:
    IMPfFile* m_f;
    uint64_t m_start;
    std::recursive_mutex& m_lock;
    CMessError* m_pErr;
    RewriteHook m_hook;
};

// Keeps the check values of the recording-information sessions in step with data bytes
// rewritten in place (old null: bytes newly appended). Positions are data positions; a
// session sums its bytes by their distance from its begin position. mustCover: a position
// outside every session is an error (code 13).
bool SealUpdateEntrySums(CWorkRInf& rinf, uint64_t pos, const uint8_t* oldBytes, const uint8_t* newBytes, size_t n,
    bool mustCover, CMessError* pErr);

// Header size of a video frame record and its descriptor size for a version; the payload
// follows the descriptor and its own 32-bit length, and ends before the closing tag.
uint32_t SealCadrHeader(uint32_t version);
uint32_t SealCadrDescr(uint32_t version);
uint32_t SealCadrPayload(uint32_t version);

class CSealWalk {
public:
    CSealWalk(ISealStore& store, const SealWalkPrm& prm, std::string contentKey, CMessError* pErr);

    // Runs the segments in order; before each one cancel() is asked, after each one
    // segmentDone(index) saves the footers. 1 done, 0 cancelled, -1 failed. Without a content
    // key nothing is changed and the result is -1: the recording must be unlocked first.
    // segmentStart(index), when given, runs before a segment's first byte is touched.
    // progress(percent of all ranges) runs before every piece is read (and may wait there).
    int Run(const std::vector<SealSegment>& plan, const std::function<bool()>& cancel,
        const std::function<bool(size_t)>& segmentDone, const std::function<void(int)>& progress = {},
        const std::function<bool(size_t)>& segmentStart = {});

    // Seals or unseals one attachment record at data position P; checks its tag and lengths.
    // progress(percent of this attachment's data) runs before every piece.
    bool CryptAttachment(uint64_t P, bool seal, const std::function<void(int)>& progress = {});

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
    std::vector<uint8_t> m_stream; // key stream prefix of the content key
    uint64_t m_winPos = 0;
    bool m_dirty = false;
    uint64_t m_total = 0, m_done = 0;
    uint64_t m_rangeFrom = 0;                             // start of the range being walked
    const std::function<void(int)>* m_progress = nullptr; // Run's, while a segment is walked
};
