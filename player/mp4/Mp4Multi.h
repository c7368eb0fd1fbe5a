// The reader of one MP4 part file of an MP4 export: a short file with an audio or a video
// track (the export's AAC audio, re-encoded stretches of a stream, still pictures) that the
// assembly stitches into the output. It chooses the track by its handler type among the track
// ids 1 to 10, reads its sample tables and hands out the samples one after another with their
// sizes, durations and sync flags; the track's descriptive boxes are designated where they
// stand in the file. The reader owns the part file: destroying it deletes the file.
//
// Also the writer of the output file's 68-byte "udta" box.
#pragma once
#include "FileBuf.h"
#include "FileMuPltf.h"
#include "MP4BStack.h"
#include "MP4TblBox.h"

#include <cstdint>
#include <memory>
#include <string>

class CMessError;

class CMp4Multi {
public:
    // err: where failures are recorded (not owned); handler "soun" or "vide".
    CMp4Multi(CMessError* err, const char* handler);
    ~CMp4Multi();
    CMp4Multi(const CMp4Multi&) = delete;
    CMp4Multi& operator=(const CMp4Multi&) = delete;

    // Opens the part file, chooses the track and reads its tables; false with the error recorded.
    bool Open(const std::string& path);

    // The boxes of the chosen track (and the movie header) where they stand in the file: out
    // designates the box (the buffered file, its position and size).
    bool GetMvhd(CMP4::CBox* out);
    bool GetMdhd(CMP4::CBox* out);
    bool GetHdlr(CMP4::CBox* out);
    bool GetSmhd(CMP4::CBox* out);
    bool GetDref(CMP4::CBox* out);
    bool GetStsd(CMP4::CBox* out);

    // Of the next sample: size, duration in the media timescale (0 when the track has no
    // further sample; a stored duration of 0 reads as a hundredth of a second).
    uint32_t GetSampleSize();
    uint32_t GetSampleDuration();
    // Whether sample n (from 0) is a sync sample; every sample is without a sync table.
    bool IsSyncSample(uint32_t n);
    // The next sample: *out points into the reader's buffer until the next read. With repeat
    // the track starts again after its last sample.
    bool ReadSample(const uint8_t** out, bool repeat);

    uint32_t TimeScale() const { return m_timeScale; }
    uint32_t SampleIndex() const { return m_sample; }
    uint32_t SampleCount() const { return m_stsz.Count(); }
    const std::string& Path() const { return m_path; }

private:
    bool FindTrackBox(const char* const* path, int depth, const char* siteMissing, CMP4::CBox* out);
    bool ChooseTrack();
    bool ReadTables();
    bool FindMdat(const char* siteMissing);
    uint64_t ChunkOffset(uint32_t chunk) const;
    void Rewind();
    bool Fail(const char* site, const ErPr_ERR_DESCR& d);
    bool Fail13(const char* site, const std::string& text);

    CMessError* m_err;
    char m_handler[5] {};
    std::string m_path;
    std::unique_ptr<CFileMuPltf> m_file;
    std::unique_ptr<CFileBuf> m_buf;
    std::unique_ptr<CMP4::CBStack> m_stack;
    int m_track = -1;
    uint32_t m_timeScale = 0;
    CMP4::TblBoxEx_stts m_stts;
    CMP4::TblBoxEx_stsc m_stsc;
    CMP4::TblBoxEx_stsz m_stsz;
    CMP4::TblBoxEx_stco m_stco;
    CMP4::TblBoxEx_co64 m_co64;
    CMP4::TblBoxEx_stss m_stss;
    bool m_onMdat = false;
    uint32_t m_sample = 0, m_chunk = 0, m_stscEntry = 0, m_inChunk = 0;
    uint64_t m_pos = 0;
};

// The output file's user data: "meta" with an "mdir" handler and an empty "list", then an
// empty "Xtra", written at the writer's end.
bool Mp4WriteUdta(CMP4::CBStack& writer, ErPr_ERR_DESCR* d);
constexpr uint32_t Mp4GetUdtaSize()
{
    return 68;
}
