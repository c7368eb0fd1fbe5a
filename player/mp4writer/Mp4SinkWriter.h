// One MP4 file written through libavformat's mp4 muxer, in the place of the platform's sink
// writer: streams are added, writing begins, samples (100-ns stamps) are written to a stream
// and the file is finalised. The data goes to "<target>.partial" beside the target; only a
// successful Finalize syncs it and renames it onto the target. A failure, or destruction
// without Finalize, removes the partial file and leaves an older target as it was.
#pragma once
#include "MFMediaType.h"
#include "MFSample.h"

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct ErPr_ERR_DESCR;

class CMp4SinkWriter {
public:
    CMp4SinkWriter() = default;
    ~CMp4SinkWriter();
    CMp4SinkWriter(const CMp4SinkWriter&) = delete;
    CMp4SinkWriter& operator=(const CMp4SinkWriter&) = delete;

    // Creates the partial file (an earlier partial file of the same name is replaced).
    bool Create(const std::string& target, ErPr_ERR_DESCR* d);
    // The stream's index; -1 on failure.
    int AddStream(const CMFMediaType& type, ErPr_ERR_DESCR* d);
    bool BeginWriting(ErPr_ERR_DESCR* d);
    bool WriteSample(int stream, const CMFSample& sample, ErPr_ERR_DESCR* d);
    bool Finalize(ErPr_ERR_DESCR* d);

    const std::string& Target() const { return m_target; }
    std::string PartialName() const { return m_target + ".partial"; }

    // Writes of the next files fail once they reach this many bytes (0: no limit); for the
    // tests of failing writes.
    static void SetWriteLimitForTest(int64_t bytes);

private:
    static int WritePacket(void* self, uint8_t* buf, int size);
    static int64_t Seek(void* self, int64_t offset, int whence);
    void Discard();

    std::string m_target;
    int m_fd = -1;
    int64_t m_pos = 0;
    int64_t m_limit = 0;
    int m_ioError = 0;
    AVFormatContext* m_fmt = nullptr;
    AVIOContext* m_io = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_begun = false;
    bool m_done = false;
};
