// The video streams of a recording copy that begins between key frames. Each kept stream is
// decoded from the key frame before the begin; its frames from the begin up to its next key
// frame are encoded again with the stream's codec, so that the copy's stream starts with a key
// frame at the begin. From that key frame on the stream's frames pass through unchanged.
//
// Decoded pictures come back on the decoder's thread into the work file's frame tables
// (CWorkFile::StoreExpFrame, under the stream's lock); the export's thread encodes them when
// their record's turn comes. Every wait for a decoder ends after twice the frame wait of the
// options with error 8253.
//
// A layout record of the stream's channel inside that stretch ends the decoder's section: a
// channel that leaves hands over its last pictures first, one that joins again gets a fresh
// decoder for the frames from its own key frame on.
#pragma once
#include "BmpInfo.h"
#include "ExpFrameDecoder.h"
#include "VidFormat.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMessError;
class CWorkFile;
struct HvkVideoStrm;

class CExpHvkRecode {
public:
    using MakeDecoder
        = std::function<std::unique_ptr<IExpFrameDecoder>(int out, const CVidFormat& format, CVidFormat* decoded)>;
    struct Prm {
        int decoderChoice = 1;    // "VideoDSDecoder"
        bool h264ToRgb = false;   // "VidDSDecH264toRgb"
        uint32_t decFileMiB = 20; // "VidDecReusFileLen"
        int keySec = 1;           // "ExpVCMKeyInSec"
        int waitMs = 3000;        // "ExpCadrNoExistTime"; a wait ends after twice this
        std::string tmpFolder;
        MakeDecoder makeDecoder; // none: the selector's decoder
    };
    // Answers whether the user cancelled; a wait that sees a cancel ends with 0.
    using Cancel = std::function<bool()>;

    CExpHvkRecode(CWorkFile& wf, CMessError* err, const Prm& prm);
    ~CExpHvkRecode();
    CExpHvkRecode(const CExpHvkRecode&) = delete;
    CExpHvkRecode& operator=(const CExpHvkRecode&) = delete;

    // The decoder and the encoder of output stream out; false with the error recorded.
    bool Open(int out, const HvkVideoStrm& desc);
    // Still re-encoding: the stream's key frame after the begin has not come yet.
    bool IsActive(int out) const;
    // One compressed frame to the stream's decoder; deliver: its picture is wanted.
    bool Put(int out, const uint8_t* data, uint32_t size, bool key, bool deliver, uint64_t pos);
    // The frame at pos went to a decoder section that has ended: its picture, when there is
    // none by now, never comes (a decoder may drop a picture at its end).
    bool Settled(int out, uint64_t pos) const;
    // Until no active decoder holds a queued frame: 1, 0 cancelled, -1 failed (8253).
    int WaitIdle(const Cancel& cancel);
    // The stream's channel leaves: its decoder hands over every picture and stops; the stream
    // stays re-encoded. 1, 0 cancelled, -1 failed.
    int EndSection(int out, const Cancel& cancel);
    // The stream's channel joins: a new decoder section (the running one is ended first).
    int Restart(int out, const Cancel& cancel);
    // Ends the stream's re-encoding once its decoder has handed over every picture (the
    // stream is no longer active): 1, 0 cancelled, -1 failed.
    int Finish(int out, const Cancel& cancel);
    int FinishAll(const Cancel& cancel);
    // One picture of the stream encoded; time in seconds on the copy's time line. The data
    // stays valid until the stream's next frame.
    bool Encode(
        int out, const uint8_t* picture, uint32_t size, double sec, const uint8_t** data, uint32_t* length, bool* key);
    int WaitLimitMs() const { return 2 * m_prm.waitMs; }

private:
    struct Stream;
    bool OpenDecoder(Stream& s, const HvkVideoStrm& desc, CVidFormat* decoded);
    // A decoder for the stream, started; decoded receives its picture format.
    bool StartDecoder(Stream& s, CVidFormat* decoded);
    bool OpenEncoder(Stream& s, const HvkVideoStrm& desc, const CVidFormat& decoded);
    bool OpenH264(Stream& s, const HvkVideoStrm& desc, const CVidFormat& decoded);
    // Until the stream's decoder holds no queued frame.
    int WaitStream(Stream& s, const Cancel& cancel);
    static int OnPicture(const structVidFrame* frame, void* user, CMessError* err);

    CWorkFile& m_wf;
    CMessError* m_err;
    Prm m_prm;
    std::array<std::unique_ptr<Stream>, 32> m_streams;
};
