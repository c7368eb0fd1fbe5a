// The exports' H.264 encoder: YUY2 frames (or a decoder's I420 planes) in, one H.264 access
// unit (Annex B) out per GetSample, over the shared libx264 session. Every key frame carries its parameter sets.
//
// Calling order: OpenMTLib, InitMTEncH264, StartEncode, then PutFrame and GetSample per frame,
// StopEncode (it drains the encoder: GetSample then hands out the delayed frames until it
// reports none), Close. ReInit + StartEncode start a new stream with the same parameters.
// Failures are recorded in the error object; the encoder is driven by one thread at a time.
#pragma once
#include "BmpInfo.h"
#include "VidEncPrm.h"
#include "X264Session.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CMessError;

class CVidMTEncH264 {
public:
    explicit CVidMTEncH264(CMessError* err = nullptr, int instance = 0);
    ~CVidMTEncH264();
    CVidMTEncH264(const CVidMTEncH264&) = delete;
    CVidMTEncH264& operator=(const CVidMTEncH264&) = delete;

    // Finds the encoder; true again when it was already found.
    bool OpenMTLib();
    bool OpenIMFTransform();
    // in: the YUY2 (or I420) frames' header; prm (optional) is copied and completed; outFmt (optional)
    // receives the output bitmap info (44 bytes, compression "H264").
    bool InitMTEncH264(
        const CBitmapInfo::Header* in, const VidEncPrm* prm, uint32_t fps, bool multiThreads, BmiBytes* outFmt);
    bool StartEncode();
    // One image of the input format; time in 100-ns units from the start of the output.
    bool PutFrame(const uint8_t* frame, size_t size, int64_t time);
    // The next encoded sample; with none ready the receivers stay untouched and the call
    // succeeds. The data stays valid until the next call.
    bool GetSample(const uint8_t** data, uint32_t* length, bool* key, int64_t* time);
    bool StopEncode();
    bool ReInit();
    void Close();

    const VidEncPrm& GetPrm() const { return m_prm; }
    const BmiBytes& GetOutFormat() const { return m_outFmt; }
    // The parameter sets (Annex B) of the stream, known from its first key frame on.
    const std::vector<uint8_t>& GetSeqHeader() const { return m_seqHeader; }
    bool IsStreaming() const { return m_streaming; }

private:
    void Prot(const std::string& text) const;
    bool Fail(const char* site, const ErPr_ERR_DESCR& d);
    void TakePackets(std::vector<X264Session::Packet>& packets);
    void LearnSeqHeader(const std::vector<uint8_t>& unit);

    std::unique_ptr<CMessError> m_ownErr;
    CMessError* m_err;
    int m_instance;
    bool m_libOpen = false;
    bool m_transform = false;
    bool m_streaming = false;
    BmiBytes m_inFmt;
    VidEncPrm m_prm;
    uint32_t m_fps = 1;
    BmiBytes m_outFmt;
    std::vector<uint8_t> m_outBuf;
    int64_t m_duration = 0;
    bool m_multiThreads = false;
    std::vector<uint8_t> m_seqHeader;
    X264Session m_session;
    std::deque<X264Session::Packet> m_ready;
};
