// The exports' encoder for a codec named by its FOURCC (the codec a recording's video was
// recorded in): bottom-up RGB24 or YUY2 frames in, or a decoder's I420 planes where the codec
// encodes 4:2:0 (TakesI420), one compressed frame out per frame.
//
// The FOURCC goes through libavformat's RIFF video tags to a libavcodec encoder; only MJPG,
// XVID/DIVX/DX50 (MPEG-4 part 2), DIV3/MP43 (MS-MPEG-4 v3), WMV1, WMV2 and H264 encode.
// Key frames are forced on a regular grid of the configured interval, measured on the frames'
// own times; a key frame the codec makes by itself restarts the grid.
#pragma once
#include "BmpInfo.h"
#include "X264Session.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMessError;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class CVidVCMEnc {
public:
    explicit CVidVCMEnc(CMessError* err = nullptr, int instance = 0);
    ~CVidVCMEnc();
    CVidVCMEnc(const CVidVCMEnc&) = delete;
    CVidVCMEnc& operator=(const CVidVCMEnc&) = delete;

    // Whether a FOURCC names one of the codecs that encode.
    static bool IsSupported(uint32_t handler);
    // Whether that codec encodes 4:2:0 pictures as a decoder's I420 gives them (no conversion).
    static bool TakesI420(uint32_t handler);
    // Puts "The "%s" video codec is not installed or it is disabled on your computer." with
    // the codec's name as the error text (after a failed OpenEncoder).
    static void SetNotInstalledText(CMessError* err, uint32_t handler);

    // Closes an open codec and opens the one for the handler; a FOURCC that does not encode
    // records code 15.
    bool OpenEncoder(uint32_t handler);
    // Checks the input; an empty out receives the codec's output format.
    bool GetOutFormat(const BmiBytes& in, BmiBytes& out);
    // keySec: key-frame interval in seconds; quality 0..100.
    bool StartEncode(const BmiBytes& in, const BmiBytes& out, uint32_t keySec, int quality);
    // One frame of the input image size; time in 100-ns units. The data stays valid until the
    // next frame.
    bool EncodeFrame(
        const uint8_t* frame, size_t size, int64_t time, const uint8_t** data, uint32_t* length, bool* key);
    void StopEncode();

    uint32_t GetHandler() const { return m_handler; }
    int GetVcmQuality() const { return m_quality; }

private:
    void Prot(const std::string& text) const;
    void CloseCodec();
    bool KeyRequested(int64_t time);
    bool EncodeAv(const uint8_t* frame, bool wantKey, bool& gotKey);
    bool EncodeX264(const uint8_t* frame, size_t size, int64_t time, bool wantKey, bool& gotKey);
    bool FailAv(const char* site, int code, const char* function);

    std::unique_ptr<CMessError> m_ownErr;
    CMessError* m_err;
    int m_instance;
    uint32_t m_handler = 0;
    BmiBytes m_inFmt;
    BmiBytes m_outFmt;
    std::vector<uint8_t> m_outBuf;
    uint32_t m_keySec = 0;
    int m_quality = 0; // 0..10000
    int m_sinceKey = 0;
    bool m_haveKey = false; // a key frame time is known (a first frame may sit at time 0)
    int64_t m_lastKey = 0;
    uint32_t m_frameCount = 0;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_pkt = nullptr;
    SwsContext* m_sws = nullptr;
    CScalerSource m_source;
    X264Session m_x264;
};
