// The H.264 decoding road of the media library's converter, over libavcodec: the hardware
// (VA-API) path when a device opens, else the software decoder. Pictures come out as RGB24
// (bottom-up BGR) or YUY2. One thread at a time drives it.
#pragma once
#include "AvVideoDecoder.h"
#include "VideoConverter.h"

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
    void DumpStreamInfo(CReleaseModeDebug* sink, const char* prefix) override;
    bool HasCodecAPI() const override;

    // Off: the software decoder even where a hardware device exists.
    static void SetHardwareAllowed(bool on);

private:
    CAvVideoDecoder m_dec;
    CReleaseModeDebug* m_sink;
    bool m_listed = false;
    bool m_streaming = false;
    int64_t m_counter = 0; // pictures given out since the set-up
    std::vector<uint8_t> m_picture;
};
