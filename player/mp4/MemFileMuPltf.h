// A file of the media library in memory: the web preparation writes the new "moov" into one
// first, so its exact size is known before any chunk offset is fixed.
#pragma once
#include "IFileMuPltf.h"

#include <vector>

class CMemFileMuPltf : public IFileMuPltf {
public:
    explicit CMemFileMuPltf(std::string name = "(memory)") : m_name(std::move(name)) { }

    const std::vector<uint8_t>& Data() const { return m_data; }

    std::string GetFileName() const override { return m_name; }
    bool IsOpen() const override { return true; }
    bool IsReadOnly() const override { return false; }
    uint32_t Read(void* buffer, int32_t count, ErPr_ERR_DESCR* d = nullptr) override;
    uint32_t Write(const void* buffer, int32_t count, ErPr_ERR_DESCR* d = nullptr) override;
    bool Flush(ErPr_ERR_DESCR*) override { return true; }
    bool SetLength(uint64_t length, ErPr_ERR_DESCR* d = nullptr) override;
    int64_t GetFileSize(ErPr_ERR_DESCR* d = nullptr) override;
    int64_t GetPosition(ErPr_ERR_DESCR* d = nullptr) override;
    bool SeekFromBegin(int64_t distance, ErPr_ERR_DESCR* d = nullptr) override;
    bool SeekFromCurrent(int64_t distance, ErPr_ERR_DESCR* d = nullptr) override;
    bool SeekFromEnd(int64_t distance, ErPr_ERR_DESCR* d = nullptr) override;

private:
    bool SeekTo(int64_t pos, ErPr_ERR_DESCR* d);

    std::string m_name;
    std::vector<uint8_t> m_data;
    uint64_t m_pos = 0;
};
