// A read window over an IFileMuPltf. Small reads (box headers) are served from a block that is
// refilled with at least the minimum read and kept when the next request overlaps it forwards
// or backwards; a large read grows the block to the request. Writes go straight to the file and
// empty the window, so a read of just-written bytes comes from the file.
#pragma once
#include "IFileMuPltf.h"

#include <cstdint>

class CFileBuf {
public:
    CFileBuf() = default;
    CFileBuf(const CFileBuf&) = delete;
    CFileBuf& operator=(const CFileBuf&) = delete;
    ~CFileBuf();

    // Frees the window and binds the buffer to file (not owned).
    void Attach(IFileMuPltf* file, int32_t minRead);
    IFileMuPltf* GetFile() const { return m_file; }
    // The file's name for error texts ("" without a file).
    std::string FileName() const;

    // Pointer to count bytes at offset inside the window, valid until the next call on this
    // buffer; null on failure. With available, a window cut short by the end of the file is
    // no error and available tells how many bytes are there; without it that is "<ReadEOF>".
    const uint8_t* GetReadPtr(int64_t offset, int32_t count, ErPr_ERR_DESCR* d, int32_t* available = nullptr);
    bool Read(void* dest, int64_t offset, int32_t count, ErPr_ERR_DESCR* d);
    // A negative offset writes at the file's current position.
    bool Write(const void* data, int64_t offset, uint32_t count, ErPr_ERR_DESCR* d);
    // Appends count bytes of src from offset at the file's current position: inside the
    // kernel where both files allow it, else in pieces of at most 64 KiB through src's window.
    bool AppendFrom(CFileBuf& src, int64_t offset, uint64_t count, ErPr_ERR_DESCR* d);

private:
    bool Grow(int32_t len, ErPr_ERR_DESCR* d);
    bool Fill(int64_t at, int32_t count, uint8_t* into, int32_t* got, ErPr_ERR_DESCR* d);
    bool Refill(int64_t a, int32_t b, int32_t len, ErPr_ERR_DESCR* d);

    IFileMuPltf* m_file = nullptr;
    int64_t m_start = 0; // file offset of the window's first byte
    uint8_t* m_block = nullptr;
    int32_t m_minRead = 0;
    int32_t m_capacity = 0;
    int32_t m_valid = 0; // bytes of the window that hold file data
};
