// The media library's H.264 converter over libavcodec. Decoding: the hardware (VA-API) path
// when a device opens, else the software decoder; pictures come out as RGB24 (bottom-up BGR),
// YUY2 or I420. Encoding: the shared libx264 session (constrained baseline, no B-frames, average
// bit rate from the quality or a set bit rate, the key-frame interval as the GOP); frames go
// in as RGB24 (bottom-up), YUY2 or I420/IYUV and come out as Annex B access units with the
// parameter sets before every key frame. One thread at a time drives it.
#pragma once
#include "AvVideoDecoder.h"
#include "MFMediaType.h"
#include "MFSample.h"
#include "VideoConverter.h"
#include "X264Session.h"

#include <deque>

class VideoConverterMF : public VideoConverter {
public:
    VideoConverterMF();
    ~VideoConverterMF() override;

    bool Free() override;
    bool ListDecoders(uint32_t fourcc, CReleaseModeDebug* sink, ErPr_ERR_DESCR* d) override;
    bool InitMFDecoder(const CVidFormat& in, const hvk::platform::BITMAPINFOHEADER* out, ErPr_ERR_DESCR* d) override;
    bool StartEncDec(ErPr_ERR_DESCR* d) override;
    bool Drain(ErPr_ERR_DESCR* d) override;
    bool SubmitToConversion(
        const uint8_t* data, uint32_t size, int64_t time, uint64_t reserved, ErPr_ERR_DESCR* d) override;
    bool GetConvertedData(MediaSamplePtr& out, ErPr_ERR_DESCR* d) override;
    // The picture memory serves the next picture: no allocation and no clearing per picture.
    void ReturnSample(MediaSamplePtr sample) override;
    void DumpStreamInfo(CReleaseModeDebug* sink, const char* prefix) override;
    bool HasCodecAPI() const override;

    // Off: the software decoder even where a hardware device exists.
    static void SetHardwareAllowed(bool on);

    // The encoder road. fps and quality: 0xFFFFFFFF when not given; keyFrameMs 0: the
    // encoder's own interval.
    bool ListEncoders(uint32_t fourcc, CReleaseModeDebug* sink, ErPr_ERR_DESCR* d);
    bool IsEncodingPossible(uint32_t reserved, const hvk::platform::BITMAPINFOHEADER* in,
        const hvk::platform::BITMAPINFOHEADER* out, uint32_t fps, uint32_t quality, ErPr_ERR_DESCR* d);
    bool InitMFEncoder(uint32_t reserved, const hvk::platform::BITMAPINFOHEADER* in,
        const hvk::platform::BITMAPINFOHEADER* out, uint32_t fps, uint32_t quality, uint32_t keyFrameMs,
        ErPr_ERR_DESCR* d);
    // Starts the encoder again with the stored settings once it has handed out a sample.
    bool ReinitEncoder(ErPr_ERR_DESCR* d);
    // One encoded sample as the writer takes it, or none (true) until more input comes.
    bool FetchOutputSample(MFSamplePtr& out, ErPr_ERR_DESCR* d);
    void SetBitRate(uint32_t bitsPerSecond) { m_bitRate = bitsPerSecond; }
    void SetProfile(uint32_t profile) { m_profile = profile; }
    // The H.264 type of the stream the encoder writes.
    const CMFMediaType& CompressedType() const { return m_compressedType; }
    const hvk::platform::BITMAPINFOHEADER& GetInFormat() const { return m_inFormat; }
    const hvk::platform::BITMAPINFOHEADER& GetOutFormat() const { return m_outFormat; }
    // The bit rate the encoder runs at.
    uint32_t EncoderBitRate() const { return m_encoderBitRate; }

private:
    enum class Mode { None, Encoder, Decoder };

    bool PreInitInitMFEncoder(const hvk::platform::BITMAPINFOHEADER* in, const hvk::platform::BITMAPINFOHEADER* out,
        uint32_t fps, uint32_t quality, X264Session::Params* params, CMFMediaType* compressed, ErPr_ERR_DESCR* d);
    bool EncodeSubmit(const uint8_t* data, uint32_t size, int64_t time, ErPr_ERR_DESCR* d);
    void TakePackets();

    CAvVideoDecoder m_dec;
    CReleaseModeDebug* m_sink;
    bool m_listed = false;
    bool m_streaming = false;
    int64_t m_counter = 0; // samples given out since the set-up
    std::vector<uint8_t> m_picture;
    Mode m_mode = Mode::None;
    uint32_t m_profile = 66;
    uint32_t m_bitRate = 0;
    uint32_t m_fps = 0;
    uint32_t m_quality = 0;
    int64_t m_keyFrameInterval = 0; // 100-ns units
    uint32_t m_encoderBitRate = 0;
    hvk::platform::BITMAPINFOHEADER m_inFormat {};
    hvk::platform::BITMAPINFOHEADER m_outFormat {};
    CMFMediaType m_compressedType;
    X264Session m_enc;
    std::vector<X264Session::Packet> m_packets;
    std::deque<X264Session::Packet> m_ready;
};

// The video subtype (a FOURCC) that frames of this bitmap layout are encoded or decoded as;
// 0 for none.
uint32_t SubtypeForBitmap(uint32_t compression, uint32_t bitCount);
// The H.264 type the writer gives its muxer for a pass-through stream: size, frame rate and,
// with a quality, its bit rate; progressive, square pixels.
bool MakeH264WriterType(
    const hvk::platform::BITMAPINFOHEADER& hdr, uint32_t fps, uint32_t quality, CMFMediaType& out, ErPr_ERR_DESCR* d);
// A buffer of size bytes (a copy of data when given, its length then set to size).
std::unique_ptr<CMFBuffer> CreateMemoryBuffer(const uint8_t* data, uint32_t size, ErPr_ERR_DESCR* d);
MFSamplePtr CreateSampleWithBuffer(std::unique_ptr<CMFBuffer> buffer, ErPr_ERR_DESCR* d);
