// One libavcodec video decoder with its picture conversion: compressed frames go in with a
// stamp, pictures come out converted to bottom-up BGR24 or to YUYV (the two picture formats
// the player shows) or as I420 for the H.264 encoder (the decoder's own 4:2:0 planes copied
// out, or one conversion from another layout), always at the stream's declared size, with a
// stamp.
//
// Pictures come out in presentation order, each with the stamp its own frame was submitted
// with: with B-frames that is not the order the frames went in.
//
// The decoder reads untrusted data: the picture size is bounded by the stream's declared size,
// and every decoder failure comes back as a result, never as a crash or a silent success.
#pragma once
#include "VidFormat.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferRef;
struct SwsContext;
struct ErPr_ERR_DESCR;

class CAvVideoDecoder {
public:
    enum class Got { Picture, None, Failed };

    CAvVideoDecoder() = default;
    ~CAvVideoDecoder();
    CAvVideoDecoder(const CAvVideoDecoder&) = delete;
    CAvVideoDecoder& operator=(const CAvVideoDecoder&) = delete;

    // libavcodec's decoder id for a bitmap compression code (through the RIFF video tags;
    // 'AVC1' and 'H264' in any case give H.264); 0 when there is none.
    static int CodecIdForFourCC(uint32_t fourcc);

    // Opens the decoder of codecId for the stream; hardware: use the VA-API device when one
    // opens. lowDelay: each picture as soon as the codec allows (no frame threads). I420 needs
    // even sides.
    bool Open(int codecId, const CVidFormat& in, VidPicture out, bool hardware, bool lowDelay, ErPr_ERR_DESCR* d);
    void Close();
    bool IsOpen() const { return m_ctx != nullptr; }
    bool HasHardware() const { return m_hwDevice != nullptr; }
    std::string CodecName() const;
    // The converted pictures' format and size in bytes.
    const CVidFormat& OutFormat() const { return m_outFmt; }
    uint32_t PictureSize() const { return m_outFmt.hdr.biSizeImage; }

    // One compressed frame; null data (or size 0) begins draining: the decoder then gives
    // out what it holds and takes nothing more until Flush.
    bool Send(const uint8_t* data, size_t size, int64_t stamp, bool key, ErPr_ERR_DESCR* d);
    // The next picture, converted into out (resized to PictureSize()).
    Got Receive(std::vector<uint8_t>& out, int64_t& stamp, ErPr_ERR_DESCR* d);
    // Drops everything held and accepts input again.
    void Flush();

    // The failure is the codec's refusal of damaged data (not a failure of the decoder).
    static bool IsDamagedData(const ErPr_ERR_DESCR& d);

    // Thread count of decoders opened from now on (0: one a processor, at most four); for
    // measurements.
    static void SetThreadCount(int count);
    // This decoder's own thread count for its next Open (0: the program's count above).
    void SetThreads(int count) { m_threads = count > 0 ? count : 0; }
    // The codec's thread count while open (0 when closed).
    int Threads() const;

private:
    bool SendPacket(AVPacket* pkt, ErPr_ERR_DESCR* d);
    bool Convert(AVFrame* frame, std::vector<uint8_t>& out, ErPr_ERR_DESCR* d);
    bool Scale(const AVFrame* src, std::vector<uint8_t>& out, ErPr_ERR_DESCR* d);
    void ToAnnexB(const uint8_t* data, size_t size);
    // The frame's units, each after its length, fill it exactly.
    bool UnitsAddUp(const uint8_t* data, size_t size) const;

    AVCodecContext* m_ctx = nullptr;
    AVBufferRef* m_hwDevice = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_swFrame = nullptr;
    AVPacket* m_pkt = nullptr;
    SwsContext* m_sws = nullptr;
    std::deque<AVFrame*> m_held; // taken out while the decoder refused input
    CVidFormat m_outFmt;
    VidPicture m_out = VidPicture::Rgb24;
    bool m_h264 = false;
    bool m_lengthPrefixed = false; // the stream's set-up data is an avcC record
    bool m_draining = false;
    int m_threads = 0;
    std::vector<uint8_t> m_annexB;
};
