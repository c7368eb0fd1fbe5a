// A recording read as its journal says it was before a write that was cut short: the bytes
// before the journal's place come from the file, those from it on from the journal, and the
// length is the old one. Used by openings that may not write the recording, and so cannot put
// the old bytes back; it refuses every write.
#pragma once
#include "HvkJournal.h"
#include "MPfFile.h"

class CHvkJournalFile final : public IMPfFile {
public:
    explicit CHvkJournalFile(HvkJournalImage image) : m_img(std::move(image)) { }

    // Opening for writing is refused: the old bytes are not in the file itself.
    bool Open(const std::string& path, uint32_t flags, COneErrInfo* err) override;
    std::string GetFileName() const override { return m_file.GetFileName(); }
    std::string GetFilePath() const override { return m_file.GetFilePath(); }
    void GetFileTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite) override
    {
        m_file.GetFileTimes(creation, lastAccess, lastWrite);
    }
    uint64_t Seek(int64_t offset, int origin) override;
    uint64_t SeekToBegin() override { return Seek(0, begin); }
    uint64_t SeekToEnd() override { return Seek(0, end); }
    uint64_t GetPosition() override { return IsOpen() ? m_pos : 0; }
    uint64_t GetLength() override { return IsOpen() ? m_img.oldLen : 0; }
    void SetLength(uint64_t length) override;
    bool IsOpen() const override { return m_file.IsOpen(); }
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t ReadExact(void* buffer, uint32_t count) override;
    void Write(const void* buffer, uint32_t count) override;
    bool LockRange(uint64_t offset, uint64_t length, int32_t mode) override
    {
        return m_file.LockRange(offset, length, mode);
    }
    void UnlockRange(uint64_t offset, uint64_t length) override { m_file.UnlockRange(offset, length); }
    void Flush() override { }
    void Close() override { m_file.Close(); }

private:
    [[noreturn]] void Refuse(const char* site) const;

    HvkJournalImage m_img;
    CMPfFile m_file;
    uint64_t m_pos = 0;
};
