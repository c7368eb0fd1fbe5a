// The auto-bookmark side file ".ktb" that a recording system leaves beside a recording: the
// framing of a recording with its own signature, majors 0 to 2, and only an "info" (file notes)
// and a "mark" (bookmarks) chunk. This is the reader of the file; the bookmark and notes models
// that its contents are loaded into live above the recording format.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "File64.h"
#include "HvkChunk.h"
#include "HvkFNote.h"

class CMessError;

constexpr const char kKtbSignature[] = "ORLTKTBS";
// The newest major a side file may have.
constexpr uint32_t kKtbMaxMajor = 2;
// The chunks are read as this version whatever the file says.
constexpr uint32_t kKtbReadVersion = 200;
// A side file holds a few notes and bookmarks; anything larger is damage.
constexpr int64_t kKtbMaxChunk = int64_t(64) << 20;

// What a side file holds.
struct HvkKtbContent {
    int32_t nVerMajor = 0;
    int32_t nVerMinor = 0;
    std::vector<HvkChunkEntry> chunks;
    bool bHasNotes = false;
    structHvkFNote notes;      // from "info", read as 2.00
    std::vector<uint8_t> mark; // the whole framed "mark" chunk; empty when the file has none

    void Clear();
};

class CHvkKtb : public CFile64 {
public:
    // pErr: where failures go; the application's error object when null.
    explicit CHvkKtb(CMessError* pErr = nullptr);
    ~CHvkKtb() override;

    // Opens, checks and reads the side file; 1 on success (the file stays open), 0 on failure
    // with the error recorded. shared: others may go on writing the file.
    int OpenKtb(const std::string& path, bool shared);
    // Reads the chunk table and the two chunks; called by OpenKtb.
    int ReadChunks(const std::string& path, bool shared);

    // Reads the trailer, chunk table and chunks of a side file of length len through readAt
    // (which throws CFileException* on failure). The header is not looked at. Errors of the
    // layout go into pErr; file errors are thrown on.
    using ReadAtFn = std::function<void(uint64_t offset, void* buffer, size_t count)>;
    static bool ReadBody(uint64_t len, const ReadAtFn& readAt, HvkKtbContent& out, CMessError* pErr);
    // Checks the 16 header bytes and stores the version; false with the error recorded.
    static bool CheckHeader(const uint8_t* hdr, const std::string& path, HvkKtbContent& out, CMessError* pErr);
    // The whole side file held in memory (header and body), for callers without a file.
    static bool ReadImage(
        const uint8_t* data, size_t size, const std::string& path, HvkKtbContent& out, CMessError* pErr);

    const HvkKtbContent& Content() const { return m_content; }
    int32_t GetMajor() const { return m_content.nVerMajor; }
    int32_t GetMinor() const { return m_content.nVerMinor; }
    CMessError* GetErr() const { return m_pErr; }

private:
    CMessError* m_pErr;
    HvkKtbContent m_content;
};
